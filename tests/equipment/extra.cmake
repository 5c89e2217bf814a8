# Device-client modules that the equipment tests load by path: a complete one and one that lacks an
# entry point.
add_library(kst_test_device_client MODULE "${CMAKE_CURRENT_LIST_DIR}/modules/TestDeviceClient.cpp")
target_compile_definitions(kst_test_device_client PRIVATE KST_TEST_DEVICE_CLIENT_COMPLETE)
target_compile_options(kst_test_device_client PRIVATE ${KST_WARNINGS})
add_library(kst_test_device_client_partial MODULE "${CMAKE_CURRENT_LIST_DIR}/modules/TestDeviceClient.cpp")
target_compile_options(kst_test_device_client_partial PRIVATE ${KST_WARNINGS})

foreach(program kst_equipment_tests kst_equipment_concurrency_tests)
  if(TARGET ${program})
    add_dependencies(${program} kst_test_device_client kst_test_device_client_partial)
    target_compile_definitions(${program} PRIVATE
      KST_TEST_DEVICE_CLIENT="$<TARGET_FILE:kst_test_device_client>"
      KST_TEST_DEVICE_CLIENT_PARTIAL="$<TARGET_FILE:kst_test_device_client_partial>")
  endif()
endforeach()

# The camera configuration is checked through kst-run and kst-send as a user runs them, its
# recordings through kst-extract and kst-3d.
if(TARGET kst_equipment_tests)
  add_dependencies(kst_equipment_tests kst-run kst-send kst-extract kst-3d)
  target_compile_definitions(kst_equipment_tests PRIVATE KST_TOOLS_DIR="${CMAKE_BINARY_DIR}")
endif()
