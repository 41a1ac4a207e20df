# The toast icon is compiled into the core as bytes, so the program can compare
# the file on disk against exactly what it would write.
set(ZORVEK_TOAST_ICON ${CMAKE_SOURCE_DIR}/resources/toast_icon.png)
set(ZORVEK_TOAST_ICON_CPP ${CMAKE_BINARY_DIR}/generated/toast_icon_data.cpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZORVEK_TOAST_ICON})
file(READ ${ZORVEK_TOAST_ICON} zorvek_icon_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," zorvek_icon_bytes "${zorvek_icon_hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" zorvek_icon_bytes "${zorvek_icon_bytes}")
file(CONFIGURE OUTPUT ${ZORVEK_TOAST_ICON_CPP} CONTENT
"#include \"shell/toast.hpp\"\n\nnamespace zorvek {\nnamespace {\nconstexpr std::uint8_t TOAST_ICON_PNG[] = {\n${zorvek_icon_bytes}\n};\n}  // namespace\n\nstd::span<const std::uint8_t> toast_icon_png() { return TOAST_ICON_PNG; }\n\n}  // namespace zorvek\n")
target_sources(zorvek_core PRIVATE ${ZORVEK_TOAST_ICON_CPP})

# The settings reader on any bytes (scripts/fuzz).
zorvek_add_fuzzer(config ${CMAKE_SOURCE_DIR}/tests/fuzz/config_fuzz.cpp
  SOURCES ${CMAKE_SOURCE_DIR}/src/shell/config.cpp ${CMAKE_SOURCE_DIR}/src/base/text.cpp ${CMAKE_SOURCE_DIR}/src/base/json_text.cpp
          ${CMAKE_SOURCE_DIR}/src/base/file_io.cpp ${CMAKE_SOURCE_DIR}/src/base/save_fs.cpp
          ${CMAKE_SOURCE_DIR}/src/base/save_fs_posix.cpp ${CMAKE_SOURCE_DIR}/src/base/save_queue.cpp
          ${CMAKE_SOURCE_DIR}/src/base/save_writer.cpp
  LIBS zorvek_json SEEDS ${CMAKE_SOURCE_DIR}/tests/fixtures/config)
