# libFuzzer target of the AVI reader; it needs clang. The reader's own sources are compiled into
# the target so that the fuzzer sees their coverage; the rest comes from kst_core. The same entry
# point runs in the mutation test of kst_recording_tests under every compiler.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT KST_TSAN)
  add_executable(fuzz_avi_reader
    "${CMAKE_CURRENT_LIST_DIR}/fuzz/AviReaderFuzzer.cc"
    "${CMAKE_SOURCE_DIR}/src/recording/AviReader.cpp"
    "${CMAKE_SOURCE_DIR}/src/recording/RiffChunks.cpp")
  target_compile_options(fuzz_avi_reader PRIVATE -fsanitize=fuzzer,address,undefined ${KST_WARNINGS})
  target_link_options(fuzz_avi_reader PRIVATE -fsanitize=fuzzer,address,undefined)
  target_include_directories(fuzz_avi_reader PRIVATE "${CMAKE_CURRENT_LIST_DIR}/fuzz")
  target_link_libraries(fuzz_avi_reader PRIVATE kst_core)
endif()

# The tool tests run the command-line tools as a user does: they are built first and found here.
if(TARGET kst_recording_tests)
  add_dependencies(kst_recording_tests kst-avi kst-zones kst-synth)
  target_compile_definitions(kst_recording_tests PRIVATE KST_TOOLS_DIR="${CMAKE_BINARY_DIR}")
endif()
