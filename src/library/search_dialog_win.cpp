// The search dialog and the run of the keyword search on the main thread.
#include "library/search_dialog_win.hpp"

#include <shellapi.h>

#include "shell/app_win.hpp"
#include "base/gfx.hpp"
#include "base/handles_win.hpp"
#include "base/imagefile_win.hpp"
#include "ocr_service.hpp"
#include "library/search_win.hpp"
#include "base/text.hpp"

namespace zorvek {

namespace {

constexpr int DIALOG_WIDTH = 430, DIALOG_HEIGHT = 190;
constexpr COLORREF DIALOG_BACKGROUND = 0x262323;
constexpr COLORREF DIALOG_HEADING = 0xFF840A;
constexpr COLORREF DIALOG_BODY = 0xCCCCCC;

// Main thread only: the query field of the open dialog.
HWND search_edit_hwnd = nullptr;

std::wstring wide(std::string_view utf8) {
    const std::u16string text = utf8_to_utf16_lossy(utf8);
    return std::wstring(text.begin(), text.end());
}

void draw_search_dialog_text(HDC dc, const std::string& text, RECT rect, bool bold, UINT format) {
    UniqueGdi<HFONT> font(CreateFontW(bold ? 18 : 12, 0, 0, 0, bold ? 700 : 400, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH,
                                      L"Segoe UI"));
    SelectedObject selected(dc, font.get());
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, DIALOG_BACKGROUND);
    SetTextColor(dc, bold ? DIALOG_HEADING : DIALOG_BODY);
    const std::wstring w = wide(text);
    DrawTextW(dc, w.c_str(), int(w.size()), &rect, format);
}

void paint_search_dialog(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client{};
    GetClientRect(window, &client);
    {
        UniqueGdi<HBRUSH> background(CreateSolidBrush(DIALOG_BACKGROUND));
        FillRect(dc, &client, background.get());
    }
    draw_search_dialog_text(dc, "Search saved screenshots by keyword", {0, 14, client.right, 40}, true,
                            DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    draw_search_dialog_text(dc,
                            "Searches cached OCR text from your saved screenshots. New and changed images are "
                            "indexed automatically in the background.",
                            {24, 44, client.right - 24, 78}, false, DT_WORDBREAK | DT_NOPREFIX);
    EndPaint(window, &ps);
}

void submit_search(HWND dialog) {
    if (!search_edit_hwnd) {
        PostMessageW(dialog, WM_SEARCH_CANCEL, 0, 0);
        return;
    }
    const int length = GetWindowTextLengthW(search_edit_hwnd);
    std::wstring buffer(std::size_t(std::max(length, 0)) + 1, L'\0');
    const int copied = GetWindowTextW(search_edit_hwnd, buffer.data(), int(buffer.size()));
    buffer.resize(std::size_t(std::max(copied, 0)));
    std::string query = trim_search_query(std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), buffer.size()));
    if (query.empty()) {
        show_search_message(EMPTY_QUERY_WARNING, SearchMessageStyle::Warning);
        SetFocus(search_edit_hwnd);
        return;
    }
    put_search_query(std::move(query));
    PostMessageW(dialog, WM_SEARCH_SUBMIT, 0, 0);
}

LRESULT CALLBACK search_dialog_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PAINT:
            paint_search_dialog(window);
            return 0;
        case WM_CLOSE:
            PostMessageW(window, WM_SEARCH_CANCEL, 0, 0);
            return 0;
        case WM_KEYDOWN:
            if (wparam != VK_ESCAPE) break;
            PostMessageW(window, WM_SEARCH_CANCEL, 0, 0);
            return 0;
        case WM_COMMAND:
            if (HIWORD(wparam) != 0) return 0;
            if (LOWORD(wparam) == SEARCH_CANCEL_ID) PostMessageW(window, WM_SEARCH_CANCEL, 0, 0);
            if (LOWORD(wparam) == SEARCH_BUTTON_ID) submit_search(window);
            return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Shows the dialog until it is submitted or cancelled; the query, or none.
std::optional<std::string> run_search_dialog() {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    register_search_window_class(SEARCH_DIALOG_CLASS, search_dialog_wnd_proc, module);

    const int x = (GetSystemMetrics(SM_CXSCREEN) - DIALOG_WIDTH) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - DIALOG_HEIGHT) / 2;
    const HWND dialog = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, SEARCH_DIALOG_CLASS,
                                        L"Zorvek - Search Screenshots", WS_POPUP | WS_VISIBLE | WS_BORDER, x, y,
                                        DIALOG_WIDTH, DIALOG_HEIGHT, nullptr, nullptr, module, nullptr);
    const DWORD dialog_error = GetLastError();
    HWND edit = dialog ? CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                         WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 24, 88, 382, 28, dialog,
                                         reinterpret_cast<HMENU>(INT_PTR{SEARCH_EDIT_ID}), module, nullptr)
                       : nullptr;
    if (!edit) {
        // Without a field nothing can be typed: tell the user rather than show a dead window.
        const DWORD error = dialog ? GetLastError() : dialog_error;
        if (dialog) DestroyWindow(dialog);
        UnregisterClassW(SEARCH_DIALOG_CLASS, module);
        show_search_message("The search dialog could not open: " + hresult_text(HRESULT_FROM_WIN32(error)),
                            SearchMessageStyle::Warning);
        return std::nullopt;
    }
    search_edit_hwnd = edit;
    CreateWindowExW(0, L"BUTTON", L"Search", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 97, 132, 110, 30,
                    dialog, reinterpret_cast<HMENU>(INT_PTR{SEARCH_BUTTON_ID}), module, nullptr);
    CreateWindowExW(0, L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 223, 132, 110, 30,
                    dialog, reinterpret_cast<HMENU>(INT_PTR{SEARCH_CANCEL_ID}), module, nullptr);
    SetForegroundWindow(dialog);
    SetFocus(edit);

    std::optional<std::string> query;
    for (;;) {
        MSG msg;
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));  // the main loop must still see it
            break;
        }
        // WM_EDITOR_OCR_RESULT shares WM_SEARCH_SUBMIT's number: only the dialog's own counts.
        if (msg.hwnd == dialog && msg.message == WM_SEARCH_SUBMIT) {
            query = take_search_query();
            break;
        }
        if (msg.hwnd == dialog && msg.message == WM_SEARCH_CANCEL) break;
        dispatch_modal_message(msg);
    }
    DestroyWindow(dialog);
    search_edit_hwnd = nullptr;
    UnregisterClassW(SEARCH_DIALOG_CLASS, module);
    return query;
}

// The busy cursor and full processor speed for the search pass, which reads
// images on this thread without pumping messages and with no window of the
// program on screen: the cursor is all that shows work going on, and the
// system would otherwise run an invisible program's threads as background
// work (on efficient cores and at low clock speed, on battery).
class SearchPassScope {
public:
    SearchPassScope() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) { set_throttling(false); }
    ~SearchPassScope() {
        set_throttling(true);
        SetCursor(previous_ ? previous_ : LoadCursorW(nullptr, IDC_ARROW));  // never no cursor at all
    }
    SearchPassScope(const SearchPassScope&) = delete;
    SearchPassScope& operator=(const SearchPassScope&) = delete;

private:
    // Off: the process asks for full execution speed; on: the system decides again.
    static void set_throttling(bool system_decides) {
        PROCESS_POWER_THROTTLING_STATE state{};
        state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
        state.ControlMask = system_decides ? 0 : PROCESS_POWER_THROTTLING_EXECUTION_SPEED;
        state.StateMask = 0;
        SetProcessInformation(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state);  // older systems refuse
    }

    HCURSOR previous_;
};

std::variant<Bitmap, std::string> decode_for_search(const std::filesystem::path& path) {
    DecodedImage decoded = decode_image_file(path);
    if (!decoded.bitmap) return std::move(decoded.error);
    return std::move(*decoded.bitmap);
}

}  // namespace

void register_search_window_class(const wchar_t* name, WNDPROC procedure, HINSTANCE module) {
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = procedure;
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    RegisterClassW(&wc);  // a failure shows when the window cannot be made
}

void show_search_message(const std::string& text, SearchMessageStyle style) {
    const std::wstring body = wide(text);
    MessageBoxW(nullptr, body.c_str(), L"Zorvek Keyword Search",
                MB_TOPMOST | (style == SearchMessageStyle::Warning ? MB_ICONWARNING : MB_ICONINFORMATION));
}

std::optional<std::string> open_in_default_viewer(const std::string& image_path) {
    const std::string failure = "Failed to open " + image_path + " in your default image viewer.";
    // Only images are handed to the shell: an entry naming a program must not start it.
    const std::filesystem::path path = path_from_utf8(image_path);
    if (!has_search_image_extension(path)) return failure;
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) return failure;
    return std::nullopt;
}

std::optional<ResultPreview> load_result_preview(const std::string& image_path) {
    DecodedImage decoded = decode_image_file(path_from_utf8(image_path));
    if (!decoded.bitmap) return std::nullopt;
    const IPoint size = result_preview_size(decoded.bitmap->width, decoded.bitmap->height);
    ResultPreview preview = area_average_preview(*decoded.bitmap, uint32_t(size.x), uint32_t(size.y));
    if (preview.pixels.empty()) return std::nullopt;
    return preview;
}

void run_keyword_search(AppState& state) {
    ModalScope modal(state);  // the hotkey stays disarmed until the run ends
    take_search_query();      // a query left by an earlier dialog is never used
    const std::optional<std::string> query = run_search_dialog();
    if (!query) return;

    const std::string folder = state.config.screenshots_dir;
    const SearchRunResult run = [&] {
        SearchPassScope busy;
        return run_search_phase(*query, folder, app_search_context(), decode_for_search,
                                [](const Bitmap& bitmap) { return run_ocr(bitmap); });
    }();
    if (run.warning) {
        show_search_message(*run.warning, SearchMessageStyle::Warning);
        return;
    }
    if (run.notice) show_search_message(*run.notice, SearchMessageStyle::Warning);
    if (auto failure = run_search_results_window(make_search_results_state(*run.outcome)))
        show_search_message(search_summary_text(*failure, *run.outcome), SearchMessageStyle::Information);
}

}  // namespace zorvek
