#pragma once

// OpenCV's headers warn under C++20 with our warning set; they are included from here only.
#pragma GCC system_header
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
