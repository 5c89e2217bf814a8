#pragma once

namespace kst {

class MainFrameCore;

// Registers the 3D panes with the main window's pane registry and the 3D view's part of the main
// frame's messages (a new live 3D frame, 0x415; the end of a calibration, 0x414). The main window calls it once its core exists.
void RegisterThreeDPanes(MainFrameCore& core);

} // namespace kst
