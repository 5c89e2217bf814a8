#pragma once

// OpenCV's headers warn under C++20 with our warning set; the 3D code includes them from here only.
#pragma GCC system_header
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
