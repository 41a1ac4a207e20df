// Dragging an image file out of the program, portable half: the bytes of
// every format the data object offers, the drag card's picture, and the
// drag.log lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "library/gallery.hpp"
#include "geometry.hpp"

namespace zorvek {

inline constexpr std::size_t DROPFILES_SIZE = 20;
inline constexpr std::size_t FILE_GROUP_DESCRIPTOR_SIZE = 596;
inline constexpr std::size_t FILE_DESCRIPTOR_NAME_UNITS = 260;
inline constexpr std::uint32_t FD_FILESIZE_FLAG = 0x40;

// CF_HDROP: DROPFILES (wide) followed by the path and two zero units.
std::vector<std::uint8_t> hdrop_block(std::u16string_view path);

// The last component of the path, unpaired surrogates replaced by U+FFFD;
// "screenshot.png" when the path has none.
std::u16string drag_file_name(std::u16string_view path);

// "FileGroupDescriptorW": one FILEDESCRIPTORW with the file's size and name
// (cut to 259 units so that a zero always ends it).
std::vector<std::uint8_t> file_group_descriptor_block(std::u16string_view path, std::uint64_t file_size);

// CF_DIB (40-byte header) or CF_DIBV5 (124-byte header with bit fields):
// top-down 32-bit, straight BGRA pixels after the header.
std::vector<std::uint8_t> dib_block(std::uint32_t width, std::uint32_t height, const std::uint8_t* bgra, bool v5);

// CF_UNICODETEXT: the path, unpaired surrogates replaced, and one zero unit.
std::vector<std::uint8_t> unicode_text_block(std::u16string_view path);

// ---- the drag card --------------------------------------------------------------

inline constexpr std::int32_t DRAG_CARD_WIDTH = 96;
inline constexpr std::int32_t DRAG_CARD_HEIGHT = 64;
// The card's top-left corner stays this far right of and below the cursor.
inline constexpr std::int32_t DRAG_CARD_OFFSET = 14;

// The image fitted into 84 x 52, enlarged when smaller.
PixelSize drag_card_picture_size(std::uint32_t width, std::uint32_t height);
IPoint drag_card_picture_origin(PixelSize picture);

// The card: 96 x 64 premultiplied BGRA, a white rounded card at alpha 240
// with the image (straight-alpha 4-byte pixels) written into its middle.
std::vector<std::uint8_t> draw_drag_card(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height);

// ---- drag.log ------------------------------------------------------------------------

std::string drag_start_line(std::string_view path_utf8);
std::string drag_preview_line(std::uintptr_t window);
std::string drag_result_line(std::int32_t hr, std::uint32_t effect);
std::string drag_set_data_line(std::uint32_t format, std::uint32_t aspect, std::uint32_t tymed, bool release);

// Appends "[local time] message" to %APPDATA%\Zorvek\drag.log; nothing
// without APPDATA, and every failure is silent.
void drag_log(std::string_view message);

}  // namespace zorvek
