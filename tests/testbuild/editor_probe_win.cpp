// Lets end-to-end tests read the open editor's state: the test build makes a
// hidden top-level window of class "ZorvekTestEditorProbe" on the main thread
// (found like the program's other windows; Wine does not always list another
// process's message-only windows), and WM_GETTEXT sent to it answers
// "<status>\t<zoom>\t<pan x>\t<pan y>": what the status strip says about the
// recognised text ("Reading text…", "1 line of text", ...) and the view. It
// answers an empty text while no editor is open, and only reads the editor's
// state, on the thread that owns it.
#include <windows.h>

#include <string>

#include "editor/editor_window_win.hpp"
#include "editor/render/chrome_paint.hpp"
#include "base/gfx.hpp"
#include "hidden_window_win.hpp"

namespace zorvek {
namespace {

std::wstring probe_text() {
    const EditorState* state = open_editor_state();
    if (!state) return {};
    const std::u16string text = utf8_to_utf16_lossy(ocr_status(state->text_layer).text);
    return std::wstring(text.begin(), text.end()) + L"\t" + std::to_wstring(state->zoom) + L"\t" +
           std::to_wstring(state->pan_x) + L"\t" + std::to_wstring(state->pan_y);
}

LRESULT CALLBACK probe_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_GETTEXTLENGTH: return LRESULT(probe_text().size());
        case WM_GETTEXT: {
            if (wparam == 0 || lparam == 0) return 0;
            const std::wstring text = probe_text();
            const std::size_t n = text.size() < wparam - 1 ? text.size() : wparam - 1;
            auto* out = reinterpret_cast<wchar_t*>(lparam);
            text.copy(out, n);
            out[n] = L'\0';
            return LRESULT(n);
        }
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Made during static initialisation, which runs on the main thread, so it
// exists before the first editor can open.
const HWND probe = make_hidden_test_window(L"ZorvekTestEditorProbe", probe_proc);

}  // namespace
}  // namespace zorvek
