#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace kst {

// kst-3d, the 3D tool (arguments without the program name):
//   calibrate [options] -o OUT.zkl IMAGE…   runs a whole calibration from still pictures, given
//       capture by capture (one picture per camera, in camera order): the first capture is the
//       reference, the others are the snapshots of each camera and the trials of each pair.
//       Options: --cameras N (2), --snapshots S (10), --board AxD inner corners (7x4),
//       --square MM (24.88), --no-pairwise.
//   load FILE.zkl [--cameras N]             the property window's load, N cameras in use
//   triangulate ZKL DVT|VIDEO… [-o OUT.dv3] [--width W] [--height H] [--mode leds|markers]
//       offline reconstruction of DVT files (one per camera, in camera order); a recorded video
//       stands for the DVT file beside it and gives the frame size
//   dump FILE                               the records of a .zkl, the lines of a .dv3 or .dvt
// Returns the process exit code: 0 success, 1 the operation failed, 2 bad arguments.
int RunThreeDTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace kst
