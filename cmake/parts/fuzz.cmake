# libFuzzer targets, built only in the fuzzing tree that scripts/fuzz
# configures (clang, ZORVEK_FUZZ=ON). A part adds a target with one line:
#   zorvek_add_fuzzer(NAME SOURCE [SOURCES file...] [LIBS lib...] SEEDS dir... [DEPENDS target...])
# SOURCES are the program's files the reader needs, compiled into the target
# itself (the fuzzing tree builds nothing else); src/ is on the include path.
# scripts/fuzz runs every target listed in fuzz-targets.txt, seeded from SEEDS.
option(ZORVEK_FUZZ "Build the libFuzzer targets (clang only)" OFF)
set(ZORVEK_FUZZ_LIST ${CMAKE_BINARY_DIR}/fuzz-targets.txt)
if(ZORVEK_FUZZ)
  file(WRITE ${ZORVEK_FUZZ_LIST} "")
  add_custom_target(fuzzers)
endif()

function(zorvek_add_fuzzer name source)
  if(NOT ZORVEK_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;SEEDS;DEPENDS" ${ARGN})
  add_executable(fuzz_${name} ${source} ${F_SOURCES})
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  if(F_DEPENDS)
    add_dependencies(fuzz_${name} ${F_DEPENDS})
  endif()
  add_dependencies(fuzzers fuzz_${name})
  string(REPLACE ";" "|" seeds "${F_SEEDS}")
  file(APPEND ${ZORVEK_FUZZ_LIST} "${name}|${CMAKE_BINARY_DIR}/fuzz/fuzz_${name}|${seeds}\n")
endfunction()
