// Toast notifications, their registration and the queue of their clicks.
#pragma once
#include <windows.h>

#include <inspectable.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/handles_win.hpp"
#include "shell/toast.hpp"

namespace zorvek {

namespace winrt_abi {
struct ITypedEventHandler;
}

// The event handlers handed to the sender together with one toast.
struct ToastHandlers {
    std::u16string app_id = APP_USER_MODEL_ID;
    ComPtr<winrt_abi::ITypedEventHandler> activated;
    ComPtr<winrt_abi::ITypedEventHandler> dismissed;
    ComPtr<winrt_abi::ITypedEventHandler> failed;
};

// Hands one toast to the system. The program always uses the WinRT sender;
// tests may put a recording one in its place.
class ToastSender {
public:
    virtual ~ToastSender() = default;
    virtual std::optional<ToastError> show(const ToastHandlers& handlers, const ToastContent& content) = 0;
};

ToastSender& winrt_toast_sender();
// Replaces the sender for tests; null restores the WinRT sender.
void set_toast_sender(ToastSender* sender);

// Places the toast icon and registers the AppUserModelID for the current user;
// every outcome goes to toast.log, none stops the start-up.
void register_for_toasts();
std::optional<std::filesystem::path> install_toast_icon();

// The four toasts; a failure is logged and otherwise ignored.
void show_capture_toast(const std::filesystem::path& png);
void show_clipboard_toast();
// Names the published shortcut; "already running" for forwarded arguments.
void show_running_toast(bool already_running);
void show_updated_toast();

// Handlers for a capture toast; every activation queues a copy of `image_path`.
ToastHandlers attach_toast_handlers(std::optional<std::filesystem::path> image_path);

// Bodies of the three handlers; they always succeed.
HRESULT on_toast_activated(IInspectable* sender, IInspectable* args, const std::optional<std::filesystem::path>& image_path);
HRESULT on_toast_dismissed(IInspectable* sender, IInspectable* args);
HRESULT on_toast_failed(IInspectable* sender, IInspectable* args);

}  // namespace zorvek
