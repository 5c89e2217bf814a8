# The program's and the tools' command lines and the installation, checked from outside on the
# built binaries.
if(KST_HAVE_UI AND NOT KST_TSAN AND NOT KST_FUZZ AND TARGET kestrio-atelion)
  find_program(KST_SYSTEM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  add_test(NAME app.command_line
           COMMAND ${KST_SYSTEM_PYTHON} "${CMAKE_CURRENT_LIST_DIR}/command_line.py" $<TARGET_FILE:kestrio-atelion>)
  add_test(NAME app.install_tree
           COMMAND ${KST_SYSTEM_PYTHON} "${CMAKE_CURRENT_LIST_DIR}/install_tree.py" "${CMAKE_BINARY_DIR}"
                   ${KST_TOOL_NAMES})
  add_test(NAME app.settings_forms
           COMMAND ${KST_SYSTEM_PYTHON} "${CMAKE_CURRENT_LIST_DIR}/settings_forms.py" "${CMAKE_BINARY_DIR}")
  set_tests_properties(app.command_line app.install_tree app.settings_forms PROPERTIES ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
endif()
