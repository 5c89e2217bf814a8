# The experiment tests run kst-exper itself for what the tool promises (the program's files as a
# user makes them from the command line).
if(TARGET kst_experiments_tests AND TARGET kst-exper)
  add_dependencies(kst_experiments_tests kst-exper)
  target_compile_definitions(kst_experiments_tests PRIVATE KST_EXPER_TOOL="$<TARGET_FILE:kst-exper>")
endif()
# ...and kst-run for recordings into an experiment.
if(TARGET kst_experiments_tests AND TARGET kst-run)
  add_dependencies(kst_experiments_tests kst-run)
  target_compile_definitions(kst_experiments_tests PRIVATE KST_RUN_TOOL="$<TARGET_FILE:kst-run>")
endif()

# ...and, on a full disk, kst-settings and kst-extract beside kst-exper.
if(TARGET kst_experiments_tests AND TARGET kst-settings AND TARGET kst-extract)
  add_dependencies(kst_experiments_tests kst-settings kst-extract)
endif()

# libFuzzer targets of the database readers (clang only). The entry points live in
# tests/experiments/fuzz/ and are shared with the mutation test of kst_experiments_tests.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT KST_TSAN)
  # The shared entry points are compiled once for the three targets.
  add_library(kst_experiments_fuzz_targets OBJECT "${CMAKE_CURRENT_LIST_DIR}/fuzz/ExperimentFuzzTargets.cpp")
  target_include_directories(kst_experiments_fuzz_targets PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
  target_compile_options(kst_experiments_fuzz_targets PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  target_link_libraries(kst_experiments_fuzz_targets PUBLIC kst_core)
  foreach(target experiment_file scene_file photometry_head)
    add_executable(fuzz_experiments_${target} "${CMAKE_CURRENT_LIST_DIR}/fuzz/${target}_fuzzer.cc")
    target_compile_options(fuzz_experiments_${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_experiments_${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_experiments_${target} PRIVATE kst_experiments_fuzz_targets)
  endforeach()
endif()

# The experiment windows' tests drive the real grids and dialogs with QTest's mouse and key events.
if(TARGET kst_experiments_ui_tests)
  find_package(Qt6 COMPONENTS Test REQUIRED)
  target_link_libraries(kst_experiments_ui_tests PRIVATE Qt6::Test)
endif()
if(TARGET kst_experiments_ui_tests AND TARGET kst-exper)
  add_dependencies(kst_experiments_ui_tests kst-exper)
  target_compile_definitions(kst_experiments_ui_tests PRIVATE KST_EXPER_TOOL="$<TARGET_FILE:kst-exper>")
endif()
