// Toast notifications and the queue of their clicks.
#pragma once
#include <filesystem>
#include <optional>

namespace zorvek {

void register_for_toasts();
void show_running_toast(bool already_running);
void show_updated_toast();
void show_capture_toast(const std::filesystem::path& png);
void show_clipboard_toast();

struct ToastActivation {
    std::optional<std::filesystem::path> path;
};

// Takes the oldest click, under the queue's lock.
std::optional<ToastActivation> pop_toast_activation();

}  // namespace zorvek
