/*
 * Names the files of the updates folder, deletes those no longer wanted and writes its log. Both
 * cleanups walk the folder through one helper and differ in their test: one spares a single path,
 * the other judges the version in the file name. The calls that touch the folder take an
 * error_code, so a missing folder or a locked file is passed over, not thrown.
 */
#include "update_files.hpp"

#include <cstdio>
#include <system_error>

#include "base/logfile.hpp"
#include "manifest.hpp"
#include "capture/save.hpp"
#include "base/text.hpp"

namespace zorvek {

namespace fs = std::filesystem;

fs::path updates_dir(const std::optional<std::string>& localappdata) {
    const fs::path base = localappdata ? path_from_utf8(*localappdata) : fs::path(".");
    return base / "Zorvek" / "updates";
}

fs::path updates_dir() { return updates_dir(env_utf8("LOCALAPPDATA")); }

std::string installer_file_name(std::string_view version) { return "Zorvek-Setup-" + std::string(version) + ".exe"; }

fs::path partial_path(const fs::path& installer) {
    fs::path partial = installer;
    // Only the part after the last dot changes: "Zorvek-Setup-1.2.3.exe" becomes
    // "Zorvek-Setup-1.2.3.partial" in the same folder.
    partial.replace_extension("partial");
    return partial;
}

namespace {

// A file name as UTF-8; none when it is not valid Unicode (Windows names are
// UTF-16, others bytes).
[[maybe_unused]] std::optional<std::string> name_text(const std::wstring& native) {
    // The cast relies on wchar_t having 16 bits, as on Windows, where native() gives a wstring.
    // Elsewhere the overload below is chosen.
    return utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(native.data()), native.size()));
}
[[maybe_unused]] std::optional<std::string> name_text(const std::string& native) {
    if (!is_valid_utf8(native)) return std::nullopt;
    return native;
}

// Calls `visit` with each readable entry's path and UTF-8 name, folders left out.
template <class Visit>
void for_each_named_file(const fs::path& dir, Visit visit) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    // A folder that cannot be opened gives no rounds, and an error while advancing ends the walk
    // early.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code status_ec;
        // Links are not followed, so a link to a folder counts as a file, and removing it leaves
        // its target alone.
        if (fs::is_directory(it->symlink_status(status_ec)) || status_ec) continue;
        if (auto name = name_text(it->path().filename().native())) visit(it->path(), *name);
    }
}

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

void remove_stale_installers(const fs::path& dir, const std::optional<fs::path>& keep) {
    for_each_named_file(dir, [&](const fs::path& path, const std::string& name) {
        const size_t dot = name.rfind('.');
        // A name whose only dot comes first, such as ".exe", has no extension and is kept.
        if (dot == std::string::npos || dot == 0 || name == "..") return;
        const std::string_view extension = std::string_view(name).substr(dot + 1);
        if (extension != "exe" && extension != "partial") return;
        if (keep && path == *keep) return;
        remove_quietly(path);
    });
}

void clean_updates_dir(const fs::path& dir, std::string_view current) {
    static constexpr std::string_view PREFIX = "Zorvek-Setup-", SUFFIX = ".exe";
    for_each_named_file(dir, [&](const fs::path& path, const std::string& name) {
        bool stale = name.ends_with(".partial");
        // The length test keeps the subtraction below from going under zero.
        // "Zorvek-Setup-1.4.0.exe" has 22 characters; less 13 and 4, the 5 of "1.4.0" remain.
        if (!stale && name.size() >= PREFIX.size() + SUFFIX.size() && name.starts_with(PREFIX) && name.ends_with(SUFFIX)) {
            const std::string_view version =
                std::string_view(name).substr(PREFIX.size(), name.size() - PREFIX.size() - SUFFIX.size());
            const auto newer = is_newer_version(version, current);
            // An error text means the version did not parse. Only a strictly newer installer
            // stays, while names outside the pattern, such as update.log, were never marked stale.
            stale = !std::holds_alternative<bool>(newer) || !std::get<bool>(newer);
        }
        if (stale) remove_quietly(path);
    });
}

fs::path prepare_update_log(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    const fs::path log = dir / "update.log";
    const uintmax_t size = fs::file_size(log, ec);
    // Without a log file, file_size sets ec and nothing is deleted. A log of exactly 262,144 bytes
    // is still kept.
    if (!ec && size > UPDATE_LOG_MAX_BYTES) remove_quietly(log);
    return log;
}

std::string update_log_line(std::string_view message) {
    const LocalTime t = local_time_now();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    std::string line = stamp;
    line += ' ';
    line += message;
    line += '\n';
    return line;
}

void append_update_log(std::string_view message) {
    // Preparing before each line repeats the size check and recreates a folder deleted in the
    // meantime.
    append_log_file(prepare_update_log(updates_dir()), update_log_line(message));
}

}  // namespace zorvek
