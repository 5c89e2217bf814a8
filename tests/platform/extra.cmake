# A shared module that the loader tests copy around and load by path.
add_library(kst_test_module MODULE "${CMAKE_CURRENT_LIST_DIR}/module/TestModule.c")
set_target_properties(kst_test_module PROPERTIES PREFIX "" OUTPUT_NAME "kst_test_module")
foreach(t kst_platform_tests)
  if(TARGET ${t})
    add_dependencies(${t} kst_test_module)
    target_compile_definitions(${t} PRIVATE KST_TEST_MODULE="$<TARGET_FILE:kst_test_module>")
  endif()
endforeach()
