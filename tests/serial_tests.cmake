# Read by ctest after the test programs' discovered tests: tests that must have the processors to
# themselves. The live photometry camera's view test waits for a fibre that needs three seconds of
# real-time frames; beside a full parallel run its camera falls behind and the test runs out of time.
set_tests_properties(CameraViewTest.TheLivePhotometryCameraShowsItsFibreAsAHeatMap PROPERTIES RUN_SERIAL TRUE)
