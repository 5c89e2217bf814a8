# The main window's tests right-click its panes and press its toolbar buttons with QTest's mouse events.
if(TARGET kst_shell_ui_tests)
  find_package(Qt6 COMPONENTS Test REQUIRED)
  target_link_libraries(kst_shell_ui_tests PRIVATE Qt6::Test)
endif()
