# The grid kit's tests drive shown grids with QTest's mouse and key events.
if(TARGET kst_foundation_ui_tests)
  find_package(Qt6 COMPONENTS Test REQUIRED)
  target_link_libraries(kst_foundation_ui_tests PRIVATE Qt6::Test)
endif()
