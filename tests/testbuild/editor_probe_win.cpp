// Editor probe for zorvek_test.exe: a message-only window of class
// "ZorvekTestEditorProbe" whose text (WM_GETTEXT) describes the open editor as
// "<text status>\t<zoom>\t<pan x>\t<pan y>", so end-to-end tests can map image
// points to the screen at any zoom and wait for the recognised text. Without
// an open editor its text is empty.
#include <windows.h>

#include <cstdio>
#include <string>

#include "editor/editor_window_win.hpp"
#include "editor/render/chrome_paint.hpp"
#include "text.hpp"

namespace zorvek {
namespace {

std::wstring probe_text() {
    const EditorState* state = open_editor_state();
    if (!state) return {};
    const std::u16string status = utf8_to_utf16(ocr_status(state->text_layer).text).value_or(u"");
    wchar_t view[96];
    swprintf(view, 96, L"\t%.6f\t%.3f\t%.3f", double(state->zoom), double(state->pan_x), double(state->pan_y));
    return std::wstring(status.begin(), status.end()) + view;
}

LRESULT CALLBACK probe_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_GETTEXTLENGTH: return LRESULT(probe_text().size());
        case WM_GETTEXT: {
            const std::wstring text = probe_text();
            auto* out = reinterpret_cast<wchar_t*>(lparam);
            if (!out || wparam == 0) return 0;
            const std::size_t n = std::min<std::size_t>(text.size(), wparam - 1);
            text.copy(out, n);
            out[n] = 0;
            return LRESULT(n);
        }
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Made on the main thread before the program starts, so the main loop serves it.
const HWND probe = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = probe_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZorvekTestEditorProbe";
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}();

}  // namespace
}  // namespace zorvek
