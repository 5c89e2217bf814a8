# The event windows' tests compare the window with kst-run's own run of the demo settings.
if(TARGET kst_events_ui_tests AND TARGET kst-run)
  add_dependencies(kst_events_ui_tests kst-run)
endif()
# The statistics grid's tests double-click its cells with QTest's mouse events.
if(TARGET kst_events_ui_tests)
  find_package(Qt6 COMPONENTS Test REQUIRED)
  target_link_libraries(kst_events_ui_tests PRIVATE Qt6::Test)
endif()
