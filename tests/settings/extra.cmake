# libFuzzer targets of the settings readers (clang only; scripts/fuzz.sh builds them with the core
# library instrumented). The entry points live in tests/settings/fuzz/ and are shared with the
# mutation test of kst_settings_tests; they load through the program's own loader and record families.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT KST_TSAN)
  foreach(target text binary record_set side_data)
    add_executable(fuzz_settings_${target}
      "${CMAKE_CURRENT_LIST_DIR}/fuzz/${target}_fuzzer.cc"
      "${CMAKE_CURRENT_LIST_DIR}/fuzz/SettingsFuzzTargets.cpp")
    target_include_directories(fuzz_settings_${target} PRIVATE "${CMAKE_CURRENT_LIST_DIR}/fuzz")
    target_compile_options(fuzz_settings_${target} PRIVATE -fsanitize=fuzzer,address,undefined ${KST_WARNINGS})
    target_link_options(fuzz_settings_${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_settings_${target} PRIVATE kst_core)
  endforeach()
endif()

# The settings tool is tested from outside, as a user runs it (with the demo kst-run makes).
if(TARGET kst_settings_tests AND TARGET kst-settings AND TARGET kst-run)
  add_dependencies(kst_settings_tests kst-settings kst-run)
  target_compile_definitions(kst_settings_tests PRIVATE KST_SETTINGS_TOOL="$<TARGET_FILE:kst-settings>"
                                                        KST_RUN_TOOL="$<TARGET_FILE:kst-run>")
endif()
