# The program's command line and its installation, checked from outside on the built binaries.
if(KST_HAVE_UI AND NOT KST_TSAN AND NOT KST_FUZZ AND TARGET kestrio-atelion)
  find_program(KST_SYSTEM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  add_test(NAME app.command_line
           COMMAND ${KST_SYSTEM_PYTHON} "${CMAKE_CURRENT_LIST_DIR}/command_line.py" $<TARGET_FILE:kestrio-atelion>)
  add_test(NAME app.install_tree
           COMMAND ${KST_SYSTEM_PYTHON} "${CMAKE_CURRENT_LIST_DIR}/install_tree.py" "${CMAKE_BINARY_DIR}"
                   ${KST_TOOL_NAMES})
  set_tests_properties(app.command_line app.install_tree PROPERTIES ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
endif()
