/*
 * Runs the Windows side of image decoding, screen grabs, the clipboard and key names against the
 * real system. Images are written by one route and read back by another: save_png or the system
 * encoder makes a file and decode_image_file reads it, and a painted window is read through
 * grab_screen_rect. Test patterns are built as RGBA while bitmaps hold BGRA, so
 * bitmap_to_rgba_bytes, which swaps red and blue, serves for both directions. The screen and
 * clipboard tests need a desktop session and change what is on it.
 */
#include <windows.h>
#include <wincodec.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

#include "base/bitmap_win.hpp"
#include "capture/clipboard_win.hpp"
#include "shell/hotkey_win.hpp"
#include "base/imagefile_win.hpp"
#include "capture/save.hpp"
#include "test_files.hpp"
#include "capture/windetect_win.hpp"
#include "png_reader.hpp"

namespace zorvek {
namespace {

// Keeps COM initialized for a test that uses the imaging codecs. Declare it first in the test, so
// that it is destroyed last, after the objects that may still rely on COM.
struct ComScope {
    ComScope() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ComScope() { CoUninitialize(); }
};

// Gives each pixel its own value, so that swapped channels, flipped rows or shifted columns show
// up. Pixel (1, 2) becomes 40, 100, 190, 215. Alpha falls by 20 per row, which exposes code that
// forces it to 255.
std::vector<uint8_t> rgba_pattern(uint32_t w, uint32_t h) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x * 40), p[1] = uint8_t(y * 50), p[2] = uint8_t(200 - x * 10), p[3] = uint8_t(255 - y * 20);
        }
    return px;
}

// Writes an image with the system's own encoder, so decoding is checked
// against files the codec library made.
void write_with_wic(const std::filesystem::path& path, const GUID& container, uint32_t w, uint32_t h,
                    const std::vector<uint8_t>& bgra) {
    IWICImagingFactory* factory = nullptr;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_IWICImagingFactory, reinterpret_cast<void**>(&factory)));
    IWICStream* stream = nullptr;
    factory->CreateStream(&stream);
    ASSERT_HRESULT_SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE));
    IWICBitmapEncoder* encoder = nullptr;
    ASSERT_HRESULT_SUCCEEDED(factory->CreateEncoder(container, nullptr, &encoder));
    encoder->Initialize(stream, WICBitmapEncoderNoCache);
    IWICBitmapFrameEncode* frame = nullptr;
    encoder->CreateNewFrame(&frame, nullptr);
    frame->Initialize(nullptr);
    frame->SetSize(w, h);
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    frame->SetPixelFormat(&format);
    std::vector<uint8_t> packed;
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets 16, while
    // the width of 16 used here needs exactly 48.
    const UINT stride = (w * 3 + 3) & ~3u;
    packed.resize(size_t(stride) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            std::memcpy(&packed[y * stride + x * 3], &bgra[(size_t(y) * w + x) * 4], 3);
    ASSERT_HRESULT_SUCCEEDED(frame->WritePixels(h, stride, UINT(packed.size()), packed.data()));
    // The frame has to be committed before the encoder, which then finishes the file. The releases
    // that follow let go of it before the caller decodes it.
    frame->Commit();
    encoder->Commit();
    frame->Release();
    encoder->Release();
    stream->Release();
    factory->Release();
}

// Builds a PNG whose header claims the given size while its data stays a few bytes long, so huge
// dimensions can be tested without a huge file.
std::string png_with_header(uint32_t w, uint32_t h) {
    std::string b = "\x89PNG\r\n\x1a\n";
    auto chunk = [&](const char* type, const std::string& data) {
        std::string c(type, 4);
        c += data;
        auto be = [](uint32_t v) {
            return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        };
        // The length counts the data alone, but the checksum also covers the four type letters.
        // Both are stored with the high byte first.
        b += be(uint32_t(data.size())) + c + be(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(c.data()), c.size())));
    };
    std::string ihdr = {char(w >> 24), char(w >> 16), char(w >> 8), char(w), char(h >> 24), char(h >> 16),
                        char(h >> 8),  char(h),       8,           6,       0,           0,       0};
    chunk("IHDR", ihdr);
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    chunk("IDAT", std::string("\x78\x01\x01\x00\x00\xff\xff\x00\x00\x00\x01", 11));
    chunk("IEND", "");
    return b;
}

TEST(ImageFiles, DecodeIntoBgraAtTheOrigin) {
    ComScope com;
    TempDir dir;
    const uint32_t w = 5, h = 3;
    const auto rgba = rgba_pattern(w, h);
    const SaveResult saved = save_png(w, h, rgba, dir.path());
    ASSERT_TRUE(saved.ok()) << saved.error;
    DecodedImage png = decode_image_file(saved.path);
    ASSERT_TRUE(png.bitmap) << png.error;
    EXPECT_EQ(png.bitmap->width, w);
    EXPECT_EQ(png.bitmap->height, h);
    EXPECT_EQ(png.bitmap->x, 0);
    EXPECT_EQ(png.bitmap->y, 0);
    EXPECT_EQ(png.bitmap->pixels, bitmap_to_rgba_bytes(rgba)) << "PNG pixels, alpha included, come back exactly";

    // Lossy and palette-free formats made by the system's encoders.
    std::vector<uint8_t> bgra(16 * 16 * 4);  // a smooth gradient, which JPEG keeps well
    // Blue grows with the column and green with the row: pixel 35 is column 3 of row 2, so it gets
    // blue 36 and green 24.
    for (size_t i = 0; i < 16 * 16; ++i) {
        bgra[i * 4] = uint8_t(i % 16 * 12), bgra[i * 4 + 1] = uint8_t(i / 16 * 12), bgra[i * 4 + 2] = 128;
        bgra[i * 4 + 3] = 255;
    }
    struct Case {
        const wchar_t* name;
        const GUID* container;
        int tolerance;
    } const cases[] = {{L"a.jpg", &GUID_ContainerFormatJpeg, 6},
                       {L"b.JPEG", &GUID_ContainerFormatJpeg, 6},
                       {L"c.bmp", &GUID_ContainerFormatBmp, 0},
                       {L"d.tiff", &GUID_ContainerFormatTiff, 0}};
    for (const auto& c : cases) {
        const auto path = dir.path() / c.name;
        write_with_wic(path, *c.container, 16, 16, bgra);
        DecodedImage img = decode_image_file(path);
        ASSERT_TRUE(img.bitmap) << img.error;
        ASSERT_EQ(img.bitmap->width, 16u);
        ASSERT_EQ(img.bitmap->height, 16u);
        // Lossy formats are compared by their mean error, lossless ones exactly.
        long total = 0;
        // Alpha is skipped because the files were written with 24 bits per pixel. That leaves 768
        // colour bytes to average over, and the decoder is expected to fill in 255 for alpha.
        for (size_t i = 0; i < bgra.size(); ++i)
            if (i % 4 != 3) total += std::abs(int(img.bitmap->pixels[i]) - int(bgra[i]));
        EXPECT_LE(total / long(16 * 16 * 3), c.tolerance) << std::filesystem::path(c.name).string();
        EXPECT_EQ(img.bitmap->pixels[3], 255);
    }
}

TEST(ImageFiles, BadFilesGiveAReasonInsteadOfAnImage) {
    ComScope com;
    TempDir dir;
    // A fixed seed makes the same noise on each run, so a failure can be repeated.
    std::mt19937 rng(3);
    std::string noise(4000, '\0');
    for (auto& c : noise) c = char(rng());
    struct Case {
        const wchar_t* name;
        std::string bytes;
        const char* reason_part;
    } const cases[] = {
        {L"noise.png", noise, "not a valid image"},
        {L"empty.jpg", "", "not a valid image"},
        {L"text.gif", "GIF89a but not really", "not a valid image"},
        {L"notes.txt", "hello", "could not be determined"},
        {L"huge.png", png_with_header(1000000, 1000000), ""},
        {L"huge.bmp", bmp_with_header(200000, 200000), "too large to hold in memory (200000 x 200000 pixels)"},
        {L"tall.bmp", bmp_with_header(1, 0x7FFFFFF0), "too large to hold in memory"},
        {L"wide.png", png_with_header(0x7FFFFFFF, 1), ""},
        {L"cut.png", png_with_header(64, 64), ""},
    };
    for (const auto& c : cases) {
        const auto path = dir.path() / c.name;
        write_text(path, c.bytes);
        DecodedImage img = decode_image_file(path);
        EXPECT_FALSE(img.bitmap) << path.string();
        EXPECT_FALSE(img.error.empty()) << path.string();
        // An empty reason_part is found in any text, so those rows ask just for some error
        // message, whatever its wording.
        EXPECT_NE(img.error.find(c.reason_part), std::string::npos) << path.string() << ": " << img.error;
    }
    DecodedImage missing = decode_image_file(dir.path() / L"missing.png");
    EXPECT_FALSE(missing.bitmap);
    EXPECT_EQ(missing.error, hresult_text(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
}

TEST(ScreenGrab, EmptyAreasGiveNothingAndGrabsAreOpaque) {
    // The three rectangles have no width, a right edge left of the left edge, and no height. Both
    // forms of the grab must refuse them.
    for (const Rect& empty : {Rect{0, 0, 0, 10}, Rect{10, 10, 5, 20}, Rect{0, 10, 10, 10}}) {
        EXPECT_FALSE(grab_screen_rect(empty));
        DibSurface surface;
        EXPECT_FALSE(grab_screen_rect(empty, surface));
        EXPECT_FALSE(surface.bitmap) << "a failed grab hands over no surface";
    }
    // Right and bottom edges are exclusive, so this is 2 by 1 pixels, or 8 bytes, with alpha at
    // offsets 3 and 7.
    auto two = grab_screen_rect({3, 4, 5, 5});
    ASSERT_TRUE(two);
    EXPECT_EQ(two->pixels.size(), 8u);
    EXPECT_EQ(two->pixels[3], 255);
    EXPECT_EQ(two->pixels[7], 255);
    EXPECT_EQ(two->x, 3);
    EXPECT_EQ(two->y, 4);

    const Rect screen = virtual_screen_rect();
    auto whole = grab_screen_rect(screen);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->width, uint32_t(screen.right - screen.left));
    EXPECT_EQ(whole->height, uint32_t(screen.bottom - screen.top));
    const Rect monitor = monitor_rect_under_cursor();
    EXPECT_GT(monitor.right, monitor.left);
    EXPECT_GT(monitor.bottom, monitor.top);
}

TEST(ScreenGrab, ReadsWhatAWindowPainted) {
    const wchar_t* cls = L"ZorvekGrabProbe";
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = cls;
    // The class brush is the whole painting: DefWindowProcW fills the window with it when the
    // background is erased.
    wc.hbrBackground = CreateSolidBrush(RGB(10, 200, 30));
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(WS_EX_TOPMOST, cls, L"probe", WS_POPUP | WS_VISIBLE, 40, 50, 60, 30, nullptr, nullptr,
                             wc.hInstance, nullptr);
    ASSERT_TRUE(w);
    UpdateWindow(w);
    std::optional<Bitmap> grab;
    // The painted window may reach the screen late, so messages are pumped and the grab repeated
    // up to 100 times, 10 ms apart. If the colour never shows, the comparison after the loop fails
    // with the last grab.
    for (int attempt = 0; attempt < 100; ++attempt) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        // The area lies inside the window, which covers 40 to 100 across and 50 to 80 down.
        // RGB(10, 200, 30) reads back as the bytes 30, 200, 10.
        grab = grab_screen_rect({50, 60, 52, 61});
        if (grab && grab->pixels[0] == 30 && grab->pixels[1] == 200 && grab->pixels[2] == 10) break;
        Sleep(10);
    }
    ASSERT_TRUE(grab);
    EXPECT_EQ((std::vector<uint8_t>(grab->pixels.begin(), grab->pixels.begin() + 4)),
              (std::vector<uint8_t>{30, 200, 10, 255}));

    // Grabbing through a kept surface gives the same bitmap, and the surface still holds the pixels.
    DibSurface surface;
    const auto kept = grab_screen_rect({50, 60, 52, 61}, surface);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->pixels, grab->pixels);
    EXPECT_EQ((std::pair{kept->x, kept->y}), (std::pair{50, 60}));
    ASSERT_TRUE(surface.bitmap);
    ASSERT_TRUE(surface.bits);
    EXPECT_EQ((std::pair{surface.width, surface.height}), (std::pair{2, 1}));
    // Three bytes are compared here, leaving out alpha, which is checked in the returned bitmap
    // instead.
    EXPECT_EQ((std::vector<uint8_t>(surface.bits, surface.bits + 3)), (std::vector<uint8_t>{30, 200, 10}));

    // The same window is listed with its frame and title, above the others.
    const auto windows = collect_top_level_windows();
    const auto hit = window_at_point(windows, 45, 55);
    // The topmost style puts the probe above ordinary windows, so the point (45, 55) should hit it
    // first.
    ASSERT_TRUE(hit);
    EXPECT_EQ(windows[*hit].title, u"probe");
    EXPECT_EQ(windows[*hit].rect, (Rect{40, 50, 100, 80}));
    ShowWindow(w, SW_HIDE);
    for (const auto& e : collect_top_level_windows()) EXPECT_NE(e.title, u"probe") << "a hidden window is listed";
    DestroyWindow(w);
}

TEST(Clipboard, HoldsTheImageWithItsAlpha) {
    const uint32_t w = 7, h = 3;
    const auto rgba = rgba_pattern(w, h);
    // The result is empty on success and set on failure, hence the inverted checks here and at the
    // end.
    ASSERT_FALSE(set_clipboard_image(w, h, bitmap_to_rgba_bytes(rgba)));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_DIBV5);
    ASSERT_TRUE(data);
    const auto* header = static_cast<const BITMAPV5HEADER*>(GlobalLock(data));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->bV5Width, LONG(w));
    EXPECT_EQ(std::abs(header->bV5Height), LONG(h));
    // The pixels follow directly after the header, whose own size field gives the distance.
    const auto* bits = reinterpret_cast<const uint8_t*>(header) + header->bV5Size;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // A positive height means the rows are stored bottom up, so with three rows the top
            // one is row 2. Both orders are accepted.
            const uint32_t row = header->bV5Height > 0 ? h - 1 - y : y;
            const uint8_t* got = bits + (size_t(row) * w + x) * 4;
            const uint8_t* want = &rgba[(size_t(y) * w + x) * 4];
            ASSERT_EQ((std::vector<int>{got[2], got[1], got[0], got[3]}),
                      (std::vector<int>{want[0], want[1], want[2], want[3]}))
                << x << "," << y;
        }
    // The handle belongs to the clipboard, so it is unlocked but not freed, and it is read before
    // the clipboard is closed.
    GlobalUnlock(data);
    CloseClipboard();
    // The buffer holds 84 bytes for 7 by 3 pixels, while 2 by 2 pixels would take 16.
    EXPECT_TRUE(set_clipboard_image(2, 2, rgba)) << "a buffer of the wrong size is refused";
}

TEST(KeyNames, ComeFromTheLayoutWithFallbacks) {
    // The names come in a fixed order: 12 gives Win+Shift, and 15 puts Ctrl and Alt in their
    // places between and after them.
    EXPECT_EQ(format_hotkey(12, 0x53), "Win+Shift+S");
    EXPECT_EQ(format_hotkey(15, 0x41), "Win+Ctrl+Shift+Alt+A");
    EXPECT_EQ(key_display_name(0x5D), "Menu");
    EXPECT_EQ(key_display_name(0x5B), "Win");
    // A key without a name falls back to its code in hexadecimal.
    EXPECT_EQ(key_display_name(0x07), "Key 0x07");
    // This name depends on the keyboard layout, so the test merely requires that there is one.
    EXPECT_FALSE(key_display_name(0x2E).empty());
}

}  // namespace
}  // namespace zorvek
