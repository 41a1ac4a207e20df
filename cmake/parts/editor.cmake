# The editor: its portable core (every src/editor/**/*.cpp that is not _win),
# built and tested in both trees, and its Win32 half (src/editor/**/*_win.cpp),
# which joins zorvek_win in the Windows tree.
file(GLOB_RECURSE editor_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/editor/*.cpp)
set(editor_core_sources ${editor_sources})
list(FILTER editor_core_sources EXCLUDE REGEX "_win\\.cpp$")
add_library(zorvek_editor STATIC ${editor_core_sources})
target_link_libraries(zorvek_editor PUBLIC zorvek_core)
list(APPEND ZORVEK_WIN_LIBS zorvek_editor)

if(ZORVEK_WINDOWS)
  set(editor_win_sources ${editor_sources})
  list(FILTER editor_win_sources INCLUDE REGEX "_win\\.cpp$")
  list(APPEND ZORVEK_WIN_PART_SOURCES ${editor_win_sources})
endif()

if(ZORVEK_TESTS)
  file(GLOB editor_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/editor/*_test.cpp)
  list(FILTER editor_test_sources EXCLUDE REGEX "_win_test\\.cpp$")
  zorvek_add_gtest(editor_tests SOURCES ${editor_test_sources} LIBS zorvek_editor LABELS editor)
endif()
