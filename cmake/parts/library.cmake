# The screenshot library: benchmarks of the gallery and the search index, and
# the fuzz targets of the search index and of the gallery's PNG header reader.

# Benchmark of the right-edge gallery (Windows tree only; bench/run-gallery.sh
# runs it under the Wine harness).
if(ZORVEK_WINDOWS)
  add_executable(gallery_bench ${CMAKE_SOURCE_DIR}/bench/gallery_bench_win.cpp)
  target_link_libraries(gallery_bench PRIVATE zorvek_win)
endif()

# The search index benchmark (bench/run-search.sh), separate from the tests.
add_executable(search_bench ${CMAKE_SOURCE_DIR}/bench/search_bench.cpp)
if(ZORVEK_WINDOWS)
  target_link_libraries(search_bench PRIVATE zorvek_win)
else()
  target_link_libraries(search_bench PRIVATE zorvek_core)
endif()

# The search index reader on any bytes (scripts/fuzz).
zorvek_add_fuzzer(search_index ${CMAKE_SOURCE_DIR}/tests/fuzz/search_index_fuzz.cpp
  SOURCES ${CMAKE_SOURCE_DIR}/src/library/search.cpp ${CMAKE_SOURCE_DIR}/src/base/file_io.cpp ${CMAKE_SOURCE_DIR}/src/base/save_fs.cpp
          ${CMAKE_SOURCE_DIR}/src/base/save_fs_posix.cpp ${CMAKE_SOURCE_DIR}/src/base/save_queue.cpp
          ${CMAKE_SOURCE_DIR}/src/base/save_writer.cpp
          ${CMAKE_SOURCE_DIR}/src/base/text.cpp ${CMAKE_SOURCE_DIR}/src/base/json_text.cpp
          ${CMAKE_SOURCE_DIR}/src/base/unicode_case.cpp ${CMAKE_SOURCE_DIR}/src/base/unicode_case_data.cpp
  LIBS zorvek_json SEEDS ${CMAKE_SOURCE_DIR}/tests/fixtures/search_index)

# The PNG header the gallery reads before decoding, on any bytes (scripts/fuzz).
zorvek_add_fuzzer(png_header ${CMAKE_SOURCE_DIR}/tests/fuzz/png_header_fuzz.cpp
  SOURCES ${CMAKE_SOURCE_DIR}/src/library/png_header.cpp
  SEEDS ${CMAKE_SOURCE_DIR}/tests/fixtures/png_header)
