# libFuzzer target of the 3D calibration file reader (clang only). The entry point lives in
# tests/threed/fuzz/ and is shared with the mutation test of kst_threed_tests.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT KST_TSAN)
  # The reader is compiled into the target itself, so the fuzzer sees its coverage (the core
  # library is built without the fuzzer's instrumentation).
  add_executable(fuzz_threed_zkl
    "${CMAKE_CURRENT_LIST_DIR}/fuzz/zkl_fuzzer.cc"
    "${CMAKE_CURRENT_LIST_DIR}/fuzz/ZklFuzzTarget.cpp"
    "${CMAKE_SOURCE_DIR}/src/threed/CalibrationFile.cpp")
  target_include_directories(fuzz_threed_zkl PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
  target_compile_options(fuzz_threed_zkl PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_threed_zkl PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_threed_zkl PRIVATE kst_core)
endif()
