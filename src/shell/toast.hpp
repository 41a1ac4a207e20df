#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorvek {

// The AppUserModelID that owns every toast and both per-user registry keys.
inline constexpr char16_t APP_USER_MODEL_ID[] = u"Zorvek.Zorvek";
inline constexpr char16_t TOAST_DISPLAY_NAME[] = u"Zorvek";

// The embedded toast icon, written to %APPDATA%\Zorvek\zorvek.png.
std::span<const std::uint8_t> toast_icon_png();

enum class ToastScenario { None, Reminder, Alarm, IncomingCall, Urgent };
enum class ToastDuration { None, Long, Short };

struct ToastAudio {
    bool loop = false;
    bool silent = true;
};

// What the program fills in for one toast; everything else stays unset.
struct ToastContent {
    std::string title;  // UTF-8
    std::string body;   // UTF-8
    std::optional<std::string> hero_image;  // file URL
    ToastScenario scenario = ToastScenario::None;
    ToastDuration duration = ToastDuration::None;
    std::optional<ToastAudio> audio;
    std::optional<std::uint32_t> expires_after_secs;
};

// Toast XML of the Windows toast schema; every text is escaped, and characters
// XML cannot carry are replaced so that a strange file name never breaks the toast.
std::string render_toast_xml(const ToastContent& content);

std::string xml_escape(std::string_view text);

ToastContent capture_toast_content(std::string_view display_name, std::optional<std::string> hero_url);
ToastContent clipboard_toast_content();
ToastContent running_toast_content(bool forwarded, std::string_view hotkey_text);
ToastContent updated_toast_content(std::string_view version);

enum class ToastErrorKind { Os, Io, InvalidPath, InvalidDismissalReason, Unknown };

// Error of the toast sender, the registration and the event readers; the log
// lines carry its debug text.
struct ToastError {
    ToastErrorKind kind = ToastErrorKind::Unknown;
    std::uint32_t code = 0;     // HRESULT for Os and Io
    std::string system_text;    // the system's message for the code, may be empty

    static ToastError os(std::uint32_t hresult, std::string text) { return {ToastErrorKind::Os, hresult, std::move(text)}; }
    static ToastError io(std::uint32_t hresult, std::string text) { return {ToastErrorKind::Io, hresult, std::move(text)}; }
    static ToastError invalid_path() { return {ToastErrorKind::InvalidPath, 0, {}}; }
    static ToastError invalid_dismissal_reason() { return {ToastErrorKind::InvalidDismissalReason, 0, {}}; }
    static ToastError unknown() { return {ToastErrorKind::Unknown, 0, {}}; }

    std::string debug_text() const;
};

// "Access is denied. (0x80070005)", or the bare code when the system has no text.
std::string format_system_error(std::uint32_t hresult, std::string_view system_text);

// Absolute means a drive with a separator, or a UNC, verbatim or device prefix.
bool is_absolute_windows_path(std::u16string_view path);

// file:// URL of a Windows path; none for relative paths, device paths, invalid
// UTF-16 and UNC servers that are no valid URL host.
std::optional<std::string> file_url_from_path(std::u16string_view path);

// The text between double quotes with \" \\ \t \r \n \0 and \u{..} escapes.
std::string quoted_text(std::string_view utf8);

// "None", or "Some(" + quoted tag + ")".
std::string format_toast_tag(const std::optional<std::string>& tag);

std::string_view dismissal_reason_name(std::int32_t reason);  // empty when out of range

// "%Y-%m-%d %H:%M:%S%.3f" in local time.
std::string format_log_time(std::chrono::system_clock::time_point when);

// Guards one open-append-close of toast.log.
extern std::mutex toast_log_lock;

// %APPDATA%\Zorvek, or none when APPDATA is missing or not valid Unicode.
std::optional<std::filesystem::path> toast_data_dir();

// Appends "[time] message\n" to the file; every failure is silent.
void append_toast_log(const std::filesystem::path& file, std::string_view message);

// Appends one line to %APPDATA%\Zorvek\toast.log; safe from any thread.
void toast_log(std::string_view message);

// Writes the icon to `icon_path` unless it already holds exactly these bytes;
// false when the folder or the file cannot be written.
bool ensure_toast_icon_file(const std::filesystem::path& icon_path);

// One click on a capture toast, handed to the main loop.
struct ToastActivation {
    std::optional<std::filesystem::path> path;  // none for the clipboard-only toast
};

void push_toast_activation(ToastActivation item);
// Takes the oldest click, under the queue's lock.
std::optional<ToastActivation> pop_toast_activation();

}  // namespace zorvek
