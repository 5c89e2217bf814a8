#pragma once
#include <QIcon>

namespace kst {

// The image of a scene toolbar command (scene_cmd ids), drawn rather than loaded; an empty icon for
// another id. With images the twelve buttons fit the pane's width: as bare texts they overflowed
// into the toolbar's extension menu, out of the user's reach.
QIcon SceneToolbarIcon(int id);

} // namespace kst
