// Drives the real editor window for end-to-end tests: opens an image with
// `--edit` in an isolated sandbox, finds the image on the screen, turns image
// points into screen points for real mouse input, and reads back what the
// editor produced (new PNG files, the clipboard's image and text).
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver_win.hpp"
#include "editor/chrome/chrome_layout.hpp"
#include "png_reader.hpp"
#include "capture/save.hpp"
#include "base/text.hpp"

namespace zorvek::e2e {

// An RGBA image as the tests make and compare them.
struct Rgba {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> bytes;

    Rgba() = default;
    Rgba(std::uint32_t w, std::uint32_t h, COLORREF fill) : width(w), height(h), bytes(std::size_t(w) * h * 4) {
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) set(x, y, fill);
    }
    bool contains(std::int64_t x, std::int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    COLORREF at(std::uint32_t x, std::uint32_t y) const {
        const std::uint8_t* p = &bytes[(std::size_t(y) * width + x) * 4];
        return RGB(p[0], p[1], p[2]);
    }
    void set(std::uint32_t x, std::uint32_t y, COLORREF c) {
        std::uint8_t* p = &bytes[(std::size_t(y) * width + x) * 4];
        p[0] = GetRValue(c);
        p[1] = GetGValue(c);
        p[2] = GetBValue(c);
        p[3] = 255;
    }
    void fill(int left, int top, int right, int bottom, COLORREF c) {
        for (int y = std::max(top, 0); y < std::min<int>(bottom, height); ++y)
            for (int x = std::max(left, 0); x < std::min<int>(right, width); ++x) set(x, y, c);
    }
    // A black and white checkerboard of 1-pixel cells: any averaging changes every pixel.
    void checker(int left, int top, int right, int bottom) {
        for (int y = std::max(top, 0); y < std::min<int>(bottom, height); ++y)
            for (int x = std::max(left, 0); x < std::min<int>(right, width); ++x)
                set(x, y, (x + y) % 2 ? RGB(0, 0, 0) : RGB(255, 255, 255));
    }
    Rgba cropped(int left, int top, int right, int bottom) const {
        Rgba out(std::uint32_t(right - left), std::uint32_t(bottom - top), 0);
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) out.set(x - left, y - top, at(x, y));
        return out;
    }
};

// Every pixel differs from its neighbours and from the pure colours the tests
// draw with, so a shifted, scaled or recoloured pixel shows.
inline Rgba gradient_picture(std::uint32_t width = 400, std::uint32_t height = 300) {
    Rgba image(width, height, 0);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            image.set(x, y, RGB(x & 255, (y * 3 / 2) & 255, 150 + (x / 256) * 40));
    return image;
}

inline std::optional<Rgba> read_png_file(const std::filesystem::path& path) {
    const std::string file = read_file(path);
    const auto png = testing::read_png(std::vector<std::uint8_t>(file.begin(), file.end()));
    if (!png.error.empty() || png.rgba.size() != std::size_t(png.width) * png.height * 4) return std::nullopt;
    Rgba out;
    out.width = png.width;
    out.height = png.height;
    out.bytes = png.rgba;
    return out;
}

inline void write_png_file(const std::filesystem::path& path, const Rgba& image) {
    std::vector<std::uint8_t> bytes;
    ASSERT_FALSE(encode_png_to(image.width, image.height, image.bytes, bytes));
    write_file(path, std::string(bytes.begin(), bytes.end()));
}

inline std::string narrow(const std::wstring& text) {
    return utf16_to_utf8_lossy(std::u16string(text.begin(), text.end()));
}

// A screen grab (BGRA) as RGBA.
inline Rgba rgba_of(const Bitmap& grab) {
    Rgba out(grab.width, grab.height, 0);
    for (std::size_t i = 0; i + 3 < grab.pixels.size(); i += 4) {
        out.bytes[i] = grab.pixels[i + 2];
        out.bytes[i + 1] = grab.pixels[i + 1];
        out.bytes[i + 2] = grab.pixels[i];
        out.bytes[i + 3] = 255;
    }
    return out;
}

// Text on the clipboard as CF_UNICODETEXT; none when there is none.
inline std::optional<std::wstring> clipboard_text() {
    std::optional<std::wstring> out;
    if (!OpenClipboard(nullptr)) return out;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
            out = std::wstring(text, wcsnlen(text, GlobalSize(data) / sizeof(wchar_t)));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return out;
}

inline bool clipboard_has(UINT format) {
    if (!OpenClipboard(nullptr)) return false;
    const bool has = IsClipboardFormatAvailable(format);
    CloseClipboard();
    return has;
}

inline void empty_clipboard() {
    wait_until([] { return OpenClipboard(nullptr) != FALSE; }, 2000ms);
    EmptyClipboard();
    CloseClipboard();
}

// The pixels of a clipboard image as RGBA.
inline std::optional<Rgba> clipboard_rgba() {
    const auto image = clipboard_image();
    if (!image) return std::nullopt;
    return rgba_of(*image);
}

// Counts the pixels of `a` that differ from `b` in a rectangle (both clipped to it).
inline int changed_pixels(const Rgba& a, const Rgba& b, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (a.contains(x, y) && b.contains(x, y) && a.at(x, y) != b.at(x, y)) ++n;
    return n;
}

// The colours (as RGB, the low 24 bits of a COLORREF) met in a rectangle.
inline std::set<COLORREF> colours_in(const Rgba& image, int left, int top, int right, int bottom) {
    std::set<COLORREF> out;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (image.contains(x, y)) out.insert(image.at(x, y));
    return out;
}

inline bool near_colour(COLORREF a, COLORREF b, int tolerance = 24) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// How many pixels of a rectangle are close to a colour.
inline int pixels_near(const Rgba& image, COLORREF colour, int left, int top, int right, int bottom,
                       int tolerance = 24) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (image.contains(x, y) && near_colour(image.at(x, y), colour, tolerance)) ++n;
    return n;
}

// Settings of one editor session.
struct EditorOptions {
    bool bottom_dock = false;
    COLORREF colour = RGB(255, 0, 0);  // the current drawing colour at open
    int width = 4;                     // the stroke width at open
    std::string font = "Sans";         // the text font at open: Sans, Serif, Mono or Hand
    // Lines of the scripted OCR (the test build's stand-in); empty: no text.
    std::string ocr_script;
    // The real OCR (no script) instead of the scripted one.
    bool real_ocr = false;
    // Where "Save as new PNG" writes; the sandbox's screenshots folder when empty.
    std::filesystem::path screenshots;
};

// One real editor on one image.
class EditorSession {
public:
    Sandbox sandbox;
    Program program;
    HWND editor = nullptr;
    EditorOptions options;
    Rgba image;
    POINT origin{};  // screen position of image pixel (0, 0) at the opening zoom of 1

    std::filesystem::path screenshots() const {
        return options.screenshots.empty() ? sandbox.screenshots() : options.screenshots;
    }
    std::filesystem::path ocr_log() const { return sandbox.root() / L"ocr-log.txt"; }

    // Opens `picture` with `--edit`; unless `fitted` (a picture larger than the
    // window), fails the test when the editor does not show it at zoom 1, so
    // its size on screen is the image's.
    void open(const Rgba& picture, const EditorOptions& opts = {}, bool fitted = false) {
        options = opts;
        image = picture;
        const auto input = sandbox.root() / L"input.png";
        write_png_file(input, image);
        write_settings();
        std::filesystem::create_directories(sandbox.screenshots());
        if (!options.real_ocr) {
            const auto script = sandbox.root() / L"ocr-script.txt";
            write_file(script, options.ocr_script + "\n");
            sandbox.env.push_back({L"ZORVEK_TEST_OCR_SCRIPT", script.wstring()});
            sandbox.env.push_back({L"ZORVEK_TEST_OCR_LOG", ocr_log().wstring()});
        }
        program = Program::start_exe(exe_dir() / L"zorvek_test.exe", sandbox, {L"--edit", input.wstring()});
        editor = program.wait_window(L"ZorvekEditor", 15000ms);
        ASSERT_NE(editor, nullptr) << "no editor window";
        ASSERT_FALSE(std::filesystem::exists(sandbox.config_file().string() + ".bad")) << "the settings were rejected";
        focus();
        ASSERT_EQ(GetForegroundWindow(), editor) << "the editor is not in the foreground";
        if (fitted) {
            ASSERT_TRUE(wait_until([&] { return probe().has_value(); }, 10000ms)) << "the probe does not answer";
        } else {
            ASSERT_TRUE(find_image()) << "the image is not on the screen at zoom 1";
        }
    }

    void write_settings() const {
        std::string json =
            "{\n  \"capture_mode\": \"SelectArea\",\n  \"hotkey_modifiers\": 12,\n  \"hotkey_key\": 83,\n";
        json += "  \"screenshots_dir\": \"";
        for (char c : path_to_utf8(screenshots())) json += c == '\\' ? std::string("\\\\") : std::string(1, c);
        json += "\",\n  \"editor_color\": " + std::to_string(options.colour) +
                ",\n  \"editor_width\": " + std::to_string(options.width) + ",\n  \"editor_font\": \"" + options.font +
                "\",\n  \"editor_layout\": \"" + (options.bottom_dock ? "bottom_dock" : "top_unified") +
                "\",\n  \"gallery_enabled\": false\n}";
        write_file(sandbox.config_file(), json);
    }

    // Makes the editor the foreground window (the keys the tests press go there);
    // when asking is not enough, a click on its title bar's empty part does it.
    void focus() const {
        SetForegroundWindow(editor);
        if (wait_until([&] { return GetForegroundWindow() == editor; }, 2000ms)) return;
        const ChromeLayout layout = chrome();
        POINT p{layout.title_bar.left + (layout.title_bar.right - layout.title_bar.left) / 3,
                (layout.title_bar.top + layout.title_bar.bottom) / 2};
        if (!in_title_zone(layout, {p.x, p.y})) return;
        ClientToScreen(editor, &p);
        click_at(p);
        wait_until([&] { return GetForegroundWindow() == editor; }, 2000ms);
    }

    RECT client_on_screen() const {
        RECT rc{};
        GetClientRect(editor, &rc);
        MapWindowPoints(editor, nullptr, reinterpret_cast<POINT*>(&rc), 2);
        return rc;
    }

    Rgba grab_client() const {
        const RECT rc = client_on_screen();
        return rgba_of(grab_screen({rc.left, rc.top, rc.right, rc.bottom}));
    }

    // Finds the image on the screen by its corner pixels, waiting for the first paint.
    bool find_image() {
        const COLORREF corner = image.at(0, 0);
        return wait_until([&] {
            const Rgba shot = grab_client();
            const RECT rc = client_on_screen();
            for (std::uint32_t y = 0; y + image.height <= shot.height; ++y)
                for (std::uint32_t x = 0; x + image.width <= shot.width; ++x) {
                    if (shot.at(x, y) != corner) continue;
                    if (shot.at(x + image.width - 1, y + image.height - 1) !=
                        image.at(image.width - 1, image.height - 1))
                        continue;
                    if (x > 0 && shot.at(x - 1, y) == corner) continue;
                    if (y > 0 && shot.at(x, y - 1) == corner) continue;
                    if (changed_pixels(shot.cropped(x, y, x + image.width, y + image.height), image, 0, 0,
                                       image.width, image.height) != 0)
                        continue;
                    origin = {rc.left + LONG(x), rc.top + LONG(y)};
                    return true;
                }
            return false;
        }, 10000ms);
    }

    POINT screen(int image_x, int image_y) const { return {origin.x + image_x, origin.y + image_y}; }

    // The screen point of an image point in the editor's current view (any zoom).
    POINT in_view(float image_x, float image_y) const {
        const auto view = probe();
        EXPECT_TRUE(view) << "the probe did not answer";
        if (!view) return {};
        POINT p{LONG(std::lround(image_x * view->zoom + view->pan_x)),
                LONG(std::lround(image_y * view->zoom + view->pan_y))};
        ClientToScreen(editor, &p);
        return p;
    }

    ChromeLayout chrome() const {
        RECT rc{};
        GetClientRect(editor, &rc);
        return layout_chrome(rc.right, rc.bottom, chrome_metrics_for_dpi(GetDpiForWindow(editor)), options.bottom_dock);
    }

    // The screen centre of a title-bar or tool-strip button.
    POINT button(ChromeButton which) const {
        const auto rect = button_rect(chrome(), which);
        EXPECT_TRUE(rect) << "no button " << int(which);
        if (!rect) return {};
        POINT p{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2};
        ClientToScreen(editor, &p);
        return p;
    }

    static void click_at(POINT p) {
        mouse_move(p.x, p.y);
        Sleep(40);
        mouse_button_at(p.x, p.y, true, true);
        Sleep(20);
        mouse_button_at(p.x, p.y, true, false);
        Sleep(60);
    }

    void click(int image_x, int image_y) const { click_at(screen(image_x, image_y)); }

    void double_click(int image_x, int image_y) const {
        const POINT p = screen(image_x, image_y);
        mouse_move(p.x, p.y);
        Sleep(40);
        for (int i = 0; i < 2; ++i) {
            mouse_button_at(p.x, p.y, true, true);
            mouse_button_at(p.x, p.y, true, false);
        }
        Sleep(60);
    }

    void drag(int x0, int y0, int x1, int y1) const {
        const POINT a = screen(x0, y0), b = screen(x1, y1);
        mouse_drag(a.x, a.y, b.x, b.y);
        Sleep(60);
    }

    // A key with modifiers (VK_CONTROL, VK_SHIFT) pressed and released.
    static void keys(std::initializer_list<WORD> vks) {
        press_keys(vks);
        Sleep(60);
    }

    // Letters and digits as typed (capitals with Shift).
    static void type(const std::string& text) {
        for (char c : text) {
            if (c >= 'A' && c <= 'Z') press_keys({VK_SHIFT, WORD(c)});
            else if (c >= 'a' && c <= 'z') press_keys({WORD(c - 32)});
            else if (c == ' ') press_keys({VK_SPACE});
            else press_keys({WORD(c)});
            Sleep(15);
        }
        Sleep(60);
    }

    std::vector<std::filesystem::path> saved() const { return files_matching(screenshots(), L"Zorvek_", L".png"); }

    // Runs `action` and waits for the one new PNG it writes; none when no file came.
    template <class Action>
    std::optional<Rgba> new_png(Action action) const {
        const auto before = saved();
        action();
        std::optional<Rgba> out;
        wait_until([&] {
            const auto now = saved();
            if (now.size() <= before.size()) return false;
            for (const auto& p : now)
                if (std::find(before.begin(), before.end(), p) == before.end()) return bool(out = read_png_file(p));
            return false;
        }, 8000ms);
        return out;
    }

    std::optional<Rgba> save() const { return new_png([] { keys({VK_CONTROL, 'S'}); }); }

    // The open editor's state as the test build's probe window reports it.
    struct Probe {
        std::wstring status;  // what the status strip says about the recognised text
        float zoom = 0, pan_x = 0, pan_y = 0;
    };
    std::optional<Probe> probe() const {
        const HWND w = program.find_window(L"ZorvekTestEditorProbe");
        if (!w) return std::nullopt;
        wchar_t text[256]{};
        DWORD_PTR n = 0;
        if (!SendMessageTimeoutW(w, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 3000, &n))
            return std::nullopt;
        const std::wstring all(text, n);
        const auto tab = all.find(L'\t');
        if (tab == std::wstring::npos) return std::nullopt;
        Probe out;
        out.status = all.substr(0, tab);
        if (swscanf(all.c_str() + tab + 1, L"%f\t%f\t%f", &out.zoom, &out.pan_x, &out.pan_y) != 3) return std::nullopt;
        return out;
    }
    // Whether the test build's probe window of this program exists.
    bool has_probe() const { return program.find_window(L"ZorvekTestEditorProbe") != nullptr; }

    // What the status strip says about the recognised text; none without an editor.
    std::optional<std::wstring> text_status() const {
        const auto p = probe();
        if (!p) return std::nullopt;
        return p->status;
    }

    // Waits until the scripted OCR has read `runs` images and the editor took
    // the last reply (its status strip no longer says the text is being read).
    bool ocr_read(std::size_t runs = 1) const {
        return wait_until([&] {
            const std::string log = read_file(ocr_log());
            if (std::size_t(std::count(log.begin(), log.end(), '\n')) < runs) return false;
            const auto status = text_status();
            return status && !status->empty() && *status != L"Reading text\u2026";
        }, 10000ms);
    }
};

}  // namespace zorvek::e2e
