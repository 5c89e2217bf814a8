# Precompiled headers: the standard library, Qt Widgets and GoogleTest headers that most files of a
# target include are parsed once per target instead of once per file. They only add includes in front
# of each file, so a file still has to include what it uses (a build with KST_PCH=OFF checks that).
option(KST_PCH "Precompile the heavy headers (standard library, Qt Widgets, GoogleTest) once per target" ON)

# ccache can cache a file compiled against a precompiled header only with these sloppiness settings.
if(KST_PCH AND KST_CCACHE AND CMAKE_CXX_COMPILER_LAUNCHER STREQUAL KST_CCACHE)
  set(_kst_ccache_pch ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${KST_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${_kst_ccache_pch})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_kst_ccache_pch})
endif()

# The headers included by a quarter or more of the files of core, ui and tests.
set(KST_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
  <filesystem> <functional> <map> <memory> <mutex> <optional> <set> <span> <string> <thread>
  <vector>)
# Qt's keyword macros (slots, signals, emit) would rewrite a core header that names a member so: the
# project includes such headers before any Qt header, and the precompiled header does the same.
set(KST_PCH_BEFORE_QT "${CMAKE_CURRENT_SOURCE_DIR}/src/engine/DrawTools.h")
set(KST_PCH_QT
  <QAction> <QApplication> <QDialog> <QHeaderView> <QKeyEvent> <QLabel> <QLineEdit> <QMenu>
  <QPainter> <QPointer> <QPushButton> <QString> <QTimer> <QToolBar> <QTreeWidget> <QVBoxLayout>
  <QWidget>)
set(KST_PCH_TEST <gtest/gtest.h> <fstream> <sstream>)

# kst_precompile(target [QT] [TEST]): the standard set, plus Qt Widgets and/or GoogleTest.
function(kst_precompile target)
  if(NOT KST_PCH)
    return()
  endif()
  set(headers ${KST_PCH_STD})
  if("QT" IN_LIST ARGN)
    list(APPEND headers ${KST_PCH_BEFORE_QT} ${KST_PCH_QT})
  endif()
  if("TEST" IN_LIST ARGN)
    list(APPEND headers ${KST_PCH_TEST})
  endif()
  # C++ files only (a C file of the same target gets none); $<ANGLE-R> is the header's closing '>'.
  list(TRANSFORM headers REPLACE "^<(.*)>$" "<\\1$<ANGLE-R>")
  list(TRANSFORM headers REPLACE "^(.+)$" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

