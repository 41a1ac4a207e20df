# The search index benchmark (bench/run-search.sh), separate from the tests.
add_executable(search_bench ${CMAKE_SOURCE_DIR}/bench/search_bench.cpp)
if(ZORVEK_WINDOWS)
  target_link_libraries(search_bench PRIVATE zorvek_win)
else()
  target_link_libraries(search_bench PRIVATE zorvek_core)
endif()
set_target_properties(search_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
