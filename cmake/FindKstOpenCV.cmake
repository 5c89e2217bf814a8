# Finds the three OpenCV modules the project uses (core, imgproc, calib3d) without the
# libopencv-dev meta-package and its OpenCVConfig.cmake, which pulls every module in.
find_path(KstOpenCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
set(_kst_cv_libs "")
foreach(m core imgproc calib3d)
  find_library(KstOpenCV_${m}_LIBRARY NAMES opencv_${m})
  list(APPEND _kst_cv_libs KstOpenCV_${m}_LIBRARY)
endforeach()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(KstOpenCV REQUIRED_VARS KstOpenCV_INCLUDE_DIR ${_kst_cv_libs})
if(KstOpenCV_FOUND AND NOT TARGET KstOpenCV::OpenCV)
  add_library(KstOpenCV::OpenCV INTERFACE IMPORTED)
  # SYSTEM: OpenCV 4.6's headers warn under C++20.
  set_target_properties(KstOpenCV::OpenCV PROPERTIES
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${KstOpenCV_INCLUDE_DIR}"
    INTERFACE_INCLUDE_DIRECTORIES "${KstOpenCV_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${KstOpenCV_core_LIBRARY};${KstOpenCV_imgproc_LIBRARY};${KstOpenCV_calib3d_LIBRARY}")
endif()
