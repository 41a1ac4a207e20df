# Benchmarks of the capture overlay (Windows tree only; run by bench/run-overlay.sh).
if(ZORVEK_WINDOWS)
  add_executable(overlay_repaint_bench bench/overlay_repaint_bench_win.cpp)
  target_link_libraries(overlay_repaint_bench PRIVATE zorvek_win)
  set_target_properties(overlay_repaint_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()
