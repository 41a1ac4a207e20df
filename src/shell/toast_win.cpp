/*
 * Sends toasts through the WinRT notification interfaces, registers the app id they need and
 * handles their events. A show function builds the content, attaches handlers where clicks matter
 * and passes both to the current sender, which is either the WinRT one or a replacement set
 * through set_toast_sender. When Windows raises an event, a ToastHandler forwards it to the
 * matching on_toast function; a click is put in the activation queue for another part of the
 * program to take. Errors come back as ToastError values and end up in the log. Registration with
 * register_for_toasts should come before the first toast, since Windows looks up the name and icon
 * under the app id.
 */
#include "shell/toast_win.hpp"

#include "shell/app_win.hpp"
#include "shell/config.hpp"
#include "shell/hotkey_win.hpp"
#include "shell/startup_win.hpp"
#include "base/text.hpp"

#include "shell/toast_winrt_win.hpp"

#include <objbase.h>
#include <objidl.h>
#include <roapi.h>
#include <winstring.h>

#include <atomic>
#include <cstdio>
#include <utility>
#include <vector>

namespace zorvek {

namespace {

using namespace winrt_abi;

// Both character types are 16 bits wide on Windows. The view copies nothing, so the text behind it
// must outlive it.
std::u16string_view as_u16(std::wstring_view w) { return {reinterpret_cast<const char16_t*>(w.data()), w.size()}; }
const wchar_t* as_wide(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

std::string path_text(const std::filesystem::path& p) { return path_to_utf8(p); }

std::string wide_to_utf8(std::wstring_view w) { return utf16_to_utf8_lossy(as_u16(w)); }

template <typename T>
using Com = ComPtr<T>;

// Owns one WinRT string and deletes it at the end of its scope; copying is off because two owners
// would delete the same handle. An empty text gives a null handle with a success code, so status()
// and not the handle tells whether creation worked.
class HString {
public:
    explicit HString(std::u16string_view text) {
        hr_ = WindowsCreateString(reinterpret_cast<const wchar_t*>(text.data()), static_cast<UINT32>(text.size()), &h_);
    }
    HString(const HString&) = delete;
    HString& operator=(const HString&) = delete;
    ~HString() {
        if (h_) WindowsDeleteString(h_);
    }
    HSTRING get() const { return h_; }
    HRESULT status() const { return hr_; }

private:
    HSTRING h_ = nullptr;
    HRESULT hr_ = S_OK;
};

// Copies the text and leaves the handle with the caller, who still has to delete it. A null handle
// is WinRT's empty string.
std::string hstring_text(HSTRING h) {
    UINT32 len = 0;
    const wchar_t* raw = WindowsGetStringRawBuffer(h, &len);
    return utf16_to_utf8_lossy(as_u16(std::wstring_view(raw ? raw : L"", raw ? len : 0)));
}

ToastError os_error(HRESULT hr) {
    std::string text;
    wchar_t* buf = nullptr;
    // With the allocate flag the system stores a buffer of its own in buf, which is why its
    // address is passed under a cast and why LocalFree is needed. If there is no message the text
    // stays empty and just the code is reported.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    if (n != 0 && buf != nullptr) text = utf16_to_utf8_lossy(as_u16(std::wstring_view(buf, n)));
    if (buf != nullptr) LocalFree(buf);
    return ToastError::os(static_cast<std::uint32_t>(hr), std::move(text));
}

ToastError io_error(LSTATUS code) {
    // The Win32 code is wrapped as an HRESULT so both kinds of error print alike: code 5, access
    // denied, becomes 0x80070005.
    ToastError e = os_error(HRESULT_FROM_WIN32(static_cast<DWORD>(code)));
    e.kind = ToastErrorKind::Io;
    return e;
}

// Fetches the object that carries a WinRT class's static methods or constructors. WinRT must
// already be initialized, otherwise the call returns an error.
template <typename T>
HRESULT activation_factory(const char16_t* class_name, const GUID& iid, Com<T>& out) {
    const HString name(class_name);
    if (FAILED(name.status())) return name.status();
    return RoGetActivationFactory(name.get(), iid, out.put_void());
}

// The WinRT sender: notifier for the app id, XML document, toast, expiration, handlers, show.
class WinRtToastSender final : public ToastSender {
public:
    std::optional<ToastError> show(const ToastHandlers& handlers, const ToastContent& content) override {
        // Each step needs the object from the step before, and the first failure ends the call
        // with that step's error. The Com members release what was obtained so far on each of
        // these returns.
        HRESULT hr;
        Com<IToastNotificationManagerStatics> manager;
        if (FAILED(hr = activation_factory(u"Windows.UI.Notifications.ToastNotificationManager",
                                           IID_IToastNotificationManagerStatics, manager))) {
            return os_error(hr);
        }
        const HString app_id(handlers.app_id);
        Com<IToastNotifier> notifier;
        if (FAILED(hr = manager->CreateToastNotifierWithId(app_id.get(), notifier.put()))) return os_error(hr);

        const HString doc_class(u"Windows.Data.Xml.Dom.XmlDocument");
        Com<IInspectable> doc_object;
        if (FAILED(hr = RoActivateInstance(doc_class.get(), doc_object.put()))) return os_error(hr);
        Com<IXmlDocumentIO> doc_io;
        // One document object is used through two interfaces: this one loads the XML text, while
        // the toast factory below expects IXmlDocument.
        if (FAILED(hr = doc_object->QueryInterface(IID_IXmlDocumentIO, doc_io.put_void()))) return os_error(hr);
        const HString xml(utf8_to_utf16(render_toast_xml(content)).value_or(u"<toast/>"));
        if (FAILED(hr = doc_io->LoadXml(xml.get()))) return os_error(hr);
        Com<IXmlDocument> doc;
        if (FAILED(hr = doc_object->QueryInterface(IID_IXmlDocument, doc.put_void()))) return os_error(hr);

        Com<IToastNotificationFactory> factory;
        if (FAILED(hr = activation_factory(u"Windows.UI.Notifications.ToastNotification", IID_IToastNotificationFactory,
                                           factory))) {
            return os_error(hr);
        }
        Com<IToastNotification> toast;
        if (FAILED(hr = factory->CreateToastNotification(doc.get(), toast.put()))) return os_error(hr);

        if (content.expires_after_secs) {
            Com<IPropertyValueStatics> values;
            if (FAILED(hr = activation_factory(u"Windows.Foundation.PropertyValue", IID_IPropertyValueStatics, values))) {
                return os_error(hr);
            }
            FILETIME now;
            GetSystemTimeAsFileTime(&now);
            // FILETIME and the WinRT DateTime both count 100-nanosecond ticks from 1601, so no
            // conversion is needed. Fifteen seconds add 150,000,000 ticks. The seconds are widened
            // to 64 bits first, since a 32-bit product would overflow from 430 seconds on.
            const std::int64_t ticks = (static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
            Com<IInspectable> boxed;
            if (FAILED(hr = values->CreateDateTime(DateTime{ticks + std::int64_t{*content.expires_after_secs} * 10'000'000},
                                                   boxed.put()))) {
                return os_error(hr);
            }
            // The expiry property takes a nullable date, so the value is boxed as an object and
            // then asked for its reference interface.
            Com<IReferenceDateTime> when;
            if (FAILED(hr = boxed->QueryInterface(IID_IReferenceDateTime, when.put_void()))) return os_error(hr);
            if (FAILED(hr = toast->put_ExpirationTime(when.get()))) return os_error(hr);
        }

        // Handlers are attached before Show, so an event raised right after the toast appears is
        // not lost. The one token is overwritten each time because handlers are not removed later.
        // Empty handlers are skipped.
        EventRegistrationToken token{};
        if (handlers.activated && FAILED(hr = toast->add_Activated(handlers.activated.get(), &token))) return os_error(hr);
        if (handlers.dismissed && FAILED(hr = toast->add_Dismissed(handlers.dismissed.get(), &token))) return os_error(hr);
        if (handlers.failed && FAILED(hr = toast->add_Failed(handlers.failed.get(), &token))) return os_error(hr);

        if (FAILED(hr = notifier->Show(toast.get()))) return os_error(hr);
        return std::nullopt;
    }
};

// Not owned: a replacement sender must stay alive until it has been taken out again with
// set_toast_sender(nullptr). Null selects the WinRT sender.
std::atomic<ToastSender*> g_test_sender{nullptr};

ToastSender& current_sender() {
    ToastSender* s = g_test_sender.load();
    return s != nullptr ? *s : winrt_toast_sender();
}

enum class HandlerKind { Activated, Dismissed, Failed };

// An agile delegate: callable on any thread, answering IAgileObject and the
// free-threaded marshaller besides its own delegate interface.
class ToastHandler final : public ITypedEventHandler, public IAgileObject {
public:
    ToastHandler(HandlerKind kind, std::optional<std::filesystem::path> image_path)
        : kind_(kind), image_path_(std::move(image_path)) {
        // The marshaller is aggregated, with this object as its outer one. If it cannot be created
        // the handler still works but does not answer for IMarshal.
        if (FAILED(CoCreateFreeThreadedMarshaler(static_cast<ITypedEventHandler*>(this), &marshaler_))) marshaler_ = nullptr;
    }
    ToastHandler(const ToastHandler&) = delete;
    ToastHandler& operator=(const ToastHandler&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // COM tells objects apart by their IUnknown pointer. This class inherits IUnknown twice,
        // so the same base must be used for it every time.
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, own_iid())) {
            *out = static_cast<ITypedEventHandler*>(this);
        } else if (IsEqualGUID(riid, IID_IAgileObject)) {
            *out = static_cast<IAgileObject*>(this);
        } else if (IsEqualGUID(riid, IID_IMarshal) && marshaler_ != nullptr) {
            // No AddRef follows here, because the inner object's own QueryInterface already counts
            // the reference it hands out.
            return marshaler_->QueryInterface(riid, out);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1) + 1; }
    ULONG STDMETHODCALLTYPE Release() override {
        // fetch_sub returns the old count, so one is taken off to get the number left. Just the
        // thread that reaches zero deletes the object, and it reads no member after that.
        const ULONG left = refs_.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }
    // The three event types share this signature, so one class serves them all and the kind picks
    // the function. The arguments arrive untyped, and each function asks them for the interface it
    // needs.
    HRESULT STDMETHODCALLTYPE Invoke(IInspectable* sender, IInspectable* args) override {
        switch (kind_) {
            case HandlerKind::Activated: return on_toast_activated(sender, args, image_path_);
            case HandlerKind::Dismissed: return on_toast_dismissed(sender, args);
            case HandlerKind::Failed: return on_toast_failed(sender, args);
        }
        return S_OK;
    }

private:
    // Private, so a handler cannot live on the stack or be deleted directly; it goes away through
    // Release.
    ~ToastHandler() {
        if (marshaler_ != nullptr) marshaler_->Release();
    }
    // Each delegate type has its own interface id, and a handler answers only to the one for its
    // kind, so it cannot be taken for a handler of another event.
    const GUID& own_iid() const {
        switch (kind_) {
            case HandlerKind::Activated: return IID_ActivatedHandler;
            case HandlerKind::Dismissed: return IID_DismissedHandler;
            case HandlerKind::Failed: break;
        }
        return IID_FailedHandler;
    }

    // Starts at one, which is the creator's reference.
    std::atomic<ULONG> refs_{1};
    HandlerKind kind_;
    std::optional<std::filesystem::path> image_path_;
    // The inner object's own IUnknown; this reference is released in the destructor.
    IUnknown* marshaler_ = nullptr;
};

// None means that the sender was missing or could not give a tag. A toast that simply has no tag
// gives an empty text, which the log shows as Some("").
std::optional<std::string> read_tag(IInspectable* sender) {
    if (sender == nullptr) return std::nullopt;
    Com<IToastNotification2> toast;
    if (FAILED(sender->QueryInterface(IID_IToastNotification2, toast.put_void()))) return std::nullopt;
    HSTRING tag = nullptr;
    if (FAILED(toast->get_Tag(&tag))) return std::nullopt;
    std::string text = hstring_text(tag);
    if (tag != nullptr) WindowsDeleteString(tag);
    return text;
}

LSTATUS set_string_value(HKEY key, const wchar_t* name, const std::wstring& value) {
    // The size counts bytes and includes the terminating zero: the six letters of Zorvek take 14
    // bytes.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

std::optional<ToastError> register_app_id(const std::filesystem::path& icon) {
    // Checked before the key is created, so a relative icon path leaves the registry untouched.
    if (!is_absolute_windows_path(as_u16(icon.native()))) return ToastError::invalid_path();
    const std::wstring key_path = L"SOFTWARE\\Classes\\AppUserModelId\\" + std::wstring(as_wide(APP_USER_MODEL_ID));
    HKEY key = nullptr;
    LSTATUS rc = RegCreateKeyExW(HKEY_CURRENT_USER, key_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                 nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return io_error(rc);
    std::optional<ToastError> result;
    // Invalid UTF-16 in the path is carried over as U+FFFD.
    const std::u16string icon_text = utf8_to_utf16(path_text(icon)).value_or(u"");
    // The name is written first, and a failure there skips the icon. Either way rc holds the code
    // that failed, and the key is closed below on both outcomes.
    if ((rc = set_string_value(key, L"DisplayName", as_wide(TOAST_DISPLAY_NAME))) != ERROR_SUCCESS ||
        (rc = set_string_value(key, L"IconUri", as_wide(icon_text))) != ERROR_SUCCESS) {
        result = io_error(rc);
    }
    RegCloseKey(key);
    return result;
}

// A failure here is only logged and not passed on, so toasts can still be tried. The step that
// failed, opening or writing, leaves its code in rc for the shared report at the end.
void allow_urgent_notifications() {
    const std::wstring key_path = L"Software\\Microsoft\\Windows\\CurrentVersion\\Notifications\\Settings\\" +
                                  std::wstring(as_wide(APP_USER_MODEL_ID));
    HKEY key = nullptr;
    LSTATUS rc = RegCreateKeyExW(HKEY_CURRENT_USER, key_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
    if (rc == ERROR_SUCCESS) {
        const DWORD one = 1;
        rc = RegSetValueExW(key, L"AllowUrgentNotifications", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
        RegCloseKey(key);
    }
    if (rc == ERROR_SUCCESS) {
        toast_log("urgent: AllowUrgentNotifications=1 set");
    } else {
        toast_log("urgent: registry write failed: " + wide_to_utf8(system_error_text(static_cast<DWORD>(rc))));
    }
}

void print_stderr(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

ToastSender& winrt_toast_sender() {
    // Created on first use, and the language guarantees that this happens once even when several
    // threads get here together. The sender keeps no state between toasts.
    static WinRtToastSender sender;
    return sender;
}

void set_toast_sender(ToastSender* sender) { g_test_sender.store(sender); }

std::optional<std::filesystem::path> install_toast_icon() {
    if (const auto dir = toast_data_dir()) {
        const auto icon = *dir / L"zorvek.png";
        if (ensure_toast_icon_file(icon)) return icon;
    }
    // Without a data folder or a writable icon file, the path of the running program stands in for
    // the icon. If that is unknown too, the result is none and registration is skipped.
    return running_executable_path();
}

void register_for_toasts() {
    if (const auto icon = install_toast_icon()) {
        if (const auto error = register_app_id(*icon)) {
            const std::string text = error->debug_text();
            toast_log("register: error " + text);
            print_stderr("Failed to register app for notifications: " + text + "\n");
        } else {
            toast_log("register: ok (icon=" + path_text(*icon) + ")");
        }
    } else {
        toast_log("register: skipped (no icon path)");
    }
    // Runs whether or not the registration above worked, as the two use separate keys.
    allow_urgent_notifications();
}

ToastHandlers attach_toast_handlers(std::optional<std::filesystem::path> image_path) {
    // A new handler begins with one reference, and its raw pointer goes straight into the empty
    // slot with no further AddRef, so the slot takes over that first reference. Only the click
    // handler is given the image path.
    ToastHandlers h;
    *h.activated.put() = new ToastHandler(HandlerKind::Activated, std::move(image_path));
    *h.dismissed.put() = new ToastHandler(HandlerKind::Dismissed, std::nullopt);
    *h.failed.put() = new ToastHandler(HandlerKind::Failed, std::nullopt);
    return h;
}

void show_capture_toast(const std::filesystem::path& path) {
    const std::string display_name = path.has_filename() ? path_text(path.filename()) : "screenshot.png";
    std::optional<std::string> hero;
    // A path that cannot become a URL costs the toast its picture, not the toast itself; the
    // reason is logged and sending goes on.
    if (auto url = file_url_from_path(as_u16(path.native()))) {
        hero = std::move(url);
    } else {
        toast_log("hero-image error for " + path_text(path) + ": " + ToastError::invalid_path().debug_text());
    }
    // Read now because hero is moved from on the next line, while the log line below still needs
    // the answer.
    const bool has_hero = hero.has_value();
    const ToastContent content = capture_toast_content(display_name, std::move(hero));
    const ToastHandlers handlers = attach_toast_handlers(path);
    toast_log("submit capture: filename=" + display_name + " hero=" + (has_hero ? "true" : "false"));
    if (const auto error = current_sender().show(handlers, content)) {
        const std::string text = error->debug_text();
        toast_log("submit capture error: " + text);
        print_stderr("Failed to show toast: " + text + "\n");
    } else {
        toast_log("submit capture ok: " + display_name);
    }
}

void show_clipboard_toast() {
    const ToastContent content = clipboard_toast_content();
    // With no image path, a click is queued with an empty path, which is how the receiver tells
    // this toast from a capture toast.
    const ToastHandlers handlers = attach_toast_handlers(std::nullopt);
    toast_log("submit clipboard-only");
    if (const auto error = current_sender().show(handlers, content)) {
        const std::string text = error->debug_text();
        toast_log("submit clipboard-only error: " + text);
        print_stderr("Failed to show toast: " + text + "\n");
    } else {
        toast_log("submit clipboard-only ok");
    }
}

void show_running_toast(bool forwarded) {
    // The published shortcut is the Config's, so the hook's values name it.
    const std::string hotkey_text = format_hotkey(hook_modifiers.load(std::memory_order_relaxed),
                                                  hook_key.load(std::memory_order_relaxed));
    // Empty handlers mean that clicking this toast queues nothing. A failure goes to the log but
    // not to stderr, unlike with the capture and clipboard toasts.
    if (const auto error = current_sender().show(ToastHandlers{}, running_toast_content(forwarded, hotkey_text))) {
        toast_log("submit ready error: " + error->debug_text());
    }
}

void show_updated_toast() {
    if (const auto error = current_sender().show(ToastHandlers{}, updated_toast_content(APP_VERSION))) {
        toast_log("submit updated error: " + error->debug_text());
    }
}

HRESULT on_toast_activated(IInspectable* sender, IInspectable* args, const std::optional<std::filesystem::path>& image_path) {
    const auto tag = read_tag(sender);
    std::string arguments;
    if (args != nullptr) {
        Com<IToastActivatedEventArgs> activated;
        if (SUCCEEDED(args->QueryInterface(IID_IToastActivatedEventArgs, activated.put_void()))) {
            HSTRING text = nullptr;
            if (SUCCEEDED(activated->get_Arguments(&text))) {
                arguments = hstring_text(text);
                if (text != nullptr) WindowsDeleteString(text);
            }
        }
    }
    // The click is queued whether or not the tag and arguments could be read, since those serve
    // only the log line. Queuing also keeps the work of opening the image out of this callback,
    // which Windows may run on a thread of its own.
    push_toast_activation(ToastActivation{image_path});
    if (arguments.empty()) {
        toast_log("activated: (no args)");
    } else {
        toast_log("activated: arg=" + quoted_text(arguments) + " tag=" + format_toast_tag(tag));
    }
    return S_OK;
}

HRESULT on_toast_dismissed(IInspectable* sender, IInspectable* args) {
    const auto tag = read_tag(sender);
    std::string_view reason;
    if (args != nullptr) {
        Com<IToastDismissedEventArgs> dismissed;
        // Starts out of range, and a value that dismissal_reason_name does not know gives an empty
        // text, so a failed read and an unknown reason both end in the error line below.
        std::int32_t value = -1;
        if (SUCCEEDED(args->QueryInterface(IID_IToastDismissedEventArgs, dismissed.put_void())) &&
            SUCCEEDED(dismissed->get_Reason(&value))) {
            reason = dismissal_reason_name(value);
        }
    }
    if (!reason.empty()) {
        toast_log("dismissed: " + std::string(reason) + " tag=" + format_toast_tag(tag));
    } else {
        toast_log("dismissed (error): " + ToastError::invalid_dismissal_reason().debug_text());
    }
    return S_OK;
}

HRESULT on_toast_failed(IInspectable* sender, IInspectable* args) {
    const auto tag = read_tag(sender);
    ToastError error = ToastError::unknown();
    if (args != nullptr) {
        Com<IToastFailedEventArgs> failed;
        HRESULT code = S_OK;
        if (SUCCEEDED(args->QueryInterface(IID_IToastFailedEventArgs, failed.put_void())) &&
            SUCCEEDED(failed->get_ErrorCode(&code)) && code < 0) {
            error = os_error(code);
        }
    }
    toast_log("failed: " + error.debug_text() + " tag=" + format_toast_tag(tag));
    return S_OK;
}

}  // namespace zorvek
