#pragma once
// The file-mode main frame without windows is the main-frame core itself; the old name stays for
// code that still says it.
#include "shell/MainFrameCore.h"

namespace kst {
using HeadlessSession = MainFrameCore;
} // namespace kst
