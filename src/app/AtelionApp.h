#pragma once

namespace kst {

// The application's start-up: crash and termination handlers, the single-instance rule, the
// processor requirement, the main window and the event loop. Returns the process's exit code.
//
// The command line is AppOptions.h's (without one nothing opens): "--open FILE" opens a video
// file in the first file source and plays it once the window runs; "--settings FILE" applies a
// settings file (text or binary) to it first; "--record DIR" records it into DIR. With
// KST_PROMPTS=stderr every message box is written to the standard error output and answered with
// its default.
int RunAtelion(int argc, char** argv);

} // namespace kst
