# The scene windows' tests drive the real main window and its video view with QTest.
if(TARGET kst_zones_ui_tests)
  find_package(Qt6 COMPONENTS Test REQUIRED)
  target_link_libraries(kst_zones_ui_tests PRIVATE Qt6::Test)
endif()
