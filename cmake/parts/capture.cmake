# The capture road: the snip benchmark programs and the overlay benchmarks
# (separate from the tests).
add_executable(snip_png_bench ${CMAKE_SOURCE_DIR}/bench/png_bench.cpp)
target_link_libraries(snip_png_bench PRIVATE zorvek_core)

if(ZORVEK_WINDOWS)
  add_executable(snip_capture_bench ${CMAKE_SOURCE_DIR}/bench/capture_bench_win.cpp)
  target_link_libraries(snip_capture_bench PRIVATE zorvek_win)
endif()

# The PNG row filters are simple loops over every byte of a snip; the
# vectoriser at -O3 makes them cost little beside the compression.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/capture/save.cpp PROPERTIES COMPILE_OPTIONS "-O3")

# The overlay benchmarks (Windows tree only; bench/run-overlay.sh
# runs them under the Wine harness).
if(ZORVEK_WINDOWS)
  add_executable(overlay_repaint_bench ${CMAKE_SOURCE_DIR}/bench/overlay_repaint_bench_win.cpp)
  target_link_libraries(overlay_repaint_bench PRIVATE zorvek_win)
endif()

# Drives the real zorvek.exe with the end-to-end driver, so it needs the tests.
if(ZORVEK_WINDOWS AND ZORVEK_TESTS)
  add_executable(overlay_hotkey_bench ${CMAKE_SOURCE_DIR}/bench/overlay_hotkey_bench_win.cpp)
  target_link_libraries(overlay_hotkey_bench PRIVATE zorvek_e2e_driver zorvek_win)
  add_dependencies(overlay_hotkey_bench zorvek)
endif()
