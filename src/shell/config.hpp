// The settings record and its file, config.json.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek {

class SaveFileSystem;
class SaveWriter;

// The project version of the build (project() in CMakeLists.txt), the one
// place a release changes it.
#ifndef ZORVEK_VERSION
#error "ZORVEK_VERSION is defined by the build from the project version"
#endif
inline constexpr const char* APP_VERSION = ZORVEK_VERSION;

enum class CaptureMode : uint8_t { FullScreen = 0, SelectArea = 1, WindowSnip = 2, HybridSnip = 3 };

// Hotkey modifier bits.
inline constexpr uint32_t MOD_BIT_ALT = 1, MOD_BIT_CTRL = 2, MOD_BIT_SHIFT = 4, MOD_BIT_WIN = 8;

struct Config {
    CaptureMode capture_mode = CaptureMode::SelectArea;
    uint32_t hotkey_modifiers = 12;
    uint32_t hotkey_key = 0x53;
    std::string screenshots_dir;
    bool startup_enabled = false;
    uint32_t editor_color = 255;
    int32_t editor_width = 3;
    int32_t editor_font_size = 24;
    std::string editor_font = "Sans";
    bool editor_bold = false;
    std::vector<uint32_t> recent_colors;
    std::string editor_layout = "top_unified";
    bool gallery_enabled = true;
    bool auto_update = true;
    std::string last_version;

    bool operator==(const Config&) const = default;
};

const char* capture_mode_name(CaptureMode mode);
std::optional<CaptureMode> capture_mode_from_name(std::string_view name);

// %APPDATA%\Zorvek\config.json, or .\Zorvek\config.json without APPDATA.
std::filesystem::path config_path(const std::optional<std::string>& appdata);
std::filesystem::path config_path();  // from the environment

// `userprofile` decides the default screenshots folder.
Config default_config(const std::optional<std::string>& userprofile);
Config default_config();  // from the environment

// Applies the reading rules; none when the text is rejected.
std::optional<Config> parse_config(std::string_view text, const Config& defaults);

// The exact written form (pretty JSON, no trailing line feed).
std::string config_to_json(const Config& config);

struct LoadedConfig {
    Config config;
    bool was_updated = false;
    // The file broke the reading rules; the defaults are in use.
    bool rejected = false;
    // Where its bytes were kept; none when they could be kept nowhere and the
    // file was left as it is (this start then writes nothing).
    std::optional<std::filesystem::path> rejected_copy;
    bool rejected_file_kept_in_place = false;
};

// What the start-up box tells the user about a rejected settings file: that
// it could not be read, that the defaults are in use and where its bytes
// are; none when the file was not rejected.
std::optional<std::string> rejected_settings_notice(const std::filesystem::path& path, const LoadedConfig& loaded);

// Writes the whole file through a flushed temporary file beside it, so an
// interrupted write or a power loss never leaves a truncated config.json.
// Error text on failure; an empty path writes nothing and is an error.
std::optional<std::string> save_config(const Config& config, const std::filesystem::path& path);

// The program's way to save: hands the settings to `writer`, which writes
// them off the calling thread and, while another program holds config.json
// open, tries again until they land. An empty path writes nothing.
void save_config_in_background(const Config& config, const std::filesystem::path& path, SaveWriter& writer);

using SaveConfigFn = std::function<std::optional<std::string>(const Config&, const std::filesystem::path&)>;

// Settings take a few kilobytes: a larger file is rejected without being
// parsed (a 50 MB one took seconds and most of a gigabyte).
inline constexpr std::size_t CONFIG_MAX_BYTES = 1 << 20;

// Reads or creates the file, removing a config.json.tmp left by a killed
// write. A file that breaks the reading rules, or is over CONFIG_MAX_BYTES,
// is kept beside it under the first free name of config.json.bad,
// config.json.bad.1, config.json.bad.2 ... (an older kept copy is never
// overwritten) before the defaults replace it; when its bytes can be kept
// nowhere it is left untouched. Only a taken name moves on to the next one:
// a copy that cannot be made, written or closed is removed and no further
// name is tried.
LoadedConfig load_config(const std::filesystem::path& path, const Config& defaults,
                         const SaveConfigFn& save = save_config);
// The same, making the copy of a rejected file through `files`.
LoadedConfig load_config(const std::filesystem::path& path, const Config& defaults, const SaveConfigFn& save,
                         SaveFileSystem& files);

}  // namespace zorvek
