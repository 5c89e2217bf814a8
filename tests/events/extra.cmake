# The event windows' tests compare the window with kst-run's own run of the demo settings.
if(TARGET kst_events_ui_tests AND TARGET kst-run)
  add_dependencies(kst_events_ui_tests kst-run)
endif()
