# Benchmarks of the snip road: separate programs that print figures.
add_executable(snip_png_bench ${CMAKE_SOURCE_DIR}/bench/png_bench.cpp)
target_link_libraries(snip_png_bench PRIVATE zorvek_core)
set_target_properties(snip_png_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
