# libFuzzer targets of the settings readers (clang only; scripts/fuzz.sh builds them with the core
# library instrumented). The entry points live in tests/settings/fuzz/ and are shared with the
# mutation test of kst_settings_tests; they load through the program's own loader and record families.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT KST_TSAN)
  # The shared entry points are compiled once for the four targets.
  add_library(kst_settings_fuzz_targets OBJECT "${CMAKE_CURRENT_LIST_DIR}/fuzz/SettingsFuzzTargets.cpp")
  target_include_directories(kst_settings_fuzz_targets PUBLIC "${CMAKE_CURRENT_LIST_DIR}/fuzz")
  target_compile_options(kst_settings_fuzz_targets PRIVATE -fsanitize=fuzzer-no-link,address,undefined ${KST_WARNINGS})
  target_link_libraries(kst_settings_fuzz_targets PUBLIC kst_core)
  foreach(target text binary record_set side_data)
    add_executable(fuzz_settings_${target} "${CMAKE_CURRENT_LIST_DIR}/fuzz/${target}_fuzzer.cc")
    target_compile_options(fuzz_settings_${target} PRIVATE -fsanitize=fuzzer,address,undefined ${KST_WARNINGS})
    target_link_options(fuzz_settings_${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_settings_${target} PRIVATE kst_settings_fuzz_targets)
  endforeach()
endif()

# The settings tool is tested from outside, as a user runs it (with the demo kst-run makes).
if(TARGET kst_settings_tests AND TARGET kst-settings AND TARGET kst-run)
  add_dependencies(kst_settings_tests kst-settings kst-run)
  target_compile_definitions(kst_settings_tests PRIVATE KST_SETTINGS_TOOL="$<TARGET_FILE:kst-settings>"
                                                        KST_RUN_TOOL="$<TARGET_FILE:kst-run>")
endif()

# The fuzz targets' kept seeds are played through their targets by the mutation test as well.
if(TARGET kst_settings_tests)
  target_compile_definitions(kst_settings_tests PRIVATE KST_SETTINGS_SEEDS="${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus")
endif()
