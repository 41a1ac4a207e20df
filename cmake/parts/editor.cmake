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

# The editor's Win32 tests (painting, flattening): GDI and GDI+ under Wine.
if(ZORVEK_WINDOWS AND ZORVEK_TESTS)
  file(GLOB editor_win_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/editor/*_win_test.cpp)
  if(editor_win_test_sources)
    zorvek_add_gtest(editor_win_tests SOURCES ${editor_win_test_sources} LIBS zorvek_win SERIAL LABELS editor)
    target_compile_definitions(editor_win_tests PRIVATE ZORVEK_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
  endif()
endif()

# The text layer and blur benchmark (bench/run-editor-text.sh).
add_executable(editor_text_bench ${CMAKE_SOURCE_DIR}/bench/editor_text_bench.cpp)
target_link_libraries(editor_text_bench PRIVATE zorvek_editor)

# The painter's benchmark (bench/run-editor.sh runs it under the Wine harness).
if(ZORVEK_WINDOWS)
  add_executable(editor_paint_bench ${CMAKE_SOURCE_DIR}/bench/editor_paint_bench_win.cpp)
  target_link_libraries(editor_paint_bench PRIVATE zorvek_win)
endif()

# From --edit to the editor's first paint (bench/run-editor-open.sh).
if(ZORVEK_WINDOWS)
  add_executable(editor_open_bench ${CMAKE_SOURCE_DIR}/bench/editor_open_bench_win.cpp)
  target_link_libraries(editor_open_bench PRIVATE zorvek_win)
endif()
