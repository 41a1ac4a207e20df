# Benchmark of the right-edge gallery (Windows tree only; bench/run-gallery.sh
# runs it under the Wine harness).
if(ZORVEK_WINDOWS)
  add_executable(gallery_bench ${CMAKE_SOURCE_DIR}/bench/gallery_bench_win.cpp)
  target_link_libraries(gallery_bench PRIVATE zorvek_win)
endif()
