#pragma once
#include <QIcon>

namespace kst {

// The 16 × 15 image of a layout command (reset, apply or save as layout 1 and 2, save to and load
// from a file), drawn rather than loaded; an empty icon for another command.
QIcon LayoutCommandIcon(int id);

} // namespace kst
