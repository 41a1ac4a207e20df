/*
 * Checks what a file drag hands to other programs, the small card shown while dragging, and the
 * drag log. The data blocks are compared byte by byte at the offsets of the Windows structures,
 * read through u32_at and units_at, so the tests need no Windows headers. The card tests go from
 * picture size and position to the drawn pixels. The log tests check the wording of single lines
 * first, then the file that drag_log appends to, for which APPDATA is redirected to a temporary
 * folder.
 */
#include "library/drag_source.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_files.hpp"

namespace zorvek {
namespace {

// Reads little-endian. The top byte is widened to unsigned first, since 0x80 or more shifted by 24
// would reach the sign bit of an int. Nothing checks the range, so the callers assert the block's
// size beforehand.
std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

// Counts 16-bit units, not bytes, and keeps zero units so that terminators can be compared.
std::u16string units_at(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t count) {
    std::u16string out;
    for (std::size_t i = 0; i < count; ++i) out += char16_t(b[at + 2 * i] | (b[at + 2 * i + 1] << 8));
    return out;
}

TEST(DragFormats, HdropListsOneWidePathEndedByAnEmptyString) {
    const auto block = hdrop_block(u"C:\\shots\\a.png");
    // A 20-byte header plus 16 units of 2 bytes: 14 for the path, one zero ending it and one
    // ending the list.
    ASSERT_EQ(block.size(), 52u);
    EXPECT_EQ(u32_at(block, 0), 20u) << "pFiles";
    EXPECT_EQ(u32_at(block, 4), 0u) << "pt.x";
    EXPECT_EQ(u32_at(block, 8), 0u) << "pt.y";
    EXPECT_EQ(u32_at(block, 12), 0u) << "fNC";
    EXPECT_EQ(u32_at(block, 16), 1u) << "fWide";
    // The explicit length keeps both zeros; without it the string would end at the first.
    EXPECT_EQ(units_at(block, 20, 16), std::u16string(u"C:\\shots\\a.png\0\0", 16));
}

TEST(DragFormats, FileDescriptorCarriesTheNameAndSize) {
    const auto block = file_group_descriptor_block(u"C:\\shots\\a.png", 0x1'0000'1234ull);
    // A 4-byte count and one 592-byte descriptor, whose 260-unit name starts 72 bytes in, at
    // offset 76 of the block.
    ASSERT_EQ(block.size(), 596u);
    EXPECT_EQ(u32_at(block, 0), 1u) << "cItems";
    EXPECT_EQ(u32_at(block, 4), 0x40u) << "FD_FILESIZE";
    EXPECT_EQ(u32_at(block, 4 + 64), 0u) << "nFileSizeHigh";
    EXPECT_EQ(u32_at(block, 4 + 68), 0x1234u) << "nFileSizeLow: the low 32 bits";
    EXPECT_EQ(units_at(block, 76, 6), std::u16string(u"a.png\0", 6));
    for (std::size_t i = 8; i < 4 + 64; ++i) EXPECT_EQ(block[i], 0) << "CLSID, size, point, attributes, times: byte " << i;

    struct Case {
        const char* name;
        std::u16string path;
        std::u16string file_name;
    };
    // A trailing separator is ignored, a path without a usable last part falls back to a fixed
    // name, and a lone surrogate becomes U+FFFD.
    const Case cases[] = {
        {"forward slashes", u"D:/x/y/shot.png", u"shot.png"},
        {"bare name", u"shot.png", u"shot.png"},
        {"trailing separator", u"C:\\shots\\", u"shots"},
        {"root only", u"C:\\", u"screenshot.png"},
        {"parent folder", u"C:\\shots\\..", u"screenshot.png"},
        {"empty", u"", u"screenshot.png"},
        {"unpaired surrogate", u"C:\\a\xD800.png", u"a\xFFFD.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(drag_file_name(c.path), c.file_name) << c.name;

    // A 300-character name keeps its first 259 units and a zero.
    const std::u16string long_name(300, u'n');
    const auto cut = file_group_descriptor_block(u"C:\\" + long_name, 1);
    EXPECT_EQ(units_at(cut, 76, 260), long_name.substr(0, 259) + u'\0');
}

TEST(DragFormats, DibsAreTopDownStraightAlphaWithTheirHeaders) {
    std::vector<std::uint8_t> pixels(200 * 100 * 4);
    // The pattern differs from row to row, so flipped or shifted rows would fail the comparison.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 7);
    // Premultiplying would turn the 200 into about 100, so the comparison below also proves the
    // colours are left alone.
    pixels[0] = 200, pixels[1] = 150, pixels[2] = 100, pixels[3] = 128;  // half transparent, left straight

    const auto dib = dib_block(200, 100, pixels.data(), false);
    ASSERT_EQ(dib.size(), 40u + 80'000u);
    EXPECT_EQ(u32_at(dib, 0), 40u);
    EXPECT_EQ(u32_at(dib, 4), 200u);
    // A negative height marks the rows as running from top to bottom.
    EXPECT_EQ(std::int32_t(u32_at(dib, 8)), -100);
    EXPECT_EQ(u32_at(dib, 12), 1u | (32u << 16)) << "planes 1, 32 bits";
    EXPECT_EQ(u32_at(dib, 16), 0u) << "BI_RGB";
    EXPECT_EQ(u32_at(dib, 20), 80'000u);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), dib.begin() + 40));

    const auto v5 = dib_block(200, 100, pixels.data(), true);
    ASSERT_EQ(v5.size(), 124u + 80'000u);
    EXPECT_EQ(u32_at(v5, 0), 124u);
    EXPECT_EQ(u32_at(v5, 16), 3u) << "BI_BITFIELDS";
    EXPECT_EQ(u32_at(v5, 20), 80'000u);
    // Red, green, blue and alpha masks. They sit inside the 124-byte header, so the pixels follow
    // it directly with no separate mask table.
    EXPECT_EQ(u32_at(v5, 40), 0x00FF0000u);
    EXPECT_EQ(u32_at(v5, 44), 0x0000FF00u);
    EXPECT_EQ(u32_at(v5, 48), 0x000000FFu);
    EXPECT_EQ(u32_at(v5, 52), 0xFF000000u);
    for (std::size_t i = 56; i < 124; ++i) EXPECT_EQ(v5[i], 0) << "byte " << i;
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), v5.begin() + 124));
}

TEST(DragFormats, UnicodeTextIsThePathWithOneZero) {
    // Eight units and the closing zero, 2 bytes each.
    EXPECT_EQ(unicode_text_block(u"C:\\a.png").size(), 2u * 9);
    const auto block = unicode_text_block(u"C:\\\xDC00.png");
    EXPECT_EQ(units_at(block, 0, 9), std::u16string(u"C:\\\xFFFD.png\0", 9));
}

TEST(DragCard, PictureFitsInto84By52AndIsCentred) {
    struct Case {
        std::uint32_t w, h;
        PixelSize size;
        IPoint origin;
    };
    // The card is 96 x 64 with a 6-pixel margin. 1920 x 1080 scales by 84 / 1920 to 84 x 47.25,
    // cut to 47, and its top is (64 - 47) / 2 = 8.5, cut to 8. Small pictures are enlarged, and a
    // side never drops below 1 pixel.
    for (const Case& c : {Case{1920, 1080, {84, 47}, {6, 8}}, Case{100, 100, {52, 52}, {22, 6}},
                          Case{10, 5, {84, 42}, {6, 11}}, Case{1, 4000, {1, 52}, {47, 6}},
                          Case{4000, 1, {84, 1}, {6, 31}}}) {
        EXPECT_EQ(drag_card_picture_size(c.w, c.h), c.size) << c.w << "x" << c.h;
        EXPECT_EQ(drag_card_picture_origin(c.size), c.origin) << c.w << "x" << c.h;
    }
}

TEST(DragCard, RoundedWhiteCardWithThePictureWrittenIn) {
    // 100 x 100: a 52 x 52 picture at (22, 6) with a transparent middle.
    std::vector<std::uint8_t> image(100 * 100 * 4);
    for (std::size_t i = 0; i < image.size(); i += 4) {
        const std::size_t x = i / 4 % 100, y = i / 4 / 100;
        // Scaled by 0.52 and moved to (22, 6), the hole covers roughly x 43 to 53 and y 27 to 37
        // of the card, around the point (48, 32) tested below.
        const bool hole = x >= 40 && x < 60 && y >= 40 && y < 60;
        image[i] = 40, image[i + 1] = 80, image[i + 2] = 160, image[i + 3] = hole ? 0 : 200;
    }
    const auto card = draw_drag_card(image.data(), 100, 100);
    ASSERT_EQ(card.size(), std::size_t{96 * 64 * 4});
    auto at = [&](int x, int y) { return &card[(std::size_t(y) * 96 + x) * 4]; };
    EXPECT_EQ(at(0, 0)[3], 0);
    EXPECT_EQ(at(1, 1)[3], 0);
    EXPECT_EQ(at(2, 2)[3], 240);
    EXPECT_EQ(at(10, 32)[0], 240) << "card inside: white at 240, premultiplied";
    EXPECT_EQ(at(95, 63)[3], 0);
    // The picture replaces the card: premultiplied colour, and its hole shows through as transparent.
    const std::uint8_t* solid = at(25, 10);
    // Premultiplied with integer division: 40 * 200 / 255 = 31, and 160 * 200 / 255 = 125 for the
    // third channel.
    EXPECT_EQ(solid[0], 40 * 200 / 255);
    EXPECT_EQ(solid[2], 160 * 200 / 255);
    EXPECT_EQ(solid[3], 200);
    EXPECT_EQ(at(48, 32)[3], 0) << "the picture is written, not blended";
    EXPECT_EQ(at(21, 32)[3], 240) << "left of the picture";
}

TEST(DragLog, LinesHaveTheirFixedShapes) {
    EXPECT_EQ(drag_start_line("C:\\shots\\a.png"), "start_drag: path=C:\\shots\\a.png");
    EXPECT_EQ(drag_preview_line(0x1A2B0), "  custom preview hwnd=0x1a2b0");
    EXPECT_EQ(drag_result_line(0x00040100, 1), "  DoDragDrop: hr=HRESULT(0x00040100), effect=0x1");
    EXPECT_EQ(drag_result_line(0x00040101, 0), "  DoDragDrop: hr=HRESULT(0x00040101), effect=0x0");
    // The signed result must print as its unsigned eight-digit pattern, not as a negative number.
    EXPECT_EQ(drag_result_line(std::int32_t(0x80004005u), 0), "  DoDragDrop: hr=HRESULT(0x80004005), effect=0x0");
    EXPECT_EQ(drag_set_data_line(0xC0FE, 1, 4, true), "  SetData: cf=0xc0fe aspect=1 tymed=4 frelease=true");
    EXPECT_EQ(drag_set_data_line(15, 4, 1, false), "  SetData: cf=0xf aspect=4 tymed=1 frelease=false");
}

// Without a folder both branches leave APPDATA unset, since _wputenv_s removes a variable given an
// empty value.
void set_appdata(const std::optional<std::filesystem::path>& dir) {
#ifdef _WIN32
    _wputenv_s(L"APPDATA", dir ? dir->c_str() : L"");
#else
    if (dir) {
        setenv("APPDATA", dir->c_str(), 1);
    } else {
        unsetenv("APPDATA");
    }
#endif
}

TEST(DragLog, AppendsTimeStampedLinesUnderAppData) {
    TempDir dir;
    // Copied into a string because changing the environment may invalidate the pointer getenv
    // returns.
    const auto saved = std::getenv("APPDATA") ? std::optional<std::string>(std::getenv("APPDATA")) : std::nullopt;
    // The Roaming folder does not exist yet, so the log has to create the folders it needs.
    set_appdata(dir.path() / "Roaming");
    drag_log("start_drag: path=a.png");
    drag_log("  DoDragDrop: hr=HRESULT(0x00040101), effect=0x0");
    set_appdata(std::nullopt);
    drag_log("not written anywhere");
    // Restored before the first ASSERT, which could leave the test early and pass the changed
    // variable on to later tests.
    set_appdata(saved ? std::optional<std::filesystem::path>(*saved) : std::nullopt);

    const std::string text = read_text(dir.path() / "Roaming" / "Zorvek" / "drag.log");
    // "[YYYY-MM-DD HH:MM:SS.mmm] message\n"
    std::vector<std::string> messages;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos) << text;
        const std::string line = text.substr(at, end - at);
        // The stamp with its brackets and following space takes 26 characters, so a longer line
        // has a message.
        ASSERT_GT(line.size(), 26u) << line;
        // Picks out only the punctuation of the stamp, as the digits change with each run.
        EXPECT_EQ(line.substr(0, 1) + line.substr(5, 1) + line.substr(8, 1) + line.substr(11, 1) + line.substr(14, 1) +
                      line.substr(17, 1) + line.substr(20, 1) + line.substr(24, 2),
                  "[-- ::.] ")
            << line;
        // Cutting exactly 26 characters keeps the message's own two-space indent.
        messages.push_back(line.substr(26));
        at = end + 1;
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"start_drag: path=a.png",
                                                  "  DoDragDrop: hr=HRESULT(0x00040101), effect=0x0"}))
        << text;
}

}  // namespace
}  // namespace zorvek
