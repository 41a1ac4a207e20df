// Text in the real editor: selecting and copying what OCR read (the test
// build's scripted OCR, and once the real one), blurring it out, typed text
// annotations (also with AltGr pressed while typing), and the colour popover
// with its eyedropper.
#include <gtest/gtest.h>

#include <array>
#include <cwctype>
#include <functional>

#include "base/dib_win.hpp"
#include "editor/chrome/action_bar.hpp"
#include "editor/model/text_metrics.hpp"
#include "editor/popover.hpp"
#include "editor_driver_win.hpp"

namespace zorvek::e2e {
namespace {

namespace fs = std::filesystem;

constexpr COLORREF RED = RGB(255, 0, 0);
constexpr COLORREF TEAL = RGB(20, 200, 220);
constexpr COLORREF GREY = RGB(128, 128, 128);
// The scripted OCR lays "Hello world" out from the image's top-left corner,
// 10 pixels a character and 16 high: "Hello" is x 0..50, "world" x 60..110.
constexpr const char* HELLO_WORLD = "any = Hello world";

// A gradient with a fine checkerboard under the recognised text (so any
// averaging changes every pixel there) and a teal block for the eyedropper.
Rgba text_picture() {
    Rgba image = gradient_picture();
    image.checker(0, 0, 150, 44);
    image.fill(300, 200, 360, 260, TEAL);
    return image;
}

// The screen centre of a part of the open popover.
POINT popover_part(const EditorSession& session, const std::function<IRect(const PopoverLayout&)>& part) {
    const ChromeMetrics metrics = chrome_metrics_for_dpi(GetDpiForWindow(session.editor));
    const IRect rect = part(layout_popover(metrics.scale, session.chrome(), {}, false));
    POINT p{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(session.editor, &p);
    return p;
}

class EditorText : public ::testing::Test {
protected:
    EditorSession session;
    Rgba original = text_picture();

    void open(const std::string& script = HELLO_WORLD) {
        EditorOptions options;
        options.ocr_script = script;
        ASSERT_NO_FATAL_FAILURE(session.open(original, options));
        ASSERT_TRUE(session.ocr_read()) << "the reply of the scripted OCR was not taken; its log: \""
                                        << read_file(session.ocr_log()) << "\", the status strip: \""
                                        << narrow(session.text_status().value_or(L"(no editor)")) << "\""
                                        << (IsWindow(session.editor) ? ", the window exists" : ", the window is gone")
                                        << (session.program.running() ? "" : ", the program ended")
                                        << (session.has_probe() ? "" : ", no probe window");
    }

    // The screen centre of a button of the bar by the selected text ("Copy
    // text", "Blur"), laid out for the selection's box in image pixels.
    POINT text_bar_button(ActionButton which, int left, int top, int right, int bottom) const {
        const ChromeLayout chrome = session.chrome();
        const ChromeMetrics metrics = chrome_metrics_for_dpi(GetDpiForWindow(session.editor));
        POINT origin = session.origin;
        ScreenToClient(session.editor, &origin);
        std::array<std::int32_t, 2> widths{};
        const HDC dc = GetDC(session.editor);
        const TextStyleSpec& font = metrics.fonts[1];
        const std::wstring face(font.face, font.face + strlen(font.face));
        const HFONT made = CreateFontW(font.height, 0, 0, 0, font.weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                       DEFAULT_PITCH | FF_DONTCARE, face.c_str());
        const HGDIOBJ old = SelectObject(dc, made);
        for (std::size_t i = 0; i < 2; ++i) {
            const std::string_view label = TEXT_BAR_ITEMS[i].label;
            const std::wstring wide(label.begin(), label.end());
            SIZE size{};
            GetTextExtentPoint32W(dc, wide.c_str(), int(wide.size()), &size);
            widths[i] = size.cx;
        }
        SelectObject(dc, old);
        DeleteObject(made);
        ReleaseDC(session.editor, dc);
        const ActionAnchor anchor{origin.x + (left + right) / 2, origin.y + top, origin.y + bottom};
        const ActionBar bar = place_action_bar(metrics.scale, TEXT_BAR_ITEMS, widths, anchor, chrome.canvas);
        for (const auto& [id, rect] : bar.buttons) {
            if (id != which) continue;
            POINT p{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
            ClientToScreen(session.editor, &p);
            return p;
        }
        ADD_FAILURE() << "no such button";
        return {};
    }

    // Drag-selects "Hello world" and presses Blur in the bar by it.
    void blur_hello_world() {
        session.drag(1, 8, 109, 8);
        EditorSession::click_at(text_bar_button(ActionButton::Blur, 0, 0, 110, 16));
    }

    std::optional<std::wstring> copied_text_after(std::initializer_list<WORD> keys) {
        empty_clipboard();
        EditorSession::keys(keys);
        std::optional<std::wstring> text;
        wait_until([&] { return bool(text = clipboard_text()) || clipboard_has(CF_DIB); }, 3000ms);
        return text;
    }
};

TEST_F(EditorText, ADoubleClickedWordIsCopiedAsText) {
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(session.text_status(), L"1 line of text");
    session.double_click(25, 8);
    EXPECT_TRUE(wait_until([&] { return session.text_status() == L"5 characters selected"; }, 2000ms));
    EXPECT_EQ(copied_text_after({VK_CONTROL, 'C'}), L"Hello");
    // A drag across both words and select-all copy the line.
    session.drag(1, 8, 109, 8);
    EXPECT_EQ(copied_text_after({VK_CONTROL, 'C'}), L"Hello world");
    EditorSession::keys({VK_ESCAPE});
    EditorSession::keys({VK_CONTROL, 'A'});
    EXPECT_EQ(copied_text_after({VK_CONTROL, 'C'}), L"Hello world");
}

TEST_F(EditorText, BlurredTextIsRedactedInTheSavedImageAndCannotBeCopied) {
    ASSERT_NO_FATAL_FAILURE(open());
    blur_hello_world();
    const auto png = session.save();
    ASSERT_TRUE(png);
    // The selection touches the image's top and left edges: all of it is covered.
    EXPECT_EQ(changed_pixels(*png, original, 0, 0, 110, 16), 110 * 16) << "pixels left readable";
    EXPECT_EQ(pixels_near(*png, GREY, 4, 4, 106, 12, 48), 102 * 8) << "the checkerboard is not averaged";
    EXPECT_EQ(changed_pixels(*png, original, 0, 24, 400, 300), 0) << "blurred below the text";
    EXPECT_EQ(changed_pixels(*png, original, 120, 0, 400, 300), 0) << "blurred right of the text";

    session.double_click(25, 8);
    EXPECT_EQ(copied_text_after({VK_CONTROL, 'C'}), std::nullopt) << "a blurred word was copied";
    EditorSession::keys({VK_CONTROL, 'A'});
    EXPECT_EQ(copied_text_after({VK_CONTROL, 'C'}), std::nullopt) << "select-all copied blurred text";
    EXPECT_TRUE(clipboard_has(CF_DIB)) << "Ctrl+C without selectable text copies the image";

    // Undo brings the text back.
    EditorSession::keys({VK_CONTROL, 'Z'});
    session.double_click(75, 8);
    EXPECT_EQ(copied_text_after({VK_CONTROL, 'C'}), L"world");
}

TEST_F(EditorText, BlurAfterACropCoversExactlyTheSelection) {
    ASSERT_NO_FATAL_FAILURE(open());
    EditorSession::keys({'C'});
    session.drag(20, 20, 320, 240);
    EditorSession::keys({VK_RETURN});
    const Rgba cropped = original.cropped(20, 20, 320, 240);
    session.image = cropped;
    ASSERT_TRUE(session.find_image()) << "the cropped image is not shown at zoom 1";
    ASSERT_TRUE(session.ocr_read(2)) << "the cropped image was not read again";
    blur_hello_world();
    const auto png = session.save();
    ASSERT_TRUE(png);
    ASSERT_EQ(png->width, 300u);
    ASSERT_EQ(png->height, 220u);
    EXPECT_EQ(changed_pixels(*png, cropped, 0, 0, 110, 16), 110 * 16);
    EXPECT_EQ(pixels_near(*png, GREY, 4, 4, 106, 12, 48), 102 * 8) << "blurred from the wrong pixels";
    EXPECT_EQ(changed_pixels(*png, cropped, 0, 24, 300, 220), 0);
    EXPECT_EQ(changed_pixels(*png, cropped, 120, 0, 300, 220), 0);
}

TEST_F(EditorText, TypedTextIsDrawnIntoTheSavedImage) {
    ASSERT_NO_FATAL_FAILURE(open(""));
    EditorSession::keys({'T'});
    session.click(160, 150);
    EditorSession::type("Zorvek");
    // Ctrl+C while typing copies nothing; the Copy button puts the typed text
    // into the copied image and ends typing.
    empty_clipboard();
    EditorSession::keys({VK_CONTROL, 'C'});
    Sleep(300);
    EXPECT_FALSE(clipboard_rgba()) << "Ctrl+C while typing copied the image";
    EditorSession::click_at(session.button(ChromeButton::Copy));
    std::optional<Rgba> copied;
    ASSERT_TRUE(wait_until([&] { return bool(copied = clipboard_rgba()); }, 5000ms)) << "no image on the clipboard";
    EXPECT_GT(pixels_near(*copied, RED, 150, 110, 260, 200, 60), 150) << "the typed text is not in the copy";
    const auto png = session.save();
    ASSERT_TRUE(png);
    EXPECT_EQ(changed_pixels(*png, *copied, 0, 0, 400, 300), 0) << "the copy ended typing: Save writes the same";
    // Red glyphs from the click rightwards, as wide as six letters, and nothing elsewhere.
    std::vector<int> columns;
    for (int x = 100; x < 400; ++x)
        if (pixels_near(*png, RED, x, 110, x + 1, 200, 60) > 0) columns.push_back(x);
    ASSERT_FALSE(columns.empty()) << "no text drawn";
    EXPECT_NEAR(columns.front(), 160, 12) << "the text does not start at the click";
    EXPECT_GT(columns.back() - columns.front(), 50) << "narrower than six letters";
    EXPECT_GT(pixels_near(*png, RED, 150, 110, 260, 200, 60), 150) << "too few glyph pixels";
    EXPECT_EQ(changed_pixels(*png, original, 0, 0, 400, 100), 0);
    EXPECT_EQ(changed_pixels(*png, original, 0, 210, 400, 300), 0);
}

// AltGr arrives as Ctrl+Alt: pressed with a letter in the middle of a typed
// text it is no shortcut (Ctrl+Z would end the text and undo it), so the
// whole text is still drawn.
TEST_F(EditorText, CtrlAltLettersWhileTypingKeepTheText) {
    ASSERT_NO_FATAL_FAILURE(open(""));
    EditorSession::keys({'T'});
    session.click(160, 150);
    EditorSession::type("Zor");
    EditorSession::keys({VK_CONTROL, VK_MENU, 'Z'});
    EditorSession::keys({VK_CONTROL, VK_MENU, 'A'});
    EditorSession::type("vek");
    EditorSession::keys({VK_RETURN});
    const auto png = session.save();
    ASSERT_TRUE(png);
    std::vector<int> columns;
    for (int x = 100; x < 400; ++x)
        if (pixels_near(*png, RED, x, 110, x + 1, 200, 60) > 0) columns.push_back(x);
    ASSERT_FALSE(columns.empty()) << "the typed text is gone";
    EXPECT_NEAR(columns.front(), 160, 12) << "the text does not start at the click";
    EXPECT_GT(columns.back() - columns.front(), 50) << "narrower than six letters";
}

// Typed text draws in each of the editor's four fonts, each in a face of its own.
TEST(EditorFonts, TypedTextDrawsInEachFont) {
    std::vector<Rgba> drawn;
    for (const EditorFont& font : EDITOR_FONTS) {
        SCOPED_TRACE(font.label);
        EditorSession session;
        EditorOptions options;
        options.font = font.label;
        const Rgba white(320, 120, RGB(255, 255, 255));
        ASSERT_NO_FATAL_FAILURE(session.open(white, options));
        EditorSession::keys({'T'});
        session.click(20, 60);
        EditorSession::type("Zorvek");
        EditorSession::keys({VK_RETURN});
        const auto png = session.save();
        ASSERT_TRUE(png);
        EXPECT_GT(pixels_near(*png, RED, 0, 0, 320, 120, 60), 150) << "no text drawn";
        drawn.push_back(*png);
    }
    for (std::size_t i = 0; i < drawn.size(); ++i)
        for (std::size_t j = i + 1; j < drawn.size(); ++j)
            EXPECT_GT(changed_pixels(drawn[i], drawn[j], 0, 0, 320, 120), 50)
                << EDITOR_FONTS[i].label << " and " << EDITOR_FONTS[j].label << " drew the same";
}

// Each way of the popover (a palette swatch, the hex field, the eyedropper,
// the thickness slider) sets what the next rectangle is drawn with.
TEST(EditorPopover, SetsTheNextRectangle) {
    struct Case {
        const char* name;
        std::function<void(EditorSession&)> choose;
        COLORREF colour;
        int width;
    };
    const auto part = [](IRect PopoverLayout::*rect) {
        return [rect](const PopoverLayout& l) { return l.*rect; };
    };
    const std::vector<Case> cases{
        {"palette swatch",
         [&](EditorSession& s) {
             EditorSession::click_at(popover_part(s, [](const PopoverLayout& l) { return l.palette.at(4).rect; }));
         },
         RGB(0x32, 0xD7, 0x4B), 4},
        {"hex field",
         [&](EditorSession& s) {
             EditorSession::click_at(popover_part(s, part(&PopoverLayout::hex_field)));
             for (int i = 0; i < 6; ++i) EditorSession::keys({VK_BACK});
             EditorSession::type("0000ff");
             EditorSession::keys({VK_RETURN});
         },
         RGB(0, 0, 255), 4},
        {"eyedropper",
         [&](EditorSession& s) {
             EditorSession::click_at(popover_part(s, part(&PopoverLayout::eyedropper)));
             s.click(330, 230);
         },
         TEAL, 4},
        {"thickness slider",
         [&](EditorSession& s) {
             // The slider's right end: the thickest stroke, 30.
             EditorSession::click_at(popover_part(s, [](const PopoverLayout& l) {
                 const IRect r = *l.thickness_slider;
                 return IRect{r.right - 2, r.top, r.right, r.bottom};
             }));
         },
         RED, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorSession session;
        EditorOptions options;
        options.ocr_script = "";
        ASSERT_NO_FATAL_FAILURE(session.open(text_picture(), options));
        EditorSession::click_at(session.button(ChromeButton::Colour));
        c.choose(session);
        EditorSession::keys({'R'});  // closes the popover
        session.drag(60, 80, 200, 180);
        const auto png = session.save();
        ASSERT_TRUE(png);
        // The left edge, measured across the middle row.
        std::vector<int> columns;
        for (int x = 20; x < 110; ++x)
            if (near_colour(png->at(x, 130), c.colour, 8)) columns.push_back(x);
        ASSERT_FALSE(columns.empty()) << "the left edge is not in the chosen colour";
        EXPECT_NEAR(columns.back() - columns.front() + 1, c.width, 2) << "stroke width";
        EXPECT_NEAR((columns.front() + columns.back()) / 2.0, 60, 2) << "the edge is not centred on the drag";
        EXPECT_EQ(pixels_near(*png, c.colour, 0, 0, 400, 60, 8), 0) << "drawn outside the rectangle";
    }
}

// While the hex field types, the keys it does not use still reach the system:
// Alt+F4 closes the editor.
TEST(EditorPopover, AltF4ClosesTheEditorWhileTheHexFieldTypes) {
    EditorSession session;
    EditorOptions options;
    options.ocr_script = "";
    ASSERT_NO_FATAL_FAILURE(session.open(text_picture(), options));
    EditorSession::click_at(session.button(ChromeButton::Colour));
    EditorSession::click_at(popover_part(session, [](const PopoverLayout& l) { return l.hex_field; }));
    EditorSession::type("12");
    EditorSession::keys({VK_MENU, VK_F4});
    EXPECT_TRUE(wait_until([&] { return !IsWindow(session.editor); })) << "Alt+F4 did not close the editor";
    EXPECT_EQ(session.program.quit(), std::optional<DWORD>(0));
}

TEST_F(EditorText, EachLayoutIsCapturedAsAnArtifact) {
    const fs::path folder = exe_dir() / L"artifacts";
    fs::create_directories(folder);
    for (const bool dock : {false, true}) {
        EditorSession one;
        EditorOptions options;
        options.bottom_dock = dock;
        options.ocr_script = HELLO_WORLD;
        ASSERT_NO_FATAL_FAILURE(one.open(original, options));
        ASSERT_TRUE(one.ocr_read());
        EditorSession::keys({'R'});
        one.drag(180, 120, 300, 190);
        EditorSession::keys({'V'});
        one.drag(1, 8, 109, 8);
        Sleep(300);
        RECT rc{};
        GetWindowRect(one.editor, &rc);
        const Rgba shot = rgba_of(grab_screen({rc.left, rc.top, rc.right, rc.bottom}));
        write_png_file(folder / (dock ? L"editor_bottom_dock.png" : L"editor_top_unified.png"), shot);
        // The window really drew its chrome: more than the image and one flat colour.
        EXPECT_GT(colours_in(shot, 0, 0, int(shot.width), 40).size(), 3u);
        one.program.kill();
    }
}

// The real OCR on a rendered line of text.
TEST(EditorRealOcr, ARenderedLineReadsAsOneLineOfText) {
    Rgba picture(520, 120, RGB(255, 255, 255));
    {
        const BITMAPINFO info = top_down_dib_info(520, 120);
        void* bits = nullptr;
        const HDC dc = CreateCompatibleDC(nullptr);
        const HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        const HGDIOBJ old_bitmap = SelectObject(dc, dib);
        RECT all{0, 0, 520, 120};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        const HFONT font = CreateFontW(-44, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                       DEFAULT_PITCH | FF_DONTCARE, L"Liberation Sans");
        const HGDIOBJ old_font = SelectObject(dc, font);
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, TRANSPARENT);
        TextOutW(dc, 30, 30, L"Hello world", 11);
        GdiFlush();
        const auto* px = static_cast<const std::uint8_t*>(bits);
        for (std::uint32_t y = 0; y < 120; ++y)
            for (std::uint32_t x = 0; x < 520; ++x) {
                const std::uint8_t* p = px + (std::size_t(y) * 520 + x) * 4;
                picture.set(x, y, RGB(p[2], p[1], p[0]));
            }
        SelectObject(dc, old_font);
        DeleteObject(font);
        SelectObject(dc, old_bitmap);
        DeleteObject(dib);
        DeleteDC(dc);
    }
    EditorSession session;
    EditorOptions options;
    options.real_ocr = true;
    ASSERT_NO_FATAL_FAILURE(session.open(picture, options));
    std::optional<std::wstring> status;
    ASSERT_TRUE(wait_until([&] {
        status = session.text_status();
        return status && !status->empty() && *status != L"Reading text\u2026";
    }, 60000ms)) << "the text was never read";
    EXPECT_EQ(status, L"1 line of text");
    // All of it selected and copied is that line.
    EditorSession::keys({VK_CONTROL, 'A'});
    EXPECT_TRUE(wait_until([&] { return session.text_status().value_or(L"").ends_with(L" characters selected"); },
                           3000ms));
    empty_clipboard();
    EditorSession::keys({VK_CONTROL, 'C'});
    std::optional<std::wstring> text;
    ASSERT_TRUE(wait_until([&] { return bool(text = clipboard_text()); }, 3000ms))
        << narrow(session.text_status().value_or(L"(no editor)"));
    EXPECT_EQ(text->find(L'\n'), std::wstring::npos) << narrow(*text);
    std::wstring lower;
    for (wchar_t c : *text) lower += wchar_t(std::towlower(c));
    EXPECT_NE(lower.find(L"hello"), std::wstring::npos) << narrow(*text);
}

}  // namespace
}  // namespace zorvek::e2e
