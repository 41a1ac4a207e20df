// The search results window: a thin window around SearchResultsState, and
// its painting with plain GDI.
#include <windows.h>
#include <windowsx.h>

#include <cmath>
#include <memory>

#include "shell/app_win.hpp"
#include "base/dib_win.hpp"
#include "base/gfx.hpp"
#include "base/handles_win.hpp"
#include "base/imagefile_win.hpp"
#include "library/search_dialog_win.hpp"
#include "base/text.hpp"

namespace zorvek {

namespace {

// Shows keyword search hits in a topmost popup and blocks the caller until the window is gone. The
// window owns one SearchResultsState from its creation to its destruction. Mouse and key messages
// go to the results_* functions, which change that state and return a ResultsAction; apply then
// opens a file, requests a repaint or closes the window. Painting only reads the state and
// computes the layout afresh from the client size, the same size the mouse functions are given, so
// drawing and hit testing must keep using equal dimensions.
constexpr int RESULTS_WIDTH = 780, RESULTS_HEIGHT = 600;

// Colours, as COLORREF.
constexpr COLORREF SURFACE = 0x1F1D1D, SHADOW = 0x060606, PANEL = 0x262323, BORDER = 0x474443;
constexpr COLORREF TEXT = 0xF5F5F5, TEXT2 = 0x9E9E9E, TEXT3 = 0x606060;
// COLORREF holds blue in the high byte and red in the low one, the reverse of the usual RRGGBB.
// ACCENT 0xFF840A is therefore red 0x0A, green 0x84, blue 0xFF: a bright blue, not an orange.
constexpr COLORREF ACCENT = 0xFF840A, ACCENT_TINT = 0x2F1F10, CONTROL = 0x2D2A2A, CONTROL_HOVER = 0x353131;
constexpr COLORREF HOVER_BORDER = 0x666666, DISABLED_FILL = 0x222222, DISABLED_BORDER = 0x333333;
// With red in the low byte, OPEN_BUTTON is red 0xE8, green 0xB8, blue 0: an amber that turns to
// the blue ACCENT on hover.
constexpr COLORREF WELL = 0x100F0F, OPEN_BUTTON = 0x00B8E8;

// DT_VCENTER has an effect only together with DT_SINGLELINE, so the two go together here, and the
// wrapping formats below start at the top of their rectangle instead.
constexpr UINT FMT_LEFT = DT_VCENTER | DT_SINGLELINE;                                      // 0x24
constexpr UINT FMT_CENTER = DT_CENTER | DT_VCENTER | DT_SINGLELINE;                        // 0x25
// DT_NOPREFIX makes DrawTextW print an ampersand as it is; without it, "&" is dropped and the next
// character underlined, which would garble file names and paths.
constexpr UINT FMT_WRAP = DT_WORDBREAK | DT_NOPREFIX;                                      // 0x810
constexpr UINT FMT_WRAP_CENTER = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;                   // 0x811
constexpr UINT FMT_WRAP_ELLIPSIS = DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS;           // 0x8810
constexpr UINT FMT_LINE_ELLIPSIS = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;  // 0x8824
constexpr UINT FMT_CENTER_ELLIPSIS = FMT_LINE_ELLIPSIS | DT_CENTER;                        // 0x8825

RECT win_rect(const IRect& r) { return {r.left, r.top, r.right, r.bottom}; }
IRect moved_down(IRect r, int32_t dy) { return {r.left, r.top + dy, r.right, r.bottom + dy}; }

// The corner argument is the full width and height of the corner ellipse, so 18 gives a radius of
// 9 pixels.
void draw_results_round_rect(HDC dc, const IRect& r, COLORREF fill, COLORREF border, int corner) {
    UniqueGdi<HBRUSH> brush(CreateSolidBrush(fill));
    UniqueGdi<HPEN> pen(CreatePen(PS_SOLID, 1, border));
    // The selections are declared after the brush and pen and so are destroyed before them; a GDI
    // object must not be deleted while it is still selected into a device context.
    SelectedObject b(dc, brush.get());
    SelectedObject p(dc, pen.get());
    RoundRect(dc, r.left, r.top, r.right, r.bottom, corner, corner);
}

// Creates and frees a font on each call, so callers need no shared font state. A positive height
// asks for the height of the character cell, not of the glyphs alone.
void draw_results_text(HDC dc, std::string_view text, const IRect& r, int height, int weight, COLORREF color,
                       UINT format) {
    UniqueGdi<HFONT> font(CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH,
                                      L"Segoe UI"));
    SelectedObject f(dc, font.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    const std::u16string w = utf8_to_utf16_lossy(text);
    // DrawTextW wants a mutable RECT, so it gets a local copy. The length passed below counts
    // UTF-16 units, not characters or UTF-8 bytes.
    RECT rect = win_rect(r);
    DrawTextW(dc, reinterpret_cast<const wchar_t*>(w.c_str()), int(w.size()), &rect, format);
}

// The shadow is the same shape 4 pixels lower and has to be drawn first: the panel then covers all
// of it but a thin edge at the bottom.
void draw_panel(HDC dc, const IRect& r) {
    draw_results_round_rect(dc, moved_down(r, 4), SHADOW, SHADOW, 18);
    draw_results_round_rect(dc, r, PANEL, BORDER, 18);
}

void draw_header(HDC dc, const SearchResultsState& s, const IRect& panel) {
    const int32_t l = panel.left, t = panel.top, r = panel.right;
    draw_results_text(dc, "Zorvek Keyword Search", {l + 22, t + 18, r - 22, t + 52}, 24, 700, TEXT, FMT_LEFT);
    draw_results_text(dc,
                      "Browse OCR matches, page through previews, and open any result in your default image viewer.",
                      {l + 22, t + 52, r - 22, t + 76}, 13, 400, TEXT2, FMT_WRAP);
    int32_t x = l + 22;
    for (const ResultsChip& chip : results_chips(s)) {
        const IRect box{x, t + 82, x + results_chip_width(chip.text), t + 110};
        // These defaults stay in force for Count chips; the two tests below replace them for the
        // other styles.
        COLORREF fill = CONTROL, border = BORDER, color = TEXT2;
        if (chip.style == ResultsChip::Style::Query) fill = ACCENT, border = ACCENT, color = SURFACE;
        if (chip.style == ResultsChip::Style::Matches) fill = ACCENT_TINT, border = ACCENT, color = TEXT;
        draw_results_round_rect(dc, box, fill, border, 14);
        draw_results_text(dc, chip.text, box, 12, 600, color, FMT_CENTER_ELLIPSIS);
        // Each chip starts 10 pixels after the previous one. A first chip of 5 characters is 7 * 5
        // + 24 = 59 wide, so it spans l + 22 to l + 81 and the next begins at l + 91.
        x = box.right + 10;
    }
}

// The enabled flag wins over hovered: a disabled button looks the same with the mouse over it.
void draw_pager_button(HDC dc, const IRect& r, const char* glyph, bool enabled, bool hovered) {
    draw_results_round_rect(dc, r, enabled ? (hovered ? CONTROL_HOVER : CONTROL) : DISABLED_FILL,
                            enabled ? BORDER : DISABLED_BORDER, 14);
    draw_results_text(dc, glyph, r, 13, 600, enabled ? TEXT : TEXT3, FMT_CENTER);
}

void draw_card(HDC dc, const SearchResultsState& s, const ResultCard& c) {
    // There is no bounds check here, so the card must come from a layout made with the current
    // item count.
    const ResultItem& item = s.items[c.index];
    // Comparing an empty optional with a number gives false, so no card is highlighted while
    // nothing is selected.
    const bool selected = s.selected == c.index;
    const bool hovered = s.hover_kind == ResultsHit::Card && s.hover_index == c.index;
    draw_results_round_rect(dc, moved_down(c.card, 4), SHADOW, SHADOW, 18);
    if (selected) draw_results_round_rect(dc, c.card, ACCENT_TINT, ACCENT, 18);
    else if (hovered) draw_results_round_rect(dc, c.card, CONTROL_HOVER, HOVER_BORDER, 18);
    else draw_results_round_rect(dc, c.card, CONTROL, BORDER, 18);
    const IRect& box = c.preview_box;
    draw_results_round_rect(dc, box, WELL, selected ? ACCENT : BORDER, 16);

    // Leaves a margin of 8 pixels on each side of the picture. A box of 16 pixels or less leaves
    // no room and falls through to the text placeholder.
    const int32_t inner_w = box.width() - 16, inner_h = box.height() - 16;
    if (item.preview && item.preview->width > 0 && item.preview->height > 0 && inner_w > 0 && inner_h > 0) {
        const ResultPreview& p = *item.preview;
        // The smaller ratio makes the picture fit both ways and keeps its proportions. For
        // instance, a 320 x 180 preview in a 160 x 120 area gives min(0.5, 0.67) = 0.5, so 160 x
        // 90, centred with 15 pixels above and below.
        const float scale = std::min(float(inner_w) / float(p.width), float(inner_h) / float(p.height));
        // A very flat or narrow preview can round to 0, such as 1 pixel at scale 0.4; the lower
        // bound keeps it visible.
        const int32_t w = std::max<int32_t>(1, int32_t(std::round(float(p.width) * scale)));
        const int32_t h = std::max<int32_t>(1, int32_t(std::round(float(p.height) * scale)));
        const int32_t left = box.left + 8 + (inner_w - w) / 2, top = box.top + 8 + (inner_h - h) / 2;
        const BITMAPINFO info = top_down_dib_info(LONG(p.width), LONG(p.height));
        // HALFTONE averages source pixels when shrinking, where the default mode would drop or
        // combine rows and columns. StretchDIBits reads as many pixels as the header announces, so
        // the vector must really hold width * height * 4 bytes.
        SetStretchBltMode(dc, HALFTONE);
        StretchDIBits(dc, left, top, w, h, 0, 0, int(p.width), int(p.height), p.pixels.data(), &info, DIB_RGB_COLORS,
                      SRCCOPY);
    } else {
        draw_results_text(dc, result_extension_label(item.hit.file_name), {box.left, box.top + 36, box.right, box.top + 72},
                          24, 700, ACCENT, FMT_CENTER);
        draw_results_text(dc, "Preview unavailable", {box.left + 12, box.top + 86, box.right - 12, box.bottom - 12}, 11,
                          400, TEXT3, FMT_WRAP_CENTER);
    }
    // A time that cannot be converted shows as "Unknown time" rather than leaving the line blank.
    draw_results_text(dc, result_date_text(local_time_of_unix_ms(item.hit.modified_unix_ms)), c.date_line, 14, 600,
                      TEXT, FMT_LEFT);
    draw_results_text(dc, item.hit.file_name, c.name_area, 11, 400, selected ? TEXT : TEXT2, FMT_WRAP_ELLIPSIS);
}

void draw_selection_info(HDC dc, const SearchResultsState& s, const IRect& box) {
    draw_results_round_rect(dc, box, CONTROL, BORDER, 14);
    const int32_t l = box.left, t = box.top, r = box.right, b = box.bottom;
    draw_results_text(dc, "Selected Result", {l + 16, t + 10, r - 16, t + 30}, 12, 400, TEXT3, FMT_LEFT);
    // Tests the range as well as the presence of a selection, so an index beyond the list shows
    // the "No result" text instead of reading past the items.
    if (s.selected && *s.selected < s.items.size()) {
        const SearchHit& hit = s.items[*s.selected].hit;
        draw_results_text(dc, hit.file_name, {l + 16, t + 30, r - 16, t + 54}, 15, 600, TEXT, FMT_LINE_ELLIPSIS);
        draw_results_text(dc, shorten_result_path(hit.image_path), {l + 16, t + 52, r - 16, t + 74}, 11, 400, TEXT2,
                          FMT_LINE_ELLIPSIS);
        draw_results_text(dc, "Click a preview or press Enter to open it in your default viewer.",
                          {l + 16, t + 72, r - 16, b - 8}, 11, 400, TEXT3, FMT_WRAP);
    } else {
        draw_results_text(dc, "No result selected yet.", {l + 16, t + 28, r - 16, b - 12}, 13, 400, TEXT2, FMT_LEFT);
    }
}

// Paints back to front: surface, panels, then their contents. BeginPaint also marks the window as
// up to date; without it and the matching EndPaint, Windows would keep sending WM_PAINT.
void paint_search_results(HWND window, const SearchResultsState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client{};
    GetClientRect(window, &client);
    // The client rectangle starts at 0,0, so its right and bottom serve directly as width and
    // height.
    const uint64_t n = s.items.size();
    const SearchResultsLayout l = layout_search_results(n, s.page, client.right, client.bottom);
    {
        UniqueGdi<HBRUSH> surface(CreateSolidBrush(SURFACE));
        FillRect(dc, &client, surface.get());
    }
    draw_panel(dc, l.header_panel);
    draw_panel(dc, l.results_panel);
    draw_panel(dc, l.selection_panel);
    draw_header(dc, s, l.header_panel);
    draw_results_text(dc, results_status_text(s), l.status_line, 12, 400, TEXT2, FMT_CENTER);
    if (n > 0) {
        if (l.pager) {
            draw_pager_button(dc, l.prev_button, "<", s.page > 0, s.hover_kind == ResultsHit::PrevPage);
            // (n - 1) / RESULTS_PER_PAGE is the index of the last page: 7 results give 6 / 3 = 2,
            // so the button is enabled on pages 0 and 1 and disabled on 2. The enclosing n > 0
            // test matters, as n - 1 would wrap around for an unsigned 0.
            draw_pager_button(dc, l.next_button, ">", (n - 1) / RESULTS_PER_PAGE >= s.page + 1,
                              s.hover_kind == ResultsHit::NextPage);
        }
        for (const ResultCard& c : l.cards) draw_card(dc, s, c);
    } else {
        const IRect& e = l.empty_box;
        draw_results_round_rect(dc, e, CONTROL, BORDER, 16);
        draw_results_text(dc, results_empty_title(s), {e.left + 24, e.top + 58, e.right - 24, e.top + 92}, 22, 700,
                          TEXT, FMT_CENTER);
        draw_results_text(dc, results_empty_body(s), {e.left + 48, e.top + 108, e.right - 48, e.bottom - 42}, 13, 400,
                          TEXT2, FMT_WRAP_CENTER);
    }
    draw_selection_info(dc, s, l.info_box);
    if (s.selected) {
        draw_results_round_rect(dc, l.open_button, s.hover_kind == ResultsHit::OpenSelected ? ACCENT : OPEN_BUTTON,
                                ACCENT, 14);
        draw_results_text(dc, "Open Selected", l.open_button, 13, 600, SURFACE, FMT_CENTER);
    } else {
        draw_results_round_rect(dc, l.open_button, DISABLED_FILL, DISABLED_BORDER, 14);
        draw_results_text(dc, "Open Selected", l.open_button, 13, 600, TEXT3, FMT_CENTER);
    }
    draw_results_round_rect(dc, l.close_button, s.hover_kind == ResultsHit::Close ? CONTROL_HOVER : CONTROL, BORDER,
                            14);
    draw_results_text(dc, "Close", l.close_button, 13, 600, TEXT, FMT_CENTER);
    EndPaint(window, &ps);
}

// An index outside the list is ignored. A failure to open is reported in a warning box and leaves
// the results window open.
void open_result(const SearchResultsState& s, uint64_t index) {
    if (index >= s.items.size()) return;
    if (auto failure = open_in_default_viewer(s.items[index].hit.image_path))
        show_search_message(*failure, SearchMessageStyle::Warning);
}

// Carries the state into WM_NCCREATE, where the window takes it over.
struct ResultsCreation {
    // Still owns the state if CreateWindowExW fails before WM_NCCREATE arrives, so it is freed in
    // that case too; afterwards the pointer is null and the window is the owner.
    std::unique_ptr<SearchResultsState> state;
};

// Carries out what the state decided.
void apply(HWND window, const SearchResultsState& state, const ResultsAction& act) {
    // The order matters: DestroyWindow must come last, because WM_NCDESTROY is handled before it
    // returns and deletes the object that state refers to.
    if (act.open) open_result(state, *act.open);
    if (act.repaint || act.open) InvalidateRect(window, nullptr, FALSE);
    if (act.close) DestroyWindow(window);
}

// Keys without a mapping give nullopt, and the window procedure then leaves them to
// DefWindowProcW.
std::optional<ResultsKey> results_key_of(WPARAM vk) {
    switch (vk) {
        case VK_RETURN: return ResultsKey::Enter;
        case VK_ESCAPE: return ResultsKey::Escape;
        case VK_LEFT: return ResultsKey::Left;
        case VK_RIGHT: return ResultsKey::Right;
    }
    return std::nullopt;
}

LRESULT CALLBACK search_results_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* creation = static_cast<ResultsCreation*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        // Ownership passes to the window here; the matching delete is under WM_NCDESTROY.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->state.release()));
        // DefWindowProcW stores the window's title.
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // Null for messages that come before WM_NCCREATE or after WM_NCDESTROY, hence the tests in the
    // cases below.
    auto* state = reinterpret_cast<SearchResultsState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    RECT client{};
    // These are meaningful only for the mouse messages. The macros keep the sign, which LOWORD and
    // HIWORD would lose for negative coordinates.
    const int32_t x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
    switch (message) {
        case WM_NCDESTROY:
            // Clears the slot before the delete so that a later message finds null and not a
            // dangling pointer.
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            delete state;
            break;
        case WM_ERASEBKGND:
            // Claims the background is erased: painting fills the whole client area itself, and a
            // separate erase would only add flicker.
            return 1;
        case WM_PAINT:
            // Without a state there is nothing to draw, but the area must still be validated or
            // WM_PAINT would be sent again and again.
            if (state) paint_search_results(window, *state);
            else ValidateRect(window, nullptr);
            return 0;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_KEYDOWN: {
            const std::optional<ResultsKey> key = results_key_of(wparam);
            if (!state || !key) break;
            apply(window, *state, results_key(*state, *key, load_result_preview));
            return 0;
        }
        case WM_MOUSEMOVE: {
            if (!state) return 0;
            GetClientRect(window, &client);
            const ResultsAction act = results_mouse_move(*state, client.right, client.bottom, x, y);
            // A TME_LEAVE request is used up once WM_MOUSELEAVE is delivered, so it has to be
            // renewed; the state decides when.
            if (act.track_leave) {
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
                TrackMouseEvent(&track);
            }
            SetCursor(LoadCursorW(nullptr, act.hand_cursor ? IDC_HAND : IDC_ARROW));
            apply(window, *state, act);
            return 0;
        }
        case WM_MOUSELEAVE:
            if (!state) return 0;
            apply(window, *state, results_mouse_leave(*state));
            SetCursor(LoadCursorW(nullptr, IDC_ARROW));
            return 0;
        case WM_LBUTTONUP:
            if (!state) return 0;
            GetClientRect(window, &client);
            // The click is judged where the button is released. results_click changes the state
            // before apply runs, and apply sees those changes because it takes the state by
            // reference.
            apply(window, *state, results_click(*state, client.right, client.bottom, x, y, load_result_preview));
            return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

// Returns nullopt once the window has run, or the failure text when it could not be opened. It
// must be called on a thread that may pump messages, since it runs its own message loop.
std::optional<std::string> run_search_results_window(SearchResultsState state) {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    if (!module) return "Failed to load module handle: " + hresult_text(HRESULT_FROM_WIN32(GetLastError()));
    // Loads the current page's previews before the window exists, so the first paint already has
    // them; painting itself loads nothing.
    load_result_previews(state, load_result_preview);

    register_search_window_class(SEARCH_RESULTS_CLASS, search_results_wnd_proc, module);

    ResultsCreation creation{std::make_unique<SearchResultsState>(std::move(state))};
    // Centres on the primary screen: at 1920 x 1080 this gives x = 570 and y = 240.
    const int x = (GetSystemMetrics(SM_CXSCREEN) - RESULTS_WIDTH) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - RESULTS_HEIGHT) / 2;
    // The local creation object may be passed by address because WM_NCCREATE is handled inside
    // this call. The given size includes the border, so the client area is slightly smaller than
    // RESULTS_WIDTH x RESULTS_HEIGHT.
    const HWND window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, SEARCH_RESULTS_CLASS,
                                        L"Zorvek - Search Results", WS_POPUP | WS_VISIBLE | WS_BORDER, x, y,
                                        RESULTS_WIDTH, RESULTS_HEIGHT, nullptr, nullptr, module, &creation);
    if (!window) {
        // Reads the error first, since UnregisterClassW may overwrite the thread's last error
        // code.
        const std::string reason = hresult_text(HRESULT_FROM_WIN32(GetLastError()));
        UnregisterClassW(SEARCH_RESULTS_CLASS, module);
        return "Failed to open the search results window: " + reason;
    }
    SetForegroundWindow(window);
    SetFocus(window);
    // Destroying the window posts no quit message; the loop ends because IsWindow turns false
    // after the message that destroyed it.
    while (IsWindow(window)) {
        MSG msg;
        // The null window filter fetches messages for all windows of this thread, so the others
        // keep being served meanwhile.
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            // A result of 0 means WM_QUIT, which was meant for the whole thread: it is posted
            // again with its exit code so that the outer loop ends too. On -1, an error, the loop
            // just stops.
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        dispatch_modal_message(msg);
    }
    UnregisterClassW(SEARCH_RESULTS_CLASS, module);
    return std::nullopt;
}

}  // namespace zorvek
