// kst-3d: the 3D calibration and reconstruction files from the command line (see ThreeDTool.h).
#include <iostream>
#include <string>
#include <vector>

#include "threed/ThreeDTool.h"

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return kst::RunThreeDTool(args, std::cout, std::cerr);
}
