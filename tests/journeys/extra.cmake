# The journeys: the real program under Xvfb, driven through the accessibility bus and real X input
# (tests/journeys/journeys.py). Each is a test of its own; its screenshots and logs stay in
# journeys/<name>/ of the build folder as the run's artefacts.
if(KST_HAVE_UI AND NOT KST_TSAN AND NOT KST_FUZZ AND TARGET kestrio-atelion)
  find_program(KST_SYSTEM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  set(kst_journeys J1 J2 J3 J4 J5 J6 J7 J8)
  foreach(j IN LISTS kst_journeys)
    add_test(NAME journey.${j}
             COMMAND ${KST_SYSTEM_PYTHON} "${CMAKE_CURRENT_LIST_DIR}/journeys.py" --journey ${j}
                     --bin "${CMAKE_BINARY_DIR}" --out "${CMAKE_BINARY_DIR}/journeys")
    # Mostly waiting on the window: they start first and run beside the unit tests.
    set_tests_properties(journey.${j} PROPERTIES LABELS journey TIMEOUT 900 COST 10000
                         ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
  endforeach()
endif()
