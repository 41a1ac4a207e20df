/*
 * Drives the toast functions from the call to the log file, with a recording sender in place of
 * the Windows one. The fixture points APPDATA at a folder of its own, so toast.log can be read
 * back as the account of what happened. Event handlers are invoked directly with small fake WinRT
 * objects, whose reference counts follow COM rules, and clicks are then taken from the activation
 * queue. Sender, environment variable and queue are shared by the whole process, so SetUp prepares
 * them anew for each test.
 */
#include "shell/toast_win.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "shell/hotkey_win.hpp"
#include "shell/toast_winrt_win.hpp"

#include <winstring.h>

namespace zorvek {
namespace {

namespace fs = std::filesystem;
using namespace winrt_abi;

// Records what would have been shown.
struct RecordingSender : ToastSender {
    std::vector<std::string> xml;
    std::vector<bool> had_handlers;
    std::vector<std::optional<std::uint32_t>> expiry;
    // Returned by show as it is: empty means the toast went out, an error sends the caller down
    // its failure path.
    std::optional<ToastError> fail_with;

    std::optional<ToastError> show(const ToastHandlers& handlers, const ToastContent& content) override {
        xml.push_back(render_toast_xml(content));
        // True just when the three handlers are present together; a toast with one missing is
        // recorded as having none.
        had_handlers.push_back(handlers.activated && handlers.dismissed && handlers.failed);
        expiry.push_back(content.expires_after_secs);
        EXPECT_EQ(handlers.app_id, u"Zorvek.Zorvek");
        return fail_with;
    }
};

// Gives toast.log a folder of its own and puts a recording sender in place.
class ToastWin : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id in the name keeps test programs running side by side out of each other's
        // folders.
        root_ = fs::path(temp) / (L"zorvek-toast-" + std::to_wstring(GetCurrentProcessId()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        // Changes the variable for this process alone; the toast code derives the places of its
        // log and icon from it.
        _wputenv_s(L"APPDATA", root_.c_str());
        // The sender is registered by address and stays owned by the fixture.
        set_toast_sender(&sender_);
        while (pop_toast_activation()) {
        }
    }
    void TearDown() override {
        // The real sender has to come back before the fixture destroys sender_, or the registered
        // pointer would dangle.
        set_toast_sender(nullptr);
        fs::remove_all(root_);
    }
    // A log that was not created gives an empty list, because the stream fails to open and the
    // loop does not run; tests that expect silence rely on this.
    std::vector<std::string> log() const {
        std::ifstream in(root_ / L"Zorvek" / L"toast.log", std::ios::binary);
        std::vector<std::string> out;
        const std::regex stamp(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] )");
        for (std::string line; std::getline(in, line);) {
            EXPECT_TRUE(std::regex_search(line, stamp)) << line;
            // Cuts off the 26-character stamp. A line too short to have one is kept whole, so it
            // shows up in the comparison.
            out.push_back(line.size() > 26 ? line.substr(26) : line);
        }
        return out;
    }

    fs::path root_;
    RecordingSender sender_;
};

TEST_F(ToastWin, CaptureToastCarriesThePictureAndLogsItsSubmission) {
    const fs::path png = L"C:\\Users\\A&B\\Pictures #1\\Zorvek_\u00e9 1.png";
    show_capture_toast(png);
    ASSERT_EQ(sender_.xml.size(), 1u);
    // The expected address holds a bare &, as a URL may; rendering escapes it, which the next
    // check confirms in the finished XML.
    EXPECT_EQ(sender_.xml[0], render_toast_xml(capture_toast_content(
                                  "Zorvek_\xC3\xA9 1.png",
                                  "file:///C:/Users/A&B/Pictures%20%231/Zorvek_%C3%A9%201.png")));
    EXPECT_NE(sender_.xml[0].find("src=\"file:///C:/Users/A&amp;B/"), std::string::npos);
    EXPECT_TRUE(sender_.had_handlers[0]);
    EXPECT_EQ(log(), (std::vector<std::string>{"submit capture: filename=Zorvek_\xC3\xA9 1.png hero=true",
                                               "submit capture ok: Zorvek_\xC3\xA9 1.png"}));
}

TEST_F(ToastWin, RelativeSavePathGoesOutWithoutPicture) {
    show_capture_toast(L"shots\\x.png");
    ASSERT_EQ(sender_.xml.size(), 1u);
    EXPECT_EQ(sender_.xml[0].find("<image"), std::string::npos);
    // A path without a root has no file URL. That costs the toast its picture and adds one log
    // line, but the toast itself still goes out under the bare file name.
    EXPECT_EQ(log(), (std::vector<std::string>{"hero-image error for shots\\x.png: InvalidPath",
                                               "submit capture: filename=x.png hero=false", "submit capture ok: x.png"}));
}

TEST_F(ToastWin, FailedShowsAreLoggedPerToast) {
    sender_.fail_with = ToastError::os(0x80070005u, "Access is denied.");
    show_capture_toast(L"C:\\a.png");
    show_clipboard_toast();
    show_running_toast(false);
    show_updated_toast();
    // Capture and clipboard toasts log their submission before showing, the other two log nothing
    // but a failure, so four failed toasts leave six lines. The running toast appears under the
    // name "ready".
    EXPECT_EQ(log(), (std::vector<std::string>{
                         "submit capture: filename=a.png hero=true",
                         "submit capture error: Os(Access is denied. (0x80070005))",
                         "submit clipboard-only",
                         "submit clipboard-only error: Os(Access is denied. (0x80070005))",
                         "submit ready error: Os(Access is denied. (0x80070005))",
                         "submit updated error: Os(Access is denied. (0x80070005))",
                     }));
}

TEST_F(ToastWin, RunningAndUpdatedToastsNameTheShortcutAndVersionAndExpire) {
    // The toast text is built from these two shared hotkey values; 6 together with S has to read
    // as Ctrl+Shift+S.
    hook_modifiers.store(6);
    hook_key.store('S');
    show_running_toast(true);
    show_updated_toast();
    ASSERT_EQ(sender_.xml.size(), 2u);
    EXPECT_EQ(sender_.xml[0], render_toast_xml(running_toast_content(true, "Ctrl+Shift+S")));
    EXPECT_EQ(sender_.xml[1], render_toast_xml(updated_toast_content("1.0.0")));
    // The running toast goes out without event handlers, so a click on it queues nothing.
    EXPECT_FALSE(sender_.had_handlers[0]);
    EXPECT_EQ(sender_.expiry[0], 15u);
    EXPECT_EQ(sender_.expiry[1], 15u);
    EXPECT_TRUE(log().empty());  // success writes nothing for these two
}

TEST_F(ToastWin, WineHasNoToastPlatformSoTheRealSenderFails) {
    // Null selects the real sender. The test therefore needs a system on which showing a toast
    // fails, such as the Wine its name mentions.
    set_toast_sender(nullptr);
    show_clipboard_toast();
    const auto lines = log();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "submit clipboard-only");
    EXPECT_TRUE(lines[1].starts_with("submit clipboard-only error: Os(")) << lines[1];
}

TEST_F(ToastWin, RelativeAppDataRegistersNothingButStillAllowsUrgentToasts) {
    const fs::path old_cwd = fs::current_path();
    // A relative APPDATA is resolved against the working directory, so moving into root_ first
    // makes "rel" land inside the test folder.
    fs::current_path(root_);
    _wputenv_s(L"APPDATA", L"rel");
    ::testing::internal::CaptureStderr();
    register_for_toasts();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The working directory belongs to the whole process, and Windows does not delete a folder
    // that is still in use as one, so it must be restored before TearDown.
    fs::current_path(old_cwd);

    // The icon went into the relative folder, the log too.
    EXPECT_TRUE(fs::exists(root_ / L"rel" / L"Zorvek" / L"zorvek.png"));
    std::ifstream in(root_ / L"rel" / L"Zorvek" / L"toast.log", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(26));
    // Registration stops at the relative icon path, yet the urgent setting is still made
    // afterwards, so the two steps must not depend on each other.
    EXPECT_EQ(lines, (std::vector<std::string>{"register: error InvalidPath", "urgent: AllowUrgentNotifications=1 set"}));
    EXPECT_EQ(err, "Failed to register app for notifications: InvalidPath\n");
}

// {AF86E2E0-B12D-4C6A-9C5A-D7AA65101E90}
constexpr GUID IID_Inspectable = {0xaf86e2e0, 0xb12d, 0x4c6a, {0x9c, 0x5a, 0xd7, 0xaa, 0x65, 0x10, 0x1e, 0x90}};

// Minimal WinRT objects standing in for the event arguments and the toast.
template <class I>
struct FakeInspectable : I {
    // Starts at one: whoever creates the object owns that first reference.
    std::atomic<ULONG> refs{1};
    GUID iid;
    explicit FakeInspectable(const GUID& own) : iid(own) {}
    // Release deletes through this base type, so the destructor must be virtual for members of
    // derived fakes, such as the argument text, to be freed.
    virtual ~FakeInspectable() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_Inspectable) || IsEqualGUID(riid, iid)) {
            *out = static_cast<I*>(this);
            // A successful query hands out a new reference, which the caller has to release.
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is copied first because the object, and refs with it, is gone after the
        // delete.
        const ULONG left = --refs;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) override { return E_NOTIMPL; }
};

struct FakeActivatedArgs : FakeInspectable<IToastActivatedEventArgs> {
    std::wstring arguments;
    explicit FakeActivatedArgs(std::wstring a) : FakeInspectable(IID_IToastActivatedEventArgs), arguments(std::move(a)) {}
    HRESULT STDMETHODCALLTYPE get_Arguments(HSTRING* value) override {
        // The caller owns the new string and has to delete it. A length of zero gives a null
        // handle, the WinRT form of an empty text.
        return WindowsCreateString(arguments.c_str(), UINT32(arguments.size()), value);
    }
};

struct FakeDismissedArgs : FakeInspectable<IToastDismissedEventArgs> {
    // Kept as a plain integer so that a test can pass a reason outside the enumeration, such as 7.
    std::int32_t reason;
    explicit FakeDismissedArgs(std::int32_t r) : FakeInspectable(IID_IToastDismissedEventArgs), reason(r) {}
    HRESULT STDMETHODCALLTYPE get_Reason(std::int32_t* value) override {
        *value = reason;
        return S_OK;
    }
};

struct FakeFailedArgs : FakeInspectable<IToastFailedEventArgs> {
    HRESULT code;
    explicit FakeFailedArgs(HRESULT c) : FakeInspectable(IID_IToastFailedEventArgs), code(c) {}
    HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* value) override {
        *value = code;
        return S_OK;
    }
};

// A handler receives the toast as a plain IInspectable and has to query for this interface to read
// the tag, so that is the identity the fake answers to.
struct FakeToast : FakeInspectable<IToastNotification2> {
    FakeToast() : FakeInspectable(IID_IToastNotification2) {}
    HRESULT STDMETHODCALLTYPE put_Tag(HSTRING) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Tag(HSTRING* value) override {
        *value = nullptr;  // the program sets no tag: an empty text
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Group(HSTRING) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Group(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_SuppressPopup(boolean) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_SuppressPopup(boolean*) override { return E_NOTIMPL; }
};

// Takes over the creator's reference: the count goes from 1 to 2 with the query and back to 1 with
// the release. The caller must release the result once.
IInspectable* as_inspectable(IUnknown* object) {
    IInspectable* out = nullptr;
    object->QueryInterface(IID_Inspectable, reinterpret_cast<void**>(&out));
    object->Release();  // the query holds the reference now
    return out;
}

TEST_F(ToastWin, ClicksQueueThePathAndEveryEventIsLogged) {
    const fs::path png = L"C:\\shots\\a.png";
    ToastHandlers handlers = attach_toast_handlers(png);
    ToastHandlers clipboard = attach_toast_handlers(std::nullopt);

    IInspectable* toast = as_inspectable(new FakeToast);
    IInspectable* with_args = as_inspectable(new FakeActivatedArgs(L"a\"b\n"));
    IInspectable* empty_args = as_inspectable(new FakeActivatedArgs(L""));
    IInspectable* timed_out = as_inspectable(new FakeDismissedArgs(2));
    IInspectable* odd_reason = as_inspectable(new FakeDismissedArgs(7));
    IInspectable* denied = as_inspectable(new FakeFailedArgs(HRESULT(0x80070005)));
    IInspectable* no_code = as_inspectable(new FakeFailedArgs(S_OK));

    // Null sender and arguments must be survived: the click is logged without arguments and still
    // queues its path.
    EXPECT_EQ(handlers.activated.get()->Invoke(nullptr, nullptr), S_OK);
    EXPECT_EQ(handlers.activated.get()->Invoke(toast, with_args), S_OK);
    // An empty argument text is logged just like missing arguments, and these handlers were
    // attached without a path, so the queued click has none either.
    EXPECT_EQ(clipboard.activated.get()->Invoke(toast, empty_args), S_OK);
    EXPECT_EQ(handlers.dismissed.get()->Invoke(toast, timed_out), S_OK);
    // 7 is no known reason, and it ends in the same log line as the missing arguments of the next
    // call.
    EXPECT_EQ(handlers.dismissed.get()->Invoke(nullptr, odd_reason), S_OK);
    EXPECT_EQ(handlers.dismissed.get()->Invoke(nullptr, nullptr), S_OK);
    EXPECT_EQ(handlers.failed.get()->Invoke(nullptr, denied), S_OK);
    // A failure event whose code is S_OK names no error, so it is logged as Unknown.
    EXPECT_EQ(handlers.failed.get()->Invoke(toast, no_code), S_OK);

    // Gives back the one reference as_inspectable left; if the handlers balanced theirs, the count
    // reaches zero and the objects delete themselves.
    for (IInspectable* o : {toast, with_args, empty_args, timed_out, odd_reason, denied, no_code}) o->Release();

    const auto lines = log();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "activated: (no args)");
    // The lines follow the order of the eight Invoke calls. tag=Some("") comes from the fake toast
    // with its empty tag, tag=None from calls with a null toast.
    EXPECT_EQ(lines[1], "activated: arg=\"a\\\"b\\n\" tag=Some(\"\")");
    EXPECT_EQ(lines[2], "activated: (no args)");
    EXPECT_EQ(lines[3], "dismissed: TimedOut tag=Some(\"\")");
    EXPECT_EQ(lines[4], "dismissed (error): InvalidDismissalReason");
    EXPECT_EQ(lines[5], "dismissed (error): InvalidDismissalReason");
    // The message in the middle is left open, and just the kind, the code and the tag are fixed.
    EXPECT_TRUE(lines[6].starts_with("failed: Os(")) << lines[6];
    EXPECT_TRUE(lines[6].ends_with("(0x80070005)) tag=None")) << lines[6];
    EXPECT_EQ(lines[7], "failed: Unknown tag=Some(\"\")");

    // Every activation queued its own copy: two with the path, one without.
    std::vector<std::optional<fs::path>> queued;
    while (auto a = pop_toast_activation()) queued.push_back(a->path);
    EXPECT_EQ(queued, (std::vector<std::optional<fs::path>>{png, png, std::nullopt}));
}

TEST_F(ToastWin, HandlersAreAgileAndCountedAcrossThreads) {
    ToastHandlers handlers = attach_toast_handlers(fs::path(L"C:\\x.png"));
    // A borrowed pointer: handlers holds the one reference that keeps the object alive, so it must
    // outlive the threads below.
    IUnknown* handler = handlers.activated.get();
    void* out = nullptr;
    // IAgileObject has no methods of its own; answering to it tells COM that the handler may be
    // called directly from any apartment. The reference that comes with the answer is released at
    // once.
    EXPECT_EQ(handler->QueryInterface(IID_IAgileObject, &out), S_OK);
    static_cast<IUnknown*>(out)->Release();
    EXPECT_EQ(handler->QueryInterface(IID_IMarshal, &out), S_OK);
    static_cast<IUnknown*>(out)->Release();
    EXPECT_EQ(handler->QueryInterface(IID_ActivatedHandler, &out), S_OK);
    static_cast<IUnknown*>(out)->Release();
    // This object handles activation, so it must refuse the type of another event. out still holds
    // the pointer from the query before, so the null check proves that the refusal clears it.
    EXPECT_EQ(handler->QueryInterface(IID_DismissedHandler, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    // Clicks from several callback threads at once: each one queued, references balanced.
    constexpr int THREADS = 4, EACH = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < EACH; ++i) {
                // Takes and drops a reference around the call, as a COM caller may, so a count
                // that is not atomic would drift under four threads.
                handler->AddRef();
                handlers.activated.get()->Invoke(nullptr, nullptr);
                handler->Release();
            }
        });
    }
    for (auto& th : threads) th.join();
    int queued = 0;
    while (pop_toast_activation()) ++queued;
    // 4 threads with 25 clicks make 100 entries; one lost to a race would show here.
    EXPECT_EQ(queued, THREADS * EACH);
    // With the threads' references balanced, just the one in handlers is left, so adding one gives
    // 2 and dropping it gives 1.
    EXPECT_EQ(handler->AddRef(), 2u);
    EXPECT_EQ(handler->Release(), 1u);
}

}  // namespace
}  // namespace zorvek
