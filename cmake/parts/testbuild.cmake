# The test build of the program, zorvek_test.exe: the real program with the
# stand-ins of tests/testbuild/*_win.cpp linked in, each installed through a
# small hook of the module it replaces. Only end-to-end tests that need a
# stand-in start it; the shipped zorvek.exe never carries them.
if(ZORVEK_WINDOWS AND ZORVEK_TESTS)
  file(GLOB testbuild_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/testbuild/*_win.cpp)
  add_executable(zorvek_test WIN32 ${CMAKE_SOURCE_DIR}/src/main_win.cpp ${CMAKE_SOURCE_DIR}/resources/zorvek.rc
    ${testbuild_sources})
  target_link_libraries(zorvek_test PRIVATE zorvek_win)
  target_link_options(zorvek_test PRIVATE -municode)
endif()
