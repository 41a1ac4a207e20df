# The snip road's extras: the overlay stand-in while the overlay module is
# missing, and the benchmark programs (separate from the tests).
if(ZORVEK_WINDOWS AND NOT EXISTS ${CMAKE_SOURCE_DIR}/src/overlay_win.cpp)
  add_library(zorvek_overlay_standin STATIC ${CMAKE_SOURCE_DIR}/src/standin/overlay_standin_win.cpp)
  target_include_directories(zorvek_overlay_standin PUBLIC ${CMAKE_SOURCE_DIR}/src/standin)
  target_link_libraries(zorvek_overlay_standin PUBLIC zorvek_core)
  list(APPEND ZORVEK_WIN_LIBS zorvek_overlay_standin)
endif()

add_executable(snip_png_bench ${CMAKE_SOURCE_DIR}/bench/png_bench.cpp)
target_link_libraries(snip_png_bench PRIVATE zorvek_core)
set_target_properties(snip_png_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

if(ZORVEK_WINDOWS)
  add_executable(snip_capture_bench ${CMAKE_SOURCE_DIR}/bench/capture_bench_win.cpp)
  target_link_libraries(snip_capture_bench PRIVATE zorvek_win)
  set_target_properties(snip_capture_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()

# The PNG row filters are simple loops over every byte of a snip; the
# vectoriser at -O3 makes them cost little beside the compression.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/save.cpp PROPERTIES COMPILE_OPTIONS "-O3")
