# The search index benchmark (bench/run-search.sh), separate from the tests.
add_executable(search_bench ${CMAKE_SOURCE_DIR}/bench/search_bench.cpp)
if(ZORVEK_WINDOWS)
  target_link_libraries(search_bench PRIVATE zorvek_win)
else()
  target_link_libraries(search_bench PRIVATE zorvek_core)
endif()

# The search index reader on any bytes (scripts/fuzz).
zorvek_add_fuzzer(search_index ${CMAKE_SOURCE_DIR}/tests/fuzz/search_index_fuzz.cpp
  SOURCES ${CMAKE_SOURCE_DIR}/src/search.cpp ${CMAKE_SOURCE_DIR}/src/file_io.cpp ${CMAKE_SOURCE_DIR}/src/save_fs.cpp
          ${CMAKE_SOURCE_DIR}/src/text.cpp ${CMAKE_SOURCE_DIR}/src/json_text.cpp
          ${CMAKE_SOURCE_DIR}/src/unicode_case.cpp ${CMAKE_SOURCE_DIR}/src/unicode_case_data.cpp
  LIBS zorvek_json SEEDS ${CMAKE_SOURCE_DIR}/tests/fixtures/search_index)
