# Benchmarks of the capture overlay (Windows tree only; bench/run-overlay.sh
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
