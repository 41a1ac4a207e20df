/*
 * Runs the single editor window on Win32. open_editor_window plans the rectangle and view, creates
 * the window, stores it in g_editor and starts text recognition on a detached thread.
 * editor_wnd_proc answers the messages that must work without an editor, then passes the rest to
 * handle_open, which calls the portable modules; these act back on the window through
 * EditorWindow's host methods. Recognition replies return as posted messages checked against a
 * registry. Closing hands the settings to the pending slot, destroys the state before the window,
 * and tells the main loop.
 */
#include "editor/editor_window_win.hpp"

#include <dwmapi.h>
#include <windowsx.h>

#include <algorithm>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <variant>

#include "shell/app_win.hpp"
#include "capture/clipboard_win.hpp"
#include "editor/crop.hpp"
#include "editor/editor_core_host.hpp"
#include "editor/editor_window.hpp"
#include "editor/gestures.hpp"
#include "editor/keys.hpp"
#include "editor/mouse_points_win.hpp"
#include "editor/popover.hpp"
#include "editor/render/editor_paint_win.hpp"
#include "editor/save_copy.hpp"
#include "editor/text_edit.hpp"
#include "editor/textsel/text_layer.hpp"
#include "editor/view.hpp"
#include "editor_ocr_worker.hpp"
#include "shell/editor_win.hpp"
#include "library/search_win.hpp"
#include "base/text.hpp"

namespace zorvek {

namespace {

constexpr wchar_t EDITOR_CLASS[] = L"ZorvekEditor";
constexpr wchar_t TOOLTIP_CLASS[] = L"ZorvekTooltip";

// Main thread only, like every window.
EditorWindowHooks g_hooks;
// Called after the first WM_PAINT of each editor, once its frame is finished.
std::function<void()> g_first_paint_hook;

// Invalid UTF-8 gives an empty string. wchar_t is 16 bits on Windows, so copying unit by unit
// keeps surrogate pairs intact.
std::wstring wide(std::string_view utf8) {
    const std::u16string u16 = utf8_to_utf16(utf8).value_or(std::u16string());
    return std::wstring(u16.begin(), u16.end());
}

IRect to_irect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// GetKeyState sets the high bit of its short for a key that is down, hence the test for negative.
// It reflects the keyboard as of the message being handled, not the present instant.
Modifiers key_modifiers() {
    return {GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_MENU) < 0};
}

// The signed macros matter while the mouse is captured: a drag 5 pixels left of the client area
// must read as -5, where LOWORD would give 65531.
IPoint client_point(LPARAM lparam) { return {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}; }

PointerEvent pointer_event(LPARAM lparam) {
    return {client_point(lparam), key_modifiers(), static_cast<std::int32_t>(GetMessageTime())};
}

// ---- the tooltip window ------------------------------------------------------------

// Created on first use and kept, hidden, for later editors.
HWND g_tooltip = nullptr;
// Text and scale outlive show_tooltip because the tooltip paints later, from its own WM_PAINT;
// they must be set before the window is shown or invalidated.
std::string g_tooltip_text;
float g_tooltip_scale = 1;

LRESULT CALLBACK tooltip_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            RECT client;
            GetClientRect(window, &client);
            paint_editor_tooltip(dc, client, g_tooltip_text, g_tooltip_scale);
            EndPaint(window, &ps);
            return 0;
        }
        case WM_ERASEBKGND: return 1;
        // Mouse messages fall through to the editor underneath, so a tooltip lying under the
        // pointer does not end the hover that brought it up.
        case WM_NCHITTEST: return HTTRANSPARENT;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

HWND tooltip_window() {
    // Only a successful creation is remembered; after a failure g_tooltip stays null and the next
    // call tries again.
    if (g_tooltip) return g_tooltip;
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DROPSHADOW;
    wc.lpfnWndProc = tooltip_wnd_proc;
    wc.hInstance = module;
    wc.lpszClassName = TOOLTIP_CLASS;
    RegisterClassExW(&wc);  // a failure leaves the earlier registration
    // WS_EX_NOACTIVATE keeps the focus in the editor, whose WM_KILLFOCUS handler would hide the
    // tooltip again. The 10 x 10 size is provisional: show_tooltip sets the real place and size
    // each time.
    g_tooltip = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST,
                                TOOLTIP_CLASS, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, module, nullptr);
    if (g_tooltip) {
        const BOOL dark = TRUE;
        DwmSetWindowAttribute(g_tooltip, 20, &dark, sizeof(dark));
        const DWORD corner = 3;
        DwmSetWindowAttribute(g_tooltip, 33, &corner, sizeof(corner));
    }
    return g_tooltip;
}

void hide_tooltip_window() {
    if (g_tooltip) ShowWindow(g_tooltip, SW_HIDE);
}

// The work area of the monitor nearest to the point, so a point between monitors still gets one.
// If the query fails, the primary screen's full size stands in.
IRect work_area_near(POINT p) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), &info)) return to_irect(info.rcWork);
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// ---- the OCR worker ------------------------------------------------------------------

void release_recorded_reply(const void* reply) {
    free_editor_ocr_reply(static_cast<EditorOcrReply*>(const_cast<void*>(reply)));
}

// Posts the reply to the editor window, recording it first: the window
// trusts a reply message's pointer only when it finds it recorded. Once
// recorded, the registry owns it (and frees it if the window closes first).
class RecordedReplyPoster final : public OcrReplyPoster {
public:
    explicit RecordedReplyPoster(HWND editor) : editor_(editor) {}
    // True means the reply is no longer the caller's, false that the registry does not hold it.
    // Recording has to come before posting: the window's thread may handle the message before
    // PostMessageW even returns, and would ignore an unrecorded pointer.
    bool post(EditorOcrReply* reply) override {
        const auto target = reinterpret_cast<std::uintptr_t>(editor_);
        if (!ocr_reply_registry().record(reply, reply->request_id, target, release_recorded_reply)) return false;
        if (PostMessageW(editor_, WM_EDITOR_OCR_RESULT, 0, reinterpret_cast<LPARAM>(reply))) return true;
        // Not taken back: the window closed in between and its replies were freed.
        return !ocr_reply_registry().forget(reply);
    }

private:
    HWND editor_;
};

// Starts the worker and returns at once; the answer comes only as a WM_EDITOR_OCR_RESULT message.
// False means no thread was started.
bool start_ocr_thread(std::shared_ptr<const Bitmap> image, std::uint64_t request_id, HWND editor) {
    if (g_hooks.start_ocr_thread) return g_hooks.start_ocr_thread(std::move(image), request_id, editor);
    try {
        // The thread holds its own share of the image, so crop, undo or closing the editor can
        // drop theirs while it reads. It gets the window only as a handle and never touches
        // EditorState. Being detached, it is joined by nobody.
        std::thread([image = std::move(image), request_id, editor]() mutable {
            RecordedReplyPoster poster(editor);
            editor_ocr_worker(std::move(image), request_id, poster);
        }).detach();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- the open editor -----------------------------------------------------------------

class EditorWindow;
// The one open editor; absent while no editor window exists.
std::unique_ptr<EditorWindow> g_editor;

// The platform half of the editor: the state together with the painter's caches and the window
// handle. The portable modules receive it as their host, and text, popover and blur calls go to
// CoreEditorHost. It does not own hwnd; g_editor owns the object, and release_open_editor deletes
// it while the window still exists.
class EditorWindow final : public CoreEditorHost {
public:
    EditorWindow(HWND window, EditorState state) : hwnd(window), state(std::move(state)) {}

    HWND hwnd;
    EditorState state;
    EditorPainter painter;
    SystemMouseMoveHistory history;
    bool painted = false;

    IPoint client_size() const {
        RECT r{};
        GetClientRect(hwnd, &r);
        return {r.right - r.left, r.bottom - r.top};
    }

    // Computed anew from the current client size, metrics and dock on each call, so it cannot go
    // stale after a resize; hold a result only while none of these changes.
    ChromeLayout layout() const override {
        const IPoint size = client_size();
        return layout_chrome(size.x, size.y, state.metrics, state.bottom_dock);
    }
    const TextMeasurer& measurer() const override { return editor_text_measurer(); }
    std::int32_t chrome_text_width(std::size_t font, std::string_view text) const override {
        return painter.chrome_text_width(state.metrics, font, text);
    }
    EditorClock::time_point now() const override { return EditorClock::now(); }
    void set_capture() override { SetCapture(hwnd); }
    void release_capture() override {
        // ReleaseCapture acts on whichever window of the thread has the capture, so it is called
        // only when that is this one.
        if (GetCapture() == hwnd) ReleaseCapture();
    }
    void invalidate() override { InvalidateRect(hwnd, nullptr, FALSE); }
    void invalidate_canvas() override {
        const ChromeLayout l = layout();
        // From the canvas top down to the client bottom at full width; the chrome above the canvas
        // is not redrawn.
        const RECT r{0, l.canvas.top, l.client_width, l.client_height};
        InvalidateRect(hwnd, &r, FALSE);
    }
    void track_mouse_leave() override {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&track);
    }
    void hovered_button_changed(const HoverChange& change) override {
        if (change.hide_tooltip) hide_tooltip_window();
        // Stopping the timer first keeps a delay begun on the previous button from showing a
        // tooltip early on the new one.
        KillTimer(hwnd, TOOLTIP_TIMER_ID);
        if (change.start_timer) SetTimer(hwnd, TOOLTIP_TIMER_ID, TOOLTIP_DELAY_MS, nullptr);
        invalidate();
    }
    void show_size_all_cursor() override { SetCursor(LoadCursorW(nullptr, IDC_SIZEALL)); }
    // Posted, not sent: closing deletes this object, and the handler that asked for it must finish
    // with its state first.
    void post_close() override { PostMessageW(hwnd, WM_CLOSE, 0, 0); }
    void minimize() override { ShowWindow(hwnd, SW_MINIMIZE); }
    void toggle_maximize() override { ShowWindow(hwnd, IsZoomed(hwnd) ? SW_RESTORE : SW_MAXIMIZE); }
    void start_status_timer() override { SetTimer(hwnd, STATUS_TIMER_ID, STATUS_TICK_MS, nullptr); }
    void stop_status_timer() override { KillTimer(hwnd, STATUS_TIMER_ID); }
    void restart_caret_blink() override { SetTimer(hwnd, CARET_TIMER_ID, caret_blink_ms(GetCaretBlinkTime()), nullptr); }
    void stop_caret_blink() override { KillTimer(hwnd, CARET_TIMER_ID); }
    void drop_scaled_image_cache() override { painter.drop_scaled_image_cache(); }
    void start_ocr() override {
        // The id ties the coming reply to this request. If no thread starts, the failure is
        // reported under the same id at once, as no message will ever arrive for it.
        const std::uint64_t id = start_ocr_request(state);
        if (!start_ocr_thread(state.image, id, hwnd)) ocr_worker_failed(state, id);
        invalidate();
    }
    std::optional<std::vector<MouseMovePoint>> mouse_move_points(const MouseMovePoint& query) override {
        return zorvek::mouse_move_points(history, query);
    }
    IPoint client_origin() const override {
        POINT p{0, 0};
        ClientToScreen(hwnd, &p);
        return {p.x, p.y};
    }

    FlattenResult flatten(const Bitmap& image, const std::vector<Annotation>& annotations) override {
        return flatten_annotations(image, annotations);
    }
    std::optional<std::string> set_clipboard_image(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                   std::uint32_t height) override {
        std::vector<std::uint8_t> bgra(rgba.begin(), rgba.end());
        // The clipboard writer takes blue first, so bytes 0 and 2 of each pixel trade places: 10
        // 20 30 FF becomes 30 20 10 FF. The bound i + 3 leaves an incomplete last pixel alone.
        for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
        return zorvek::set_clipboard_image(width, height, bgra);
    }
    std::optional<std::string> set_clipboard_text(std::string_view utf8) override {
        return zorvek::set_clipboard_text(utf8);
    }
    std::optional<std::string> read_clipboard_text() override { return zorvek::read_clipboard_text(); }
    void show_error_box(const std::string& text) override {
        if (g_hooks.error_box) return g_hooks.error_box(hwnd, wide(text));
        MessageBoxW(hwnd, wide(text).c_str(), L"Zorvek", MB_ICONERROR);
    }
    void refresh_search_entry(const std::filesystem::path& png) override { zorvek::refresh_search_entry(png); }

    // The tooltip of the hovered button, after its delay.
    void show_tooltip() {
        if (!tooltip_may_show(state)) return;
        const ChromeLayout l = layout();
        const std::optional<TooltipAnchor> anchor = tooltip_anchor(l, state.hovered_button);
        if (!anchor) return;
        const HWND tip = tooltip_window();
        if (!tip) return;
        POINT centre{anchor->centre_x, anchor->top};
        POINT bottom{anchor->centre_x, anchor->bottom};
        // The anchor is in client pixels, but a popup is placed in screen pixels. Top and bottom
        // are both converted so place_tooltip can work from either edge of the button.
        ClientToScreen(hwnd, &centre);
        ClientToScreen(hwnd, &bottom);
        const TooltipAnchor screen{centre.x, centre.y, bottom.y};
        g_tooltip_text = std::string(tooltip_text(state.hovered_button));
        g_tooltip_scale = state.metrics.scale;
        const TooltipSize size = tooltip_size(editor_tooltip_text_width(g_tooltip_text, g_tooltip_scale), g_tooltip_scale);
        const IRect at = place_tooltip(screen, size, work_area_near(bottom));
        SetWindowPos(tip, HWND_TOPMOST, at.left, at.top, at.width(), at.height(), SWP_SHOWWINDOW | SWP_NOACTIVATE);
        // Moving a visible tooltip of unchanged size need not repaint it, so the new text is
        // requested explicitly.
        InvalidateRect(tip, nullptr, FALSE);
        state.tooltip_shown = true;
    }

    void hide_tooltip() {
        hide_tooltip_window();
        state.tooltip_shown = false;
    }

    // The state changes first; the HoverChange it yields then tells the window which tooltip and
    // timer effects to apply.
    void set_hovered(ChromeButton button) { hovered_button_changed(set_hovered_button(state, button)); }
};

// Null for messages sent while CreateWindowExW is still running, since g_editor is set after it
// returns, and again once release_open_editor has run.
EditorWindow* editor_of(HWND window) {
    return g_editor && g_editor->hwnd == window ? g_editor.get() : nullptr;
}

CursorShape cursor_at(EditorWindow& ed, IPoint client) {
    CursorProbes probes;
    const ChromeLayout l = ed.layout();
    if (ed.state.popover_open) probes.popover_panel = popover_rect(ed.state, l);
    // The probe refers to ed and is used only within the cursor_for_point call below.
    probes.crop_handle_at = [&](IPoint p) { return crop_handle_at(ed.state, p); };
    return cursor_for_point(ed.state, l, client, ed.measurer(), probes);
}

LPCWSTR cursor_resource(CursorShape shape) {
    switch (shape) {
        case CursorShape::Arrow: return IDC_ARROW;
        case CursorShape::Cross: return IDC_CROSS;
        case CursorShape::IBeam: return IDC_IBEAM;
        case CursorShape::SizeAll: return IDC_SIZEALL;
        case CursorShape::SizeNWSE: return IDC_SIZENWSE;
        case CursorShape::SizeNESW: return IDC_SIZENESW;
        case CursorShape::SizeNS: return IDC_SIZENS;
        case CursorShape::SizeWE: return IDC_SIZEWE;
    }
    return IDC_ARROW;
}

// Tells the system which part of its frame the point plays: HTCAPTION lets it drag the window, the
// edge codes let it resize, and HTMAXBUTTON lets Windows 11 offer its snap layouts over a button
// the editor draws itself.
LRESULT nc_hit_code(NcHit hit) {
    switch (hit) {
        case NcHit::Client: return HTCLIENT;
        case NcHit::Caption: return HTCAPTION;
        case NcHit::MaxButton: return HTMAXBUTTON;
        case NcHit::Left: return HTLEFT;
        case NcHit::Right: return HTRIGHT;
        case NcHit::Top: return HTTOP;
        case NcHit::Bottom: return HTBOTTOM;
        case NcHit::TopLeft: return HTTOPLEFT;
        case NcHit::TopRight: return HTTOPRIGHT;
        case NcHit::BottomLeft: return HTBOTTOMLEFT;
        case NcHit::BottomRight: return HTBOTTOMRIGHT;
    }
    return HTCLIENT;
}

// GetDpiForWindow returns 0 for an invalid window; the lower bound turns that into 96.
std::uint32_t window_dpi(HWND window) { return std::max<UINT>(GetDpiForWindow(window), 96); }

LRESULT nc_hit_test(EditorWindow& ed, LPARAM lparam) {
    POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    ScreenToClient(ed.hwnd, &p);
    const UINT dpi = window_dpi(ed.hwnd);
    // The system's grip is the sizing frame plus its padding, both asked for at the window's DPI
    // so the grip stays as wide on a scaled monitor.
    const std::int32_t border = resize_border_width(GetSystemMetricsForDpi(SM_CXFRAME, dpi) +
                                                    GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi));
    return nc_hit_code(chrome_nc_hit(ed.layout(), {p.x, p.y}, border, IsZoomed(ed.hwnd) != FALSE));
}

// Takes the bare handle because this message first arrives during creation, before an EditorWindow
// exists.
void on_min_max_info(HWND window, MINMAXINFO& info) {
    const IPoint minimum = editor_min_track_size(window_dpi(window));
    info.ptMinTrackSize = {minimum.x, minimum.y};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    // Limits the maximised window to the work area; without a caption it would otherwise cover the
    // taskbar. The position is relative to the monitor: with rcMonitor.left 1920 and rcWork.left
    // 1980 it is 60.
    info.ptMaxPosition = {monitor.rcWork.left - monitor.rcMonitor.left, monitor.rcWork.top - monitor.rcMonitor.top};
    info.ptMaxSize = {monitor.rcWork.right - monitor.rcWork.left, monitor.rcWork.bottom - monitor.rcWork.top};
}

// A reply message: its pointer is used (and freed) only when a worker of ours
// recorded it; anything else that arrives with this id is ignored.
void on_ocr_result(LPARAM lparam) {
    const void* pointer = reinterpret_cast<const void*>(lparam);
    // The pointer is not read until the claim succeeds. From then on the reply belongs to this
    // function, which frees it below whether or not its result was used.
    const std::optional<std::uint64_t> recorded = ocr_reply_registry().claim(pointer);
    if (!recorded) return;
    auto* reply = static_cast<EditorOcrReply*>(const_cast<void*>(pointer));
    EditorWindow* ed = g_editor.get();
    // Drops answers to superseded requests: if request 4 replies after request 5 was started, 4
    // differs from the text layer's id and is only freed. The same happens when no editor is open.
    if (ed && reply->request_id == *recorded && *recorded == ed->state.text_layer.request_id) {
        if (auto* result = std::get_if<OcrResult>(&reply->result)) {
            // The editor keeps only the characters, so the words are released here and the
            // characters moved into the state.
            free_ocr_words(result->words);
            accept_ocr_chars(ed->state, std::move(result->chars));
        } else {
            accept_ocr_error(ed->state);
        }
        ed->invalidate();
    }
    free_editor_ocr_reply(reply);
}

// The settings go back to the main loop and the state is released.
void release_open_editor(HWND window) {
    // Shared by both ways of closing. It needs the window handle to be still valid for the timers,
    // and takes the settings out before the state is deleted.
    KillTimer(window, CARET_TIMER_ID);
    KillTimer(window, STATUS_TIMER_ID);
    KillTimer(window, TOOLTIP_TIMER_ID);
    hide_tooltip_window();
    // Replies already posted die with the window's queue: free them now.
    ocr_reply_registry().close_target(reinterpret_cast<std::uintptr_t>(window));
    if (EditorWindow* ed = editor_of(window)) {
        put_pending_editor_settings(close_editor_state(ed->state));
        // From here editor_of returns null for this window, and an EditorWindow pointer obtained
        // earlier must not be used again.
        g_editor.reset();
    }
}

// Closing: settings and state first, then the window, then the main loop hears of it.
void close_editor(HWND window) {
    // DestroyWindow sends WM_DESTROY before it returns. With the editor already released, that
    // handler finds none, so the settings are not put twice and WM_EDITOR_CLOSED is posted once.
    release_open_editor(window);
    DestroyWindow(window);
    post_main_message(WM_EDITOR_CLOSED);
}

void on_paint(HWND window, EditorWindow* ed) {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even without an editor: they validate the update region, and the
    // system would otherwise keep sending WM_PAINT.
    HDC dc = BeginPaint(window, &ps);
    if (ed) ed->painter.paint(dc, ps.rcPaint, ed->state, ed->layout(), IsZoomed(window) != FALSE, ed->state.active);
    EndPaint(window, &ps);
    if (ed && !ed->painted) {
        ed->painted = true;
        if (g_first_paint_hook) g_first_paint_hook();
    }
}

// The maximise button is reported as HTMAXBUTTON, so its hover comes through non-client moves and
// not WM_MOUSEMOVE. nc_max_hover remembers the last answer, so hover and leave tracking are set up
// only on entering the button.
void on_nc_mouse_move(EditorWindow& ed, WPARAM hit) {
    const bool over_max = hit == HTMAXBUTTON;
    if (over_max != ed.state.nc_max_hover) {
        ed.state.nc_max_hover = over_max;
        if (over_max) {
            ed.set_hovered(ChromeButton::Maximise);
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE | TME_NONCLIENT, ed.hwnd, 0};
            TrackMouseEvent(&track);
        } else {
            ed.set_hovered(ChromeButton::None);
        }
    } else if (!over_max && ed.state.hovered_button != ChromeButton::None && gesture_is_idle(ed.state.gesture)) {
        // The pointer slid from a client button onto the caption or frame; that button's hover
        // ends here unless a gesture is still running.
        ed.set_hovered(ChromeButton::None);
    }
}

// Handles a message for the open editor. A return inside the switch keeps handled true and its
// value is the answer; a break falls to the end, which clears handled so that DefWindowProcW gets
// the message too. New cases must choose between the two.
LRESULT handle_open(EditorWindow& ed, UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
    handled = true;
    EditorState& s = ed.state;
    const HWND window = ed.hwnd;
    switch (message) {
        case WM_SIZE:
            if (!window_resized(s, ed.layout(), wparam == SIZE_MINIMIZED)) return 0;
            // Both caches depend on the size just changed, so they go before the repaint.
            ed.painter.drop_scaled_image_cache();
            ed.painter.drop_annotation_cache();
            ed.invalidate();
            return 0;
        case WM_ACTIVATE:
            s.active = LOWORD(wparam) != WA_INACTIVE;
            ed.invalidate();
            // DefWindowProcW still has to see the activation, as it gives the window the keyboard
            // focus.
            handled = false;
            return 0;
        case WM_KILLFOCUS:
            // The release of the space bar will go to another window, so panning by space has to
            // end here or it would stay on.
            s.space_pan = false;
            ed.hide_tooltip();
            return 0;
        case WM_SETCURSOR: {
            // Over the frame the default handler picks the resize arrows. Inside the client area
            // the answer 1 stops it from restoring the class cursor.
            if (LOWORD(lparam) != HTCLIENT) break;
            POINT p{};
            GetCursorPos(&p);
            ScreenToClient(window, &p);
            SetCursor(LoadCursorW(nullptr, cursor_resource(cursor_at(ed, {p.x, p.y}))));
            return 1;
        }
        case WM_NCHITTEST: return nc_hit_test(ed, lparam);
        case WM_NCMOUSEMOVE:
            on_nc_mouse_move(ed, wparam);
            break;
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
            // Elsewhere in the frame the default handler starts the move or resize. On the
            // maximise button it would run its own press tracking, so the press is only noted and
            // acts on release. A double click counts as one more press.
            if (wparam != HTMAXBUTTON) {
                ed.hide_tooltip();
                break;
            }
            ed.hide_tooltip();
            s.pressed_button = ChromeButton::Maximise;
            ed.invalidate();
            return 0;
        case WM_NCLBUTTONUP: {
            if (wparam != HTMAXBUTTON) {
                // Released elsewhere in the frame: the press of the maximise
                // button is over, or a later release on it would still act.
                if (s.pressed_button == ChromeButton::Maximise) {
                    s.pressed_button = ChromeButton::None;
                    ed.invalidate();
                }
                break;
            }
            // The press is cleared before the command runs and whatever its result; the window
            // toggles only when press and release both fell on the button.
            const ChromeButton was = std::exchange(s.pressed_button, ChromeButton::None);
            if (was == ChromeButton::Maximise) run_chrome_command(s, ed, ChromeButton::Maximise);
            ed.invalidate();
            return 0;
        }
        case WM_NCMOUSELEAVE:
            // Leaving the frame from the maximise button also cancels a press, so a release after
            // coming back does nothing.
            if (s.nc_max_hover) {
                s.nc_max_hover = false;
                s.pressed_button = ChromeButton::None;
                ed.set_hovered(ChromeButton::None);
            }
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // Keys the editor does not use go on to DefWindowProcW, which handles the system's own
            // Alt shortcuts.
            if (on_key_down(s, ed, {static_cast<std::uint32_t>(wparam), key_modifiers()}) == KeyResult::PassOn) break;
            return 0;
        case WM_KEYUP:
            if (wparam == VK_SPACE) on_space_released(s, ed, key_modifiers());
            return 0;
        case WM_CHAR:
            if (!caret_needed(s)) break;
            // Each message carries one UTF-16 unit, so a character outside the basic plane takes
            // two. The caret restarts and the repaint follows only when on_char reports true.
            if (on_char(s, static_cast<char16_t>(wparam))) {
                restart_caret(s, ed);
                // The hex field belongs to the popover, so the whole client area is redrawn; typed
                // text lies on the canvas and needs only that part.
                if (s.hex_input) ed.invalidate();
                else ed.invalidate_canvas();
            }
            return 0;
        case WM_TIMER:
            switch (wparam) {
                case TOOLTIP_TIMER_ID:
                    // Windows timers repeat until killed, and the tooltip delay must run out only
                    // once.
                    KillTimer(window, TOOLTIP_TIMER_ID);
                    ed.show_tooltip();
                    break;
                case STATUS_TIMER_ID: status_tick(s, ed); break;
                case CARET_TIMER_ID:
                    s.caret_visible = !s.caret_visible;
                    if (s.hex_input) ed.invalidate();
                    else ed.invalidate_canvas();
                    break;
            }
            return 0;
        case WM_MOUSEMOVE: on_mouse_move(s, ed, pointer_event(lparam)); return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            SetFocus(window);
            ed.hide_tooltip();
            on_left_button_down(s, ed, pointer_event(lparam));
            return 0;
        case WM_LBUTTONUP: on_button_up(s, ed, pointer_event(lparam)); return 0;
        case WM_MBUTTONDOWN: on_middle_button_down(s, ed, client_point(lparam)); return 0;
        case WM_MBUTTONUP:
            // Only a pan ends with the middle button; releasing it during a left-button drag must
            // not finish that gesture.
            if (std::holds_alternative<gestures::Pan>(s.gesture)) on_button_up(s, ed, pointer_event(lparam));
            return 0;
        case WM_MOUSEWHEEL: {
            // Wheel messages carry screen coordinates, unlike the button and move messages, so the
            // point is converted first.
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            ScreenToClient(window, &p);
            if (on_mouse_wheel(s, ed.layout(), {p.x, p.y}, GET_WHEEL_DELTA_WPARAM(wparam))) ed.invalidate();
            return 0;
        }
        case WM_MOUSEHWHEEL:
            on_mouse_hwheel(s, ed.layout(), GET_WHEEL_DELTA_WPARAM(wparam));
            ed.invalidate();
            return 0;
        case WM_CAPTURECHANGED:
            // lparam names the window gaining the capture. If it is this window again, nothing was
            // lost and the gesture goes on.
            if (reinterpret_cast<HWND>(lparam) != window) on_capture_changed(s, ed, key_modifiers());
            return 0;
        case WM_MOUSELEAVE:
            // Leave tracking is one-shot; clearing the flag records that it must be requested
            // again when the pointer returns.
            s.mouse_tracking = false;
            // Moving onto the maximise button also leaves the client area, and that button's hover
            // must survive it.
            if (!s.nc_max_hover) ed.set_hovered(ChromeButton::None);
            s.hover.reset();
            s.hover_handle = Handle::None;
            s.action_hover.reset();
            ed.invalidate();
            return 0;
        case WM_DPICHANGED: {
            // The metrics change before SetWindowPos, which sends WM_SIZE at once: that handler
            // must already lay out with the new scale. At 144 DPI the suggested rectangle is the
            // old window scaled for the new monitor.
            s.metrics = chrome_metrics_for_dpi(LOWORD(wparam));
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOACTIVATE | SWP_NOZORDER);
            ed.painter.drop_scaled_image_cache();
            ed.painter.drop_annotation_cache();
            fit_to_window(s, ed.layout());
            ed.invalidate();
            return 0;
        }
        case WM_EDITOR_SET_LAYOUT: {
            const IPoint size = ed.client_size();
            if (switch_editor_layout(s, wparam == 1, size.x, size.y)) {
                // switch_editor_layout has already cleared tooltip_shown, so only the tooltip
                // window itself remains to be hidden.
                hide_tooltip_window();
                ed.painter.drop_annotation_cache();
                ed.invalidate();
            }
            return 0;
        }
    }
    handled = false;
    return 0;
}

HWND create_editor_window(const IRect& rect) {
    // WS_THICKFRAME and the box styles keep resizing, snapping and minimising available although
    // WM_NCCALCSIZE leaves no visible frame.
    constexpr DWORD style = WS_POPUP | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    if (g_hooks.create_window)
        return g_hooks.create_window(0, EDITOR_CLASS, L"Zorvek", style, rect.left, rect.top, rect.width(),
                                     rect.height());
    return CreateWindowExW(0, EDITOR_CLASS, L"Zorvek", style, rect.left, rect.top, rect.width(), rect.height(), nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
}

std::uint32_t monitor_dpi(HMONITOR monitor) {
    using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    // Looked up once at run time, so the program also starts where the function is missing; 96 is
    // then assumed. The library stays loaded because the pointer is kept.
    static const auto get_dpi = [] {
        HMODULE shcore = LoadLibraryW(L"shcore.dll");
        return shcore ? reinterpret_cast<GetDpi>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    UINT x = 96, y = 96;
    if (!get_dpi || FAILED(get_dpi(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y))) return 96;
    return x;
}

void register_editor_class() {
    // Without CS_DBLCLKS a quick second press arrives as a plain WM_LBUTTONDOWN, leaving double
    // and triple clicks to the editor's own count.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = editor_wnd_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = app_icon_for_size(GetSystemMetrics(SM_CXICON));
    wc.hIconSm = app_icon_for_size(GetSystemMetrics(SM_CXSMICON));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = EDITOR_CLASS;
    RegisterClassExW(&wc);  // a class left from an earlier editor is reused
}

}  // namespace

void set_editor_window_hooks(EditorWindowHooks hooks) { g_hooks = std::move(hooks); }
void set_editor_first_paint_hook(std::function<void()> hook) { g_first_paint_hook = std::move(hook); }

HWND open_editor_hwnd() { return g_editor ? g_editor->hwnd : nullptr; }
// The pointer is good only until the editor closes; ask again instead of keeping it.
const EditorState* open_editor_state() { return g_editor ? &g_editor->state : nullptr; }

HWND open_editor_window(Bitmap image, const Config& config) {
    register_editor_class();
    const bool bottom_dock = layout_is_bottom_dock(config.editor_layout);

    POINT cursor{};
    GetCursorPos(&cursor);
    const HMONITOR monitor = MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    const IRect work = GetMonitorInfoW(monitor, &info)
                           ? to_irect(info.rcWork)
                           : IRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const std::uint32_t dpi = monitor_dpi(monitor);
    // Reads the image's size, so it has to come before the image is moved into the state.
    const IRect rect = editor_window_rect(image.width, image.height, dpi, work, bottom_dock);

    // The first frame's smoothed image is made on a helper while the window is
    // created and shown, for the view planned here (the whole window is client
    // area); the paint checks that the view came out that way.
    EditorState state = make_editor_state(config, std::move(image), dpi);
    fit_to_window(state, layout_chrome(rect.width(), rect.height(), state.metrics, state.bottom_dock));
    std::optional<ScaledImageJob> first_scaled = start_scaled_image_job(state);
    std::optional<SurfaceJob> first_surfaces = start_surface_job(rect.width(), rect.height());

    const HWND window = create_editor_window(rect);
    if (!window) {
        // Read before anything else, as later system calls can overwrite the error code.
        const DWORD error = GetLastError();
        const std::wstring text = L"The editor window could not be opened: " + system_error_text(error);
        if (g_hooks.error_box) g_hooks.error_box(nullptr, text);
        else MessageBoxW(nullptr, text.c_str(), L"Zorvek", MB_ICONERROR);
        // The image goes with this frame; the main loop carries on as after a close.
        post_main_message(WM_EDITOR_CLOSED, 1);
        return nullptr;
    }
    // The results of these appearance calls are ignored: where the system does not know an
    // attribute, the window still opens without it.
    const BOOL dark = TRUE;
    DwmSetWindowAttribute(window, 20, &dark, sizeof(dark));
    const DWORD corner = 2;
    DwmSetWindowAttribute(window, 33, &corner, sizeof(corner));
    const DWORD backdrop = 2;
    DwmSetWindowAttribute(window, 38, &backdrop, sizeof(backdrop));

    // Comes before start_ocr, whose worker records its reply under this window.
    ocr_reply_registry().open_target(reinterpret_cast<std::uintptr_t>(window));
    // The window's own DPI replaces the monitor's used for planning, as the two can differ; the
    // view is therefore fitted a second time below, to the real client size.
    state.metrics = chrome_metrics_for_dpi(window_dpi(window));
    state.double_click = {GetDoubleClickTime(), GetSystemMetrics(SM_CXDOUBLECLK), GetSystemMetrics(SM_CYDOUBLECLK)};
    g_editor.reset();
    g_editor = std::make_unique<EditorWindow>(window, std::move(state));
    EditorWindow& ed = *g_editor;
    if (first_scaled) ed.painter.take_scaled_image_job(std::move(*first_scaled));
    if (first_surfaces) ed.painter.take_surface_job(std::move(*first_surfaces));
    fit_to_window(ed.state, ed.layout());
    // The reply is looked up through g_editor, so this follows its assignment. Even a fast
    // worker's message waits until this thread returns to its message loop.
    ed.start_ocr();
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    return window;
}

// The first switch holds what must be answered even with no editor attached, such as messages sent
// during creation. Anything else goes to the open editor, and what that leaves unhandled to
// DefWindowProcW.
LRESULT CALLBACK editor_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    EditorWindow* ed = editor_of(window);
    switch (message) {
        case WM_DESTROY:
            // Destroyed without WM_CLOSE (by another window or the system): it
            // still closes properly, or the shell would wait for it for good.
            if (ed) {
                // ed is set only when close_editor did not run first, so the release and the
                // notice happen once per editor. ed is dangling after this call.
                release_open_editor(window);
                post_main_message(WM_EDITOR_CLOSED);
            }
            UnregisterClassW(EDITOR_CLASS, GetModuleHandleW(nullptr));
            return 0;
        case WM_PAINT: on_paint(window, ed); return 0;
        case WM_CLOSE: close_editor(window); return 0;
        // Claims the background as erased, which avoids a flash before on_paint draws the frame.
        case WM_ERASEBKGND: return 1;
        case WM_GETMINMAXINFO: on_min_max_info(window, *reinterpret_cast<MINMAXINFO*>(lparam)); return 0;
        case WM_NCCALCSIZE:
            // The whole window is client area, also for the first calculation at
            // creation (wParam 0), which would otherwise leave a frame inset.
            return 0;
        case WM_EDITOR_OCR_RESULT: on_ocr_result(lparam); return 0;
    }
    if (ed) {
        bool handled = false;
        const LRESULT result = handle_open(*ed, message, wparam, lparam, handled);
        if (handled) return result;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace zorvek
