// A minimal editor window: it shows the image it was opened on and, when
// closed, hands its settings back like the full editor does.
#include "editor_win.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "app_win.hpp"
#include "dib_win.hpp"
#include "handles_win.hpp"

namespace zorvek {

namespace {

struct EditorWindow {
    std::unique_ptr<Bitmap> image;
    EditorSettings settings;
};

LRESULT CALLBACK editor_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Null until WM_NCCREATE has stored the pointer, and again once WM_DESTROY has cleared it, so
    // the handlers check it before use.
    auto* editor = reinterpret_cast<EditorWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_NCCREATE:
            // CreateWindowExW passes open_editor's pointer through lpCreateParams. The break lets
            // DefWindowProcW finish WM_NCCREATE; returning 0 here would cancel the window's
            // creation.
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
            break;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint and EndPaint run even without an image: they validate the update region,
            // and without them WM_PAINT would keep coming.
            HDC dc = BeginPaint(window, &ps);
            if (editor && editor->image && editor->image->width && editor->image->height) {
                const BITMAPINFO info = top_down_dib_info(LONG(editor->image->width), LONG(editor->image->height));
                SetDIBitsToDevice(dc, 0, 0, editor->image->width, editor->image->height, 0, 0, 0,
                                  editor->image->height, editor->image->pixels.data(), &info, DIB_RGB_COLORS);
            }
            EndPaint(window, &ps);
            return 0;
        }
        case WM_DESTROY:
            if (editor) {
                // The settings go into the slot before WM_EDITOR_CLOSED is posted, so that the
                // main loop finds them there when it handles the message.
                put_pending_editor_settings(std::move(editor->settings));
                delete editor;
                // WM_NCDESTROY still arrives after this; the cleared slot keeps it from reading
                // the deleted state.
                SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            }
            post_main_message(WM_EDITOR_CLOSED);
            return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

HWND open_editor(Bitmap* bitmap, const Config& config) {
    auto editor = std::make_unique<EditorWindow>();
    // The bitmap is owned from here on, so the caller must not free it even when null comes back.
    editor->image.reset(bitmap);
    editor->settings = {config.editor_color, config.editor_width, config.editor_font_size,
                        config.editor_font, config.editor_bold, config.recent_colors};
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = editor_wnd_proc;
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"ZorvekEditor";
    // The result is ignored: from the second editor on, the class exists already and registration
    // fails, but CreateWindowExW still finds it.
    RegisterClassW(&wc);

    POINT cursor{};
    GetCursorPos(&cursor);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &mi);
    const std::wstring title = L"Zorvek Editor (" + std::to_wstring(editor->image ? editor->image->width : 0) +
                               L" x " + std::to_wstring(editor->image ? editor->image->height : 0) + L")";
    HWND window = CreateWindowExW(0, L"ZorvekEditor", title.c_str(), WS_OVERLAPPEDWINDOW,
                                  mi.rcWork.left + 40, mi.rcWork.top + 40, 800, 600, nullptr, nullptr, module,
                                  editor.get());
    if (!window) return nullptr;
    editor.release();  // the window owns it now
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    return window;
}

HICON app_icon_for_size(int size) {
    static std::mutex lock;
    static std::vector<std::pair<int, HICON>> icons;  // never destroyed
    // The lock covers the search and the load together, so two threads asking for a new size
    // cannot both load it.
    std::lock_guard guard(lock);
    for (auto& [s, icon] : icons)
        if (s == size) return icon;
    HMODULE module = GetModuleHandleW(nullptr);
    if (!module) return nullptr;
    auto icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    // A failed load is not stored, so the next call for that size tries again.
    if (icon) icons.emplace_back(size, icon);
    return icon;
}

}  // namespace zorvek
