# libFuzzer target of the 3D calibration file reader (clang only). The entry point lives in
# tests/threed/fuzz/ and is shared with the mutation test of kst_threed_tests.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT KST_TSAN)
  # scripts/fuzz.sh builds the core library with the fuzzer's coverage instrumentation, so the
  # reader's branches are seen there.
  add_executable(fuzz_threed_zkl
    "${CMAKE_CURRENT_LIST_DIR}/fuzz/zkl_fuzzer.cc"
    "${CMAKE_CURRENT_LIST_DIR}/fuzz/ZklFuzzTarget.cpp")
  target_include_directories(fuzz_threed_zkl PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
  target_compile_options(fuzz_threed_zkl PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_threed_zkl PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_threed_zkl PRIVATE kst_core)
endif()

# The 3D view's pictures need an OpenGL context, which the offscreen platform has only on an X
# display: those tests run once more under a virtual one (without a context they skip themselves).
find_program(KST_XVFB_RUN xvfb-run)
if(TARGET kst_threed_ui_tests AND KST_XVFB_RUN)
  add_test(NAME threed_gl_pictures
    COMMAND "${KST_XVFB_RUN}" -a $<TARGET_FILE:kst_threed_ui_tests> --gtest_filter=ThreeDViewPicture.*)
  # Mesa's software renderer keeps the buffers of immediate-mode drawing past the destruction of its
  # context and unloads itself before the leak check can name it: leak checking is left to the
  # offscreen runs of the same program, which go through the same views without a driver.
  set_tests_properties(threed_gl_pictures PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0:halt_on_error=1" TIMEOUT 120)
endif()

# The bad-input table runs the kst-3d program itself, under a time limit per input.
if(TARGET kst_threed_tests)
  add_dependencies(kst_threed_tests kst-3d)
  target_compile_definitions(kst_threed_tests PRIVATE KST_TOOLS_DIR="${CMAKE_BINARY_DIR}")
endif()
