// One small move-only owner per Win32 handle kind, so each handle is released
// by the call that matches it.
#pragma once
#include <windows.h>

#include <utility>

namespace zorvek {

// Traits supplies the value that means "empty" and the call that closes a handle. Moving leaves
// the source at that empty value, so one owner closes the handle.
template <class H, class Traits>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(H h) : h_(h) {}
    UniqueHandle(UniqueHandle&& o) noexcept : h_(std::exchange(o.h_, Traits::invalid())) {}
    UniqueHandle& operator=(UniqueHandle&& o) noexcept {
        if (this != &o) reset(std::exchange(o.h_, Traits::invalid()));
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    H get() const { return h_; }
    // Gives the handle up without closing it; from then on the caller has to close it.
    H release() { return std::exchange(h_, Traits::invalid()); }
    // Closes the held handle before storing the new one, so the argument must not be the handle
    // already held: it would be kept after being closed.
    void reset(H h = Traits::invalid()) {
        if (h_ != Traits::invalid()) Traits::close(h_);
        h_ = h;
    }
    explicit operator bool() const { return h_ != Traits::invalid(); }

private:
    H h_ = Traits::invalid();
};

// For calls that report failure as null, such as CreateEventW. INVALID_HANDLE_VALUE would count as
// a held handle here.
struct KernelHandleTraits {
    static HANDLE invalid() { return nullptr; }
    static void close(HANDLE h) { CloseHandle(h); }
};
// CreateFileW reports failure as INVALID_HANDLE_VALUE, not null.
struct FileHandleTraits {
    static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) { CloseHandle(h); }
};
// DestroyWindow works only on the thread that created the window, so the owner must be reset or
// destroyed on that thread.
struct WindowTraits {
    static HWND invalid() { return nullptr; }
    static void close(HWND h) { DestroyWindow(h); }
};
// For DCs from CreateCompatibleDC or CreateDC; one from GetDC must go back through ReleaseDC,
// which WindowDc does.
struct MemoryDcTraits {
    static HDC invalid() { return nullptr; }
    static void close(HDC h) { DeleteDC(h); }
};
struct GdiObjectTraits {
    static HGDIOBJ invalid() { return nullptr; }
    static void close(HGDIOBJ h) { DeleteObject(h); }
};
struct RegKeyTraits {
    static HKEY invalid() { return nullptr; }
    static void close(HKEY h) { RegCloseKey(h); }
};
// DestroyIcon is for icons the program created or copied, not for shared ones such as LoadIcon
// returns.
struct IconTraits {
    static HICON invalid() { return nullptr; }
    static void close(HICON h) { DestroyIcon(h); }
};
// Windows destroys a menu assigned to a window along with that window, so call release() once the
// menu has been handed over.
struct MenuTraits {
    static HMENU invalid() { return nullptr; }
    static void close(HMENU h) { DestroyMenu(h); }
};
struct HookTraits {
    static HHOOK invalid() { return nullptr; }
    static void close(HHOOK h) { UnhookWindowsHookEx(h); }
};

using UniqueKernelHandle = UniqueHandle<HANDLE, KernelHandleTraits>;
using UniqueFile = UniqueHandle<HANDLE, FileHandleTraits>;
using UniqueWindow = UniqueHandle<HWND, WindowTraits>;
using UniqueMemoryDc = UniqueHandle<HDC, MemoryDcTraits>;
using UniqueRegKey = UniqueHandle<HKEY, RegKeyTraits>;
using UniqueIcon = UniqueHandle<HICON, IconTraits>;
using UniqueMenu = UniqueHandle<HMENU, MenuTraits>;
using UniqueHook = UniqueHandle<HHOOK, HookTraits>;

// A GDI object of a known type (HBITMAP, HFONT, HBRUSH, HPEN).
template <class T>
class UniqueGdi {
public:
    UniqueGdi() = default;
    explicit UniqueGdi(T h) : h_(h) {}
    UniqueGdi(UniqueGdi&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    UniqueGdi& operator=(UniqueGdi&& o) noexcept {
        if (this != &o) reset(std::exchange(o.h_, nullptr));
        return *this;
    }
    UniqueGdi(const UniqueGdi&) = delete;
    UniqueGdi& operator=(const UniqueGdi&) = delete;
    ~UniqueGdi() { reset(); }
    T get() const { return h_; }
    T release() { return std::exchange(h_, nullptr); }
    // DeleteObject fails on a bitmap, font, brush or pen still selected into a DC, so select it
    // out before this runs.
    void reset(T h = nullptr) {
        if (h_) DeleteObject(h_);
        h_ = h;
    }
    explicit operator bool() const { return h_ != nullptr; }

private:
    T h_ = nullptr;
};

// A DC from GetDC: remembers its window, since ReleaseDC needs it.
class WindowDc {
public:
    // A null window is valid: GetDC then returns the DC of the whole screen, and ReleaseDC takes
    // the same null.
    explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    // The source keeps its window but loses its DC, so its destructor releases nothing.
    WindowDc(WindowDc&& o) noexcept : window_(o.window_), dc_(std::exchange(o.dc_, nullptr)) {}
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    WindowDc& operator=(WindowDc&&) = delete;
    ~WindowDc() {
        if (dc_) ReleaseDC(window_, dc_);
    }
    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// Puts back the object a SelectObject displaced.
class SelectedObject {
public:
    // Declare this after the owner of the object it selects: destruction runs in reverse, so the
    // object leaves the DC before its owner deletes it.
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    ~SelectedObject() {
        // Null and HGDI_ERROR are SelectObject's failure results; nothing was displaced then, so
        // there is nothing to put back.
        if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
    }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A COM interface pointer.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    // Taking the argument by value serves both copy and move assignment. After the swap the old
    // pointer sits in the parameter and is released when that goes, which also makes
    // self-assignment harmless.
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    // The last Release must come before COM is uninitialised on the thread, so keep these pointers
    // in an inner scope of that call.
    ~ComPtr() {
        if (p_) p_->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    // For out-parameters: the callee overwrites the pointer without releasing it, so the current
    // reference is dropped first.
    T** put() {
        if (p_) p_->Release();
        p_ = nullptr;
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

}  // namespace zorvek
