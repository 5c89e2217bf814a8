# libFuzzer target of the AVI reader (clang only; scripts/fuzz.sh builds it with the core library
# instrumented). The same entry point runs in the mutation test of kst_recording_tests under every
# compiler.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT KST_TSAN)
  add_executable(fuzz_avi_reader "${CMAKE_CURRENT_LIST_DIR}/fuzz/AviReaderFuzzer.cc")
  target_compile_options(fuzz_avi_reader PRIVATE -fsanitize=fuzzer,address,undefined ${KST_WARNINGS})
  target_link_options(fuzz_avi_reader PRIVATE -fsanitize=fuzzer,address,undefined)
  target_include_directories(fuzz_avi_reader PRIVATE "${CMAKE_CURRENT_LIST_DIR}/fuzz" "${CMAKE_SOURCE_DIR}/tests")
  target_link_libraries(fuzz_avi_reader PRIVATE kst_core)
endif()

# The tool tests run the command-line tools as a user does: they are built first and found here.
if(TARGET kst_recording_tests)
  add_dependencies(kst_recording_tests kst-avi kst-zones kst-synth kst-run)
  target_compile_definitions(kst_recording_tests PRIVATE KST_TOOLS_DIR="${CMAKE_BINARY_DIR}")
endif()
