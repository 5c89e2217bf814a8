# The video view's tests drive it with QTest's mouse events.
if(TARGET kst_views_ui_tests)
  find_package(Qt6 COMPONENTS Test REQUIRED)
  target_link_libraries(kst_views_ui_tests PRIVATE Qt6::Test)
endif()
