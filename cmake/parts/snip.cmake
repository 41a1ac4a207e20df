# The snip road's benchmark programs (separate from the tests).

add_executable(snip_png_bench ${CMAKE_SOURCE_DIR}/bench/png_bench.cpp)
target_link_libraries(snip_png_bench PRIVATE zorvek_core)

if(ZORVEK_WINDOWS)
  add_executable(snip_capture_bench ${CMAKE_SOURCE_DIR}/bench/capture_bench_win.cpp)
  target_link_libraries(snip_capture_bench PRIVATE zorvek_win)
endif()

# The PNG row filters are simple loops over every byte of a snip; the
# vectoriser at -O3 makes them cost little beside the compression.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/save.cpp PROPERTIES COMPILE_OPTIONS "-O3")
