/*
 * Drags one image file to other programs through OLE. start_image_drag creates a data object and a
 * drop source, shows the floating card and then blocks in DoDragDrop. Meanwhile the data object
 * answers requests for formats, and the drop source moves the card and decides when the drag ends.
 * Blocks are built on request, from file bytes and decoded pixels that are kept after the first
 * success. The COM objects count their references, so the data object can outlive the call while a
 * target still holds it.
 */
#include "library/drag_source_win.hpp"

#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/file_io.hpp"
#include "base/handles_win.hpp"
#include "base/imagefile_win.hpp"
#include "library/layered_win.hpp"
#include "base/text.hpp"

namespace zorvek {

namespace {

// The card of the running drag, or null. start_image_drag sets and clears it, and
// QueryContinueDrag moves the window it names; there is one slot, for one drag at a time.
std::atomic<HWND> drag_preview{nullptr};

// Windows returns the same id each time for the same name, so the helpers below can ask again on
// every call instead of keeping it.
CLIPFORMAT registered_format(const wchar_t* name) { return static_cast<CLIPFORMAT>(RegisterClipboardFormatW(name)); }
CLIPFORMAT descriptor_format() { return registered_format(CFSTR_FILEDESCRIPTORW); }
CLIPFORMAT contents_format() { return registered_format(CFSTR_FILECONTENTS); }
CLIPFORMAT drop_effect_format() { return registered_format(CFSTR_PREFERREDDROPEFFECT); }

// The formats the data object offers, in the order EnumFormatEtc lists them.
std::vector<FORMATETC> offered_formats() {
    std::vector<FORMATETC> formats;
    // Targets commonly take the first format they understand, so the order is a ranking: the file
    // itself comes before its pixels and its path as text.
    for (CLIPFORMAT cf : {CLIPFORMAT(CF_HDROP), descriptor_format(), contents_format(), CLIPFORMAT(CF_DIBV5),
                          CLIPFORMAT(CF_DIB), CLIPFORMAT(CF_UNICODETEXT), drop_effect_format()})
        formats.push_back(FORMATETC{cf, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
    return formats;
}

bool is_offered(CLIPFORMAT cf) {
    const auto formats = offered_formats();
    return std::any_of(formats.begin(), formats.end(), [&](const FORMATETC& f) { return f.cfFormat == cf; });
}

// A held FORMATETC owns its target device; each hand-out is a fresh copy the receiver frees.
FORMATETC copy_format(const FORMATETC& format) {
    FORMATETC copy = format;
    // Cleared first, so that a device block that is too small or an allocation that fails leaves a
    // copy without a device. A shared pointer would be freed twice.
    copy.ptd = nullptr;
    if (format.ptd && format.ptd->tdSize >= sizeof(DVTARGETDEVICE)) {
        copy.ptd = static_cast<DVTARGETDEVICE*>(CoTaskMemAlloc(format.ptd->tdSize));
        if (copy.ptd) std::memcpy(copy.ptd, format.ptd, format.ptd->tdSize);
    }
    return copy;
}

void free_format(FORMATETC& format) {
    CoTaskMemFree(format.ptd);
    format.ptd = nullptr;
}

HGLOBAL global_copy(const void* data, std::size_t size) {
    // OLE expects movable memory in an HGLOBAL. A size of 0 ends in null, because such a block
    // starts out discarded and cannot be locked.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) return nullptr;
    void* target = GlobalLock(block);
    if (!target) {
        GlobalFree(block);
        return nullptr;
    }
    if (size) std::memcpy(target, data, size);
    GlobalUnlock(block);
    return block;
}

// A copy of an HGLOBAL medium with at least one byte; none for anything else.
std::optional<STGMEDIUM> copy_hglobal(DWORD tymed, HGLOBAL source) {
    if (tymed != TYMED_HGLOBAL || !source) return std::nullopt;
    const SIZE_T size = GlobalSize(source);
    if (size == 0) return std::nullopt;
    const void* bytes = GlobalLock(source);
    if (!bytes) return std::nullopt;
    HGLOBAL copy = global_copy(bytes, size);
    GlobalUnlock(source);
    if (!copy) return std::nullopt;
    // pUnkForRelease stays null, so whoever receives the medium frees the block itself through
    // ReleaseStgMedium.
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = copy;
    return medium;
}

std::u16string utf16_path(const std::filesystem::path& path) {
    const std::wstring& w = path.native();
    return std::u16string(w.begin(), w.end());
}

// Reference counting and QueryInterface for the drag's COM objects: IUnknown
// and IAgileObject give the object itself, the interface's own IID its interface.
template <class Interface>
class ComObject : public Interface {
public:
    explicit ComObject(const IID& own) : own_(own) {}
    // Lets `delete this` in Release reach the derived destructor. Declared here and not in the
    // interface, it takes a vtable slot after the interface's own methods, which COM callers find
    // by position.
    virtual ~ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IAgileObject || iid == own_) {
            *out = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The value is taken once, from the decrement itself: after `delete this` the member is
        // gone, and before that another thread may change it.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    const IID& own_;
    // Starts at 1: the creator holds the first reference and must release it.
    std::atomic<ULONG> refs_{1};
};

IEnumFORMATETC* new_enumerator(const std::vector<FORMATETC>& formats, std::size_t cursor);

// Walks its own deep copy of the list, so the data object may gain formats or go away meanwhile.
// cursor_ never passes the end, which keeps the subtractions in Next and Skip from wrapping.
class FormatEnumerator final : public ComObject<IEnumFORMATETC> {
public:
    FormatEnumerator(const std::vector<FORMATETC>& formats, std::size_t cursor)
        : ComObject(IID_IEnumFORMATETC), cursor_(cursor) {
        // With the room reserved, push_back cannot throw once a device block has been allocated. A
        // throw at that point would leak the block, as the destructor does not run for a
        // half-built object.
        formats_.reserve(formats.size());
        for (const FORMATETC& f : formats) formats_.push_back(copy_format(f));
    }
    ~FormatEnumerator() {
        for (FORMATETC& f : formats_) free_format(f);
    }


    HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* out, ULONG* fetched) override {
        if (!out && count) return E_POINTER;
        // Hands out what is left: with 7 formats, the cursor at 5 and a count of 4, two are copied
        // and S_FALSE reports the shortfall.
        const std::size_t n = std::min<std::size_t>(count, formats_.size() - cursor_);
        for (std::size_t i = 0; i < n; ++i) out[i] = copy_format(formats_[cursor_ + i]);
        cursor_ += n;
        if (fetched) *fetched = static_cast<ULONG>(n);
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        if (count > formats_.size() - cursor_) {
            cursor_ = formats_.size();
            return S_FALSE;
        }
        cursor_ += count;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        cursor_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** out) override {
        if (!out) return E_POINTER;
        *out = new_enumerator(formats_, cursor_);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    std::vector<FORMATETC> formats_;
    std::size_t cursor_;
};

// A new enumerator with its own copy of the list; null when memory ran out.
IEnumFORMATETC* new_enumerator(const std::vector<FORMATETC>& formats, std::size_t cursor) {
    try {
        return new FormatEnumerator(formats, cursor);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Answers from two sources: media handed in through SetData, and blocks that make_block derives
// from the file when asked. Nothing is read from disk until a format needs it.
class DragDataObject final : public ComObject<IDataObject> {
public:
    explicit DragDataObject(std::filesystem::path path) : ComObject(IID_IDataObject), path_(std::move(path)) {}
    ~DragDataObject() {
        for (auto& [format, medium] : stored_) {
            free_format(format);
            ReleaseStgMedium(&medium);
        }
    }


    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* request, STGMEDIUM* medium) override {
        if (!request || !medium) return E_INVALIDARG;
        // A stored medium takes precedence over a generated block of the same format. One that
        // copy_hglobal cannot copy is passed over, and the search goes on.
        for (const auto& [format, held] : stored_) {
            if (format.cfFormat != request->cfFormat || format.dwAspect != request->dwAspect ||
                format.lindex != request->lindex)
                continue;
            if (std::optional<STGMEDIUM> copy = copy_hglobal(held.tymed, held.hGlobal)) {
                *medium = *copy;
                return S_OK;
            }
        }
        const CLIPFORMAT cf = request->cfFormat;
        const bool dib = cf == CF_DIB || cf == CF_DIBV5;
        HGLOBAL block = nullptr;
        try {
            block = make_block(cf);
        } catch (const std::exception&) {  // nothing may leave a COM method
            return dib ? DV_E_FORMATETC : E_OUTOFMEMORY;
        }
        if (block == NO_SUCH_FORMAT || block == UNREADABLE) return DV_E_FORMATETC;
        // For the two DIB formats null can mean an image that did not decode, so the answer is
        // that the format is not available and the target can try another. For the rest it means
        // that memory ran out.
        if (!block) return dib ? DV_E_FORMATETC : E_OUTOFMEMORY;
        *medium = STGMEDIUM{};
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* request) override {
        if (!request) return E_INVALIDARG;
        // Answers without touching the file, so GetData can still fail afterwards when the file
        // cannot be read or decoded.
        if (is_offered(request->cfFormat) && (request->tymed & TYMED_HGLOBAL)) return S_OK;
        for (const auto& [format, medium] : stored_)
            if (format.cfFormat == request->cfFormat && (format.tymed & request->tymed)) return S_OK;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out) *out = FORMATETC{};
        return DATA_S_SAMEFORMATETC;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override {
        if (!format || !medium) return E_INVALIDARG;
        drag_log(drag_set_data_line(format->cfFormat, format->dwAspect, medium->tymed, release != FALSE));
        if (release) {
            // With release set, the medium becomes ours as it is, whatever its kind: the caller
            // must no longer free it, and the destructor does.
            stored_.emplace_back(copy_format(*format), *medium);
            drag_log("    -> stored (owned)");
            return S_OK;
        }
        // Here the caller keeps its medium, so a private copy is stored; kinds other than HGLOBAL
        // are refused.
        if (std::optional<STGMEDIUM> copy = copy_hglobal(medium->tymed, medium->hGlobal)) {
            stored_.emplace_back(copy_format(*format), *copy);
            drag_log("    -> stored (cloned)");
            return S_OK;
        }
        drag_log("    -> E_NOTIMPL");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (direction != DATADIR_GET) return E_NOTIMPL;
        try {
            std::vector<FORMATETC> formats = offered_formats();
            // These entries still share ptd with stored_. new_enumerator copies them in depth, so
            // this list must not free them.
            for (const auto& [format, medium] : stored_) formats.push_back(format);
            *out = new_enumerator(formats, 0);
        } catch (const std::exception&) {
        }
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    struct Pixels {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<std::uint8_t> bgra;  // straight alpha, rows top-down
    };

    // Mark "not a format of ours" and "the file cannot be read now" apart from
    // a failed allocation (null).
    inline static const HGLOBAL NO_SUCH_FORMAT = reinterpret_cast<HGLOBAL>(~std::uintptr_t{0});
    // GetData has to test for both marks before it fills a medium, or the target would be given a
    // handle that names no memory.
    inline static const HGLOBAL UNREADABLE = reinterpret_cast<HGLOBAL>(~std::uintptr_t{1});

    HGLOBAL make_block(CLIPFORMAT cf) {
        const std::u16string path = utf16_path(path_);
        std::vector<std::uint8_t> bytes;
        if (cf == CF_HDROP) {
            bytes = hdrop_block(path);
        } else if (cf == descriptor_format()) {
            // An unreadable file is not an empty one: both formats fail, so the
            // target falls back to another format or refuses the drop.
            const std::vector<std::uint8_t>* contents = file_bytes();
            if (!contents) return UNREADABLE;
            // The size comes from the same kept bytes that the contents format sends, so the two
            // agree even if the file changes in between.
            bytes = file_group_descriptor_block(path, contents->size());
        } else if (cf == contents_format()) {
            const std::vector<std::uint8_t>* contents = file_bytes();
            if (!contents) return UNREADABLE;
            // global_copy cannot make a block of size 0, so an empty file goes out as a single
            // zero byte, while the descriptor gives its size as 0.
            if (contents->empty()) return global_copy("", 1);
            return global_copy(contents->data(), contents->size());
        } else if (cf == CF_DIB || cf == CF_DIBV5) {
            if (!decoded_pixels()) return nullptr;
            bytes = dib_block(pixels_->width, pixels_->height, pixels_->bgra.data(), cf == CF_DIBV5);
        } else if (cf == CF_UNICODETEXT) {
            bytes = unicode_text_block(path);
        } else if (cf == drop_effect_format()) {
            const DWORD copy = DROPEFFECT_COPY;
            return global_copy(&copy, sizeof copy);
        } else {
            return NO_SUCH_FORMAT;
        }
        return global_copy(bytes.data(), bytes.size());
    }

    // The file's bytes, read at the first request; null when the file cannot
    // be read (deleted, locked), which is tried again at the next request.
    const std::vector<std::uint8_t>* file_bytes() {
        if (!file_bytes_) {
            FileBytes read = read_whole_file(path_);
            if (read.error) return nullptr;
            file_bytes_ = std::vector<std::uint8_t>(read.bytes.begin(), read.bytes.end());
        }
        return &*file_bytes_;
    }

    // The decoded image, kept once decoding succeeded.
    bool decoded_pixels() {
        if (pixels_) return true;
        DecodedImage decoded = decode_image_file(path_);
        if (!decoded.bitmap) return false;
        pixels_ = Pixels{decoded.bitmap->width, decoded.bitmap->height, std::move(decoded.bitmap->pixels)};
        return true;
    }

    std::filesystem::path path_;
    std::optional<std::vector<std::uint8_t>> file_bytes_;
    std::optional<Pixels> pixels_;
    std::vector<std::pair<FORMATETC, STGMEDIUM>> stored_;  // arrival order; the media are ours
};

class DragDropSource final : public ComObject<IDropSource> {
public:
    DragDropSource() : ComObject(IID_IDropSource) {}

    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape_pressed, DWORD key_state) override {
        POINT cursor;
        // DoDragDrop calls this repeatedly while the drag runs, which lets the card follow the
        // cursor: with the cursor at (100, 200) its corner goes to (114, 214).
        if (HWND card = drag_preview.load(); card && GetCursorPos(&cursor))
            SetWindowPos(card, nullptr, cursor.x + DRAG_CARD_OFFSET, cursor.y + DRAG_CARD_OFFSET, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Escape is checked before the button, so it cancels even when the button is up as well.
        // Otherwise the drag lasts as long as the left button is held, and letting go drops.
        if (escape_pressed) return DRAGDROP_S_CANCEL;
        return key_state & MK_LBUTTON ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

// The floating card with the image beside the cursor; null when the image
// does not decode or a window cannot be made (the drag goes on without it).
HWND show_drag_card(const std::filesystem::path& path) {
    DecodedImage decoded = decode_image_file(path);
    if (!decoded.bitmap) return nullptr;
    const std::vector<std::uint8_t> card =
        draw_drag_card(decoded.bitmap->pixels.data(), decoded.bitmap->width, decoded.bitmap->height);
    std::optional<DibSurface> surface = create_layered_surface(DRAG_CARD_WIDTH, DRAG_CARD_HEIGHT);
    if (!surface) return nullptr;
    // The card is 96 x 64 pixels of 4 bytes, 24576 bytes in all, and already premultiplied, as
    // per-pixel alpha in a layered window requires.
    std::memcpy(surface->bits, card.data(), card.size());
    POINT cursor;
    if (!GetCursorPos(&cursor)) cursor = POINT{0, 0};
    const POINT at{cursor.x + DRAG_CARD_OFFSET, cursor.y + DRAG_CARD_OFFSET};
    // WS_EX_TRANSPARENT lets the mouse through to what lies beneath, so the card does not become
    // the drop target itself.
    HWND window = create_layered_window(DRAG_PREVIEW_CLASS, DefWindowProcW, nullptr,
                                        {at.x, at.y, at.x + DRAG_CARD_WIDTH, at.y + DRAG_CARD_HEIGHT},
                                        WS_EX_TRANSPARENT);
    if (!window) return nullptr;
    show_layered_bitmap(window, surface->bitmap.get(), at, SIZE{DRAG_CARD_WIDTH, DRAG_CARD_HEIGHT}, 255);
    // Shown without being activated, so the focus stays where it is during the drag.
    ShowWindow(window, SW_SHOWNOACTIVATE);
    return window;
}

}  // namespace

IDataObject* create_drag_data_object(const std::filesystem::path& path) { return new DragDataObject(path); }

IDropSource* create_drag_drop_source() { return new DragDropSource(); }

HWND drag_preview_window() { return drag_preview.load(); }

// The calling thread must have OLE initialised, or DoDragDrop fails. A negative result is an
// error; otherwise it is the drop effect in place of an HRESULT: 1 for a copy, 0 when nothing was
// taken.
HRESULT start_image_drag(const std::filesystem::path& path) {
    ComPtr<IDataObject> data;
    *data.put() = create_drag_data_object(path);
    ComPtr<IDropSource> source;
    *source.put() = create_drag_drop_source();
    drag_log(drag_start_line(path_to_utf8(path)));

    const HWND card = show_drag_card(path);
    if (card) {
        drag_preview.exchange(card);
        drag_log(drag_preview_line(reinterpret_cast<std::uintptr_t>(card)));
    }
    DWORD effect = 0;
    const HRESULT hr = DoDragDrop(data.get(), source.get(), DROPEFFECT_COPY, &effect);
    // The slot is cleared before the window is destroyed, so that drag_preview_window does not
    // hand out a dead handle.
    drag_preview.exchange(nullptr);
    if (card) DestroyWindow(card);
    drag_log(drag_result_line(hr, effect));
    // DRAGDROP_S_DROP and DRAGDROP_S_CANCEL are both positive, so a cancelled drag is not an error
    // here and yields its effect.
    return hr < 0 ? hr : static_cast<HRESULT>(effect);
}

}  // namespace zorvek
