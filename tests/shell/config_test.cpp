/*
 * Pins down how settings are read, written and rescued. Loading parses the file over a set of
 * defaults, stamps the program version and saves when something changed. A text that fails to
 * parse is first copied to a free name beside the file, and only then do defaults take its place;
 * if no copy can be made, nothing is written. The tests work on real files in temporary folders,
 * and swap in their own save function or file system where they need to count writes or force
 * failures.
 */
#include "shell/config.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/save_writer.hpp"
#include "faulty_file_system.hpp"
#include "test_files.hpp"

namespace zorvek {
namespace {

// Compared as a whole, so key order, indentation, the empty list on one line and the lack of a
// final newline all count. The folder is the one chosen when no user profile is given.
const char* FIRST_START_FILE =
    "{\n"
    "  \"capture_mode\": \"SelectArea\",\n"
    "  \"hotkey_modifiers\": 12,\n"
    "  \"hotkey_key\": 83,\n"
    "  \"screenshots_dir\": \"C:\\\\Zorvek\",\n"
    "  \"startup_enabled\": false,\n"
    "  \"editor_color\": 255,\n"
    "  \"editor_width\": 3,\n"
    "  \"editor_font_size\": 24,\n"
    "  \"editor_font\": \"Sans\",\n"
    "  \"editor_bold\": false,\n"
    "  \"recent_colors\": [],\n"
    "  \"editor_layout\": \"top_unified\",\n"
    "  \"gallery_enabled\": true,\n"
    "  \"auto_update\": true,\n"
    "  \"last_version\": \"1.0.0\"\n"
    "}";

// The four keys a text can't do without, left without braces so that a test can append further
// keys. The raw string keeps both backslashes, which JSON reads as one: D:\s.
const char* REQUIRED = R"("capture_mode": "FullScreen", "hotkey_modifiers": 6, "hotkey_key": 83, "screenshots_dir": "D:\\s")";

TEST(ConfigFile, FirstStartWritesDefaultsTwiceAndMatchesTheSampleByteForByte) {
    TempDir dir;
    const auto path = config_path(path_to_utf8(dir.path()));
    // Stops the test on a wrong path, since the load below writes to it.
    ASSERT_EQ(path, dir.path() / "Zorvek" / "config.json");
    LoadedConfig loaded = load_config(path, default_config(std::nullopt));
    // The stamp goes from empty to 1.0.0 here, yet a first start does not count as an update.
    EXPECT_FALSE(loaded.was_updated);
    EXPECT_EQ(read_text(path), FIRST_START_FILE);
    EXPECT_EQ(loaded.config.last_version, "1.0.0");
}

TEST(ConfigFile, FirstStartSavesTwiceFirstWithoutVersionStamp) {
    TempDir dir;
    std::vector<std::string> saved;
    // Notes the stamp at each save and still writes for real, so the load goes on as it would in
    // the program.
    auto recording_save = [&](const Config& c, const std::filesystem::path& p) {
        saved.push_back(c.last_version);
        return save_config(c, p);
    };
    // With no file there, the defaults are saved as they are, with an empty stamp, and saved again
    // once stamped.
    load_config(dir.path() / "config.json", default_config(std::nullopt), recording_save);
    EXPECT_EQ(saved, (std::vector<std::string>{"", "1.0.0"}));

    // A rejected file is not saved before the stamp: one write only.
    saved.clear();
    // Fails on two counts: the byte order mark in front and the missing required keys.
    write_text(dir.path() / "config.json", "\xEF\xBB\xBF{}");
    load_config(dir.path() / "config.json", default_config(std::nullopt), recording_save);
    EXPECT_EQ(saved, (std::vector<std::string>{"1.0.0"}));
}

TEST(ConfigFile, DefaultFolderFollowsUserProfile) {
    EXPECT_EQ(default_config(std::string("C:\\Users\\ann")).screenshots_dir, "C:\\Users\\ann\\Pictures\\Zorvek");
    EXPECT_EQ(default_config(std::nullopt).screenshots_dir, "C:\\Zorvek");
    // Without a base folder the path is relative to the current directory.
    EXPECT_EQ(config_path(std::nullopt), std::filesystem::path(".") / "Zorvek" / "config.json");
}

// One bad field rejects the whole text; parse_config doesn't return the good fields with defaults
// for the rest.
TEST(ConfigFile, RejectedTextsGiveNothing) {
    const Config d = default_config(std::nullopt);
    const std::string req = REQUIRED;
    // Several entries sit just past a limit: 4294967296 is one more than an unsigned 32-bit field
    // holds, 2147483648 one more than a signed one. 83.0 and 8.3e1 equal 83 but aren't written as
    // integers. A null is not the same as a missing key. In the array form values go by field
    // order, so three values lack the required fourth, and sixteen are one more than the fifteen
    // fields.
    const std::vector<std::string> rejected = {
        "",
        "   \n\t ",
        "\xEF\xBB\xBF{" + req + "}",
        "{" + req + "} {}",
        "{" + req + ", \"hotkey_key\": 84}",                // duplicate field key
        R"({"capture_mode": "selectarea", "hotkey_modifiers": 6, "hotkey_key": 83, "screenshots_dir": ""})",
        R"({"capture_mode": "SelectArea", "hotkey_modifiers": 6, "hotkey_key": 83.0, "screenshots_dir": ""})",
        R"({"capture_mode": "SelectArea", "hotkey_modifiers": 6, "hotkey_key": 8.3e1, "screenshots_dir": ""})",
        R"({"capture_mode": "SelectArea", "hotkey_modifiers": 6, "hotkey_key": -1, "screenshots_dir": ""})",
        R"({"capture_mode": "SelectArea", "hotkey_modifiers": 6, "hotkey_key": 4294967296, "screenshots_dir": ""})",
        R"({"capture_mode": "SelectArea", "hotkey_modifiers": 6, "hotkey_key": "83", "screenshots_dir": ""})",
        R"({"capture_mode": "SelectArea", "hotkey_modifiers": 6, "hotkey_key": null, "screenshots_dir": ""})",
        "{" + req + ", \"editor_font\": null}",
        "{" + req + ", \"editor_width\": 1, \"editor_width\": 2}",
        "{" + req + ", \"editor_width\": 2147483648}",
        "{" + req + ", \"recent_colors\": [1, -2]}",
        "{" + req + ", \"editor_bold\": 0}",
        R"({"capture_mode": "SelectArea", "hotkey_modifiers": 6, "hotkey_key": 83})",  // required key missing
        R"({"capture_mode": {"WindowSnip": 1}, "hotkey_modifiers": 6, "hotkey_key": 83, "screenshots_dir": ""})",
        R"({"capture_mode": {"WindowSnip": null, "FullScreen": null}, "hotkey_modifiers": 6, "hotkey_key": 83, "screenshots_dir": ""})",
        R"(["SelectArea", 6, 83])",
        R"(["SelectArea", 6, 83, "", false, 1, 2, 3, "Sans", false, [], "x", true, true, "1.0.0", 1])",
        "{" + req + ", \"x\": " + std::string(128, '[') + std::string(128, ']') + "}",  // 129 levels
        "{" + req + ", \"x\": [1,}",
        "[1, 2",
        "42",
    };
    // Streams the text so that a failure shows which entry was accepted.
    for (const auto& text : rejected) EXPECT_FALSE(parse_config(text, d)) << text;
}

TEST(ConfigFile, AcceptedFormsAndTheirValues) {
    const Config d = default_config(std::nullopt);
    // Blanks before the value and a line break after it are allowed, unlike a second value.
    auto only_required = parse_config(" {" + std::string(REQUIRED) + "}\r\n", d);
    ASSERT_TRUE(only_required);
    EXPECT_EQ(only_required->capture_mode, CaptureMode::FullScreen);
    EXPECT_EQ(only_required->hotkey_modifiers, 6u);
    EXPECT_EQ(only_required->screenshots_dir, "D:\\s");
    // A missing optional key takes its value from the defaults passed as the second argument.
    EXPECT_EQ(only_required->editor_font, "Sans");
    EXPECT_TRUE(only_required->gallery_enabled);

    // The mode may also be an object with one key and a null value. An unknown key such as theme
    // may be nested and even repeated, while a repeated known key is an error. Both numbers at the
    // edge of their range must pass.
    auto object_mode = parse_config(
        R"({"capture_mode": {"WindowSnip": null}, "hotkey_modifiers": 4294967295, "hotkey_key": 0, "screenshots_dir": "a\u00e9", "theme": {"deep": [1, {"a": null}]}, "theme": 2, "editor_width": -2147483648})",
        d);
    ASSERT_TRUE(object_mode);
    EXPECT_EQ(object_mode->capture_mode, CaptureMode::WindowSnip);
    EXPECT_EQ(object_mode->hotkey_modifiers, 4294967295u);
    EXPECT_EQ(object_mode->screenshots_dir, "a\xC3\xA9");
    EXPECT_EQ(object_mode->editor_width, INT32_MIN);
    // Unknown keys are dropped, so they do not survive the next save.
    EXPECT_EQ(config_to_json(*object_mode).find("theme"), std::string::npos);
    // Whichever form was read, the mode is written as a plain string.
    EXPECT_NE(config_to_json(*object_mode).find("\"capture_mode\": \"WindowSnip\""), std::string::npos);

    auto array_form = parse_config(R"(["HybridSnip", 1, 2, "p", true, 7, [1]])", d);
    EXPECT_FALSE(array_form);  // the seventh field is an integer, not an array
    // Six values fill the fields up to editor_color; those after it, such as the width of 3, come
    // from the defaults.
    array_form = parse_config(R"(["HybridSnip", 1, 2, "p", true, 7])", d);
    ASSERT_TRUE(array_form);
    EXPECT_EQ(array_form->capture_mode, CaptureMode::HybridSnip);
    EXPECT_TRUE(array_form->startup_enabled);
    EXPECT_EQ(array_form->editor_color, 7u);
    EXPECT_EQ(array_form->editor_width, 3);

    // The outer object is the first level, so 127 nested arrays make 128. One more array is
    // rejected in the test above.
    const std::string deep = "{" + std::string(REQUIRED) + ", \"x\": " + std::string(127, '[') + std::string(127, ']') + "}";
    EXPECT_TRUE(parse_config(deep, d));  // exactly 128 levels
}

TEST(ConfigFile, WrittenFormEscapesAndListsColours) {
    Config c = default_config(std::nullopt);
    // One character for each escaping rule: a control character without a short form, a quote, a
    // backslash, a slash, a non-ASCII letter and a tab.
    c.screenshots_dir = "a\x1b\"\\/\xC3\xA9\t";
    c.recent_colors = {255, 65280};
    c.editor_width = -5;
    const std::string json = config_to_json(c);
    EXPECT_NE(json.find("\"screenshots_dir\": \"a\\u001b\\\"\\\\/\xC3\xA9\\t\",\n"), std::string::npos) << json;
    // A list with entries puts each number on its own line, four spaces in.
    EXPECT_NE(json.find("  \"recent_colors\": [\n    255,\n    65280\n  ],\n"), std::string::npos) << json;
    EXPECT_NE(json.find("\"editor_width\": -5,"), std::string::npos);
    // Whatever is written must read back equal, the escapes and the negative width included.
    auto back = parse_config(json, default_config(std::nullopt));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c);
}

TEST(ConfigFile, VersionStampDecidesWasUpdated) {
    struct Case {
        const char* stored;
        bool was_updated;
        // Whether the load must change the bytes on disk.
        bool rewritten;
    } cases[] = {{"0.9.0", true, true}, {"2.0.0", true, true}, {"1.0.0", false, false}, {"", false, true}};
    for (const auto& tc : cases) {
        TempDir dir;
        const auto path = dir.path() / "config.json";
        Config c = default_config(std::nullopt);
        // Differs from the default mode, so the check below shows that the file was read and not
        // replaced by defaults.
        c.capture_mode = CaptureMode::HybridSnip;
        c.last_version = tc.stored;
        const std::string original = config_to_json(c);
        write_text(path, original);
        LoadedConfig loaded = load_config(path, default_config(std::nullopt));
        EXPECT_EQ(loaded.was_updated, tc.was_updated) << tc.stored;
        EXPECT_EQ(loaded.config.capture_mode, CaptureMode::HybridSnip);
        EXPECT_EQ(loaded.config.last_version, "1.0.0");
        EXPECT_EQ(read_text(path) != original, tc.rewritten) << tc.stored;
    }
}

TEST(ConfigFile, RejectedFileIsReplacedByDefaultsAndKeptAsBad) {
    TempDir dir;
    const auto path = dir.path() / "config.json";
    // Only the doubled comma needs to be noticed; the mode before it must not leak into the
    // result.
    const std::string typo = "{\"capture_mode\": \"FullScreen\", \"hotkey_modifiers\": 6,, }";
    write_text(path, typo);
    LoadedConfig loaded = load_config(path, default_config(std::nullopt));
    EXPECT_EQ(loaded.config.capture_mode, CaptureMode::SelectArea);
    EXPECT_FALSE(loaded.was_updated);
    EXPECT_EQ(read_text(path), FIRST_START_FILE);
    auto bad = path;
    // Appends to the file name without a separator, giving config.json.bad.
    bad += ".bad";
    EXPECT_EQ(read_text(bad), typo);
    // A finished save leaves no temporary file beside the settings.
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
}

TEST(ConfigFile, EachRejectionKeepsItsOwnCopyAndIsToldWithItsName) {
    struct Case {
        const char* what;
        std::vector<std::string> kept_before;  // copies left by earlier starts
        std::string kept_as;                   // where this start keeps the rejected file
    };
    // Names are tried in the order .bad, .bad.1, .bad.2, and the first free one wins. That is why
    // a gap is filled before the numbers go up.
    const std::vector<Case> cases = {
        {"first rejection", {}, ".bad"},
        {"a copy from an earlier start", {".bad"}, ".bad.1"},
        {"two earlier copies", {".bad", ".bad.1"}, ".bad.2"},
        {"a gap is filled", {".bad", ".bad.2"}, ".bad.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto path = dir.path() / "config.json";
        // Each older copy holds its own name, so an overwritten or mixed-up copy shows below.
        for (const std::string& name : c.kept_before) write_text(path.string() + name, "older " + name);
        // Mode names are case-sensitive, so this is not FullScreen; the other required keys are
        // missing too.
        const std::string typo = "{\"capture_mode\": \"Fullscreen\"}";
        write_text(path, typo);
        const LoadedConfig loaded = load_config(path, default_config(std::nullopt));
        EXPECT_TRUE(loaded.rejected);
        // The path is optional, and the checks after this one make sense only if the copy went to
        // the expected name.
        ASSERT_EQ(loaded.rejected_copy, std::filesystem::path(path.string() + c.kept_as));
        EXPECT_EQ(read_text(path.string() + c.kept_as), typo);
        for (const std::string& name : c.kept_before) EXPECT_EQ(read_text(path.string() + name), "older " + name);
        EXPECT_EQ(read_text(path), FIRST_START_FILE);
        // Gives a text only for a rejected file. It must name the settings file, say that defaults
        // are in use and tell where the old bytes went.
        const std::optional<std::string> notice = rejected_settings_notice(path, loaded);
        ASSERT_TRUE(notice);
        EXPECT_NE(notice->find("could not read its settings file " + path_to_utf8(path)), std::string::npos) << *notice;
        EXPECT_NE(notice->find("default settings"), std::string::npos) << *notice;
        EXPECT_NE(notice->find("kept as " + path_to_utf8(path) + c.kept_as), std::string::npos) << *notice;
    }

    // Two broken files at two starts: both stay, and a file that reads tells nothing.
    TempDir dir;
    const auto path = dir.path() / "config.json";
    write_text(path, "{\"first\": ");
    EXPECT_EQ(load_config(path, default_config(std::nullopt)).rejected_copy, std::filesystem::path(path.string() + ".bad"));
    // The load before has put defaults at this path, so the second broken text replaces those and
    // not the first one.
    write_text(path, "{\"second\": ");
    EXPECT_EQ(load_config(path, default_config(std::nullopt)).rejected_copy,
              std::filesystem::path(path.string() + ".bad.1"));
    EXPECT_EQ(read_text(path.string() + ".bad"), "{\"first\": ");
    EXPECT_EQ(read_text(path.string() + ".bad.1"), "{\"second\": ");
    // Reads the defaults written by the load just before, already stamped, so nothing is rejected.
    const LoadedConfig good = load_config(path, default_config(std::nullopt));
    EXPECT_FALSE(good.rejected);
    EXPECT_FALSE(rejected_settings_notice(path, good));
}

// Settings take a few kilobytes: a file over CONFIG_MAX_BYTES is rejected
// unparsed (even one that would read), kept whole and told like a broken one.
TEST(ConfigFile, AFileOverTheBoundIsRejectedUnreadKeptWholeAndTold) {
    Config stored = default_config(std::nullopt);
    stored.capture_mode = CaptureMode::HybridSnip;
    // Already the running version, so a load that accepts the file has no reason to rewrite it.
    stored.last_version = "1.0.0";
    const std::string settings = config_to_json(stored);
    struct Case {
        const char* what;
        std::string bytes;
        bool rejected;
    };
    // Blanks after the value are allowed, so padding keeps the text valid.
    const auto padded_to = [&](std::size_t size) { return settings + std::string(size - settings.size(), ' '); };
    // The bound itself is still allowed. The last entry is no multiple of it, so a copy that
    // stopped at the bound or at a multiple of it would differ.
    const Case cases[] = {
        {"valid, at the bound", padded_to(CONFIG_MAX_BYTES), false},
        {"valid, one byte over", padded_to(CONFIG_MAX_BYTES + 1), true},
        {"not JSON, several megabytes", std::string(5 * CONFIG_MAX_BYTES + 12345, '['), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto path = dir.path() / "config.json";
        write_text(path, c.bytes);
        const LoadedConfig loaded = load_config(path, default_config(std::nullopt));
        EXPECT_EQ(loaded.rejected, c.rejected);
        if (!c.rejected) {
            EXPECT_EQ(loaded.config.capture_mode, CaptureMode::HybridSnip);
            EXPECT_EQ(read_text(path), c.bytes) << "a file that reads is not rewritten";
            continue;
        }
        EXPECT_EQ(loaded.config.capture_mode, CaptureMode::SelectArea);
        ASSERT_EQ(loaded.rejected_copy, std::filesystem::path(path.string() + ".bad"));
        // Compares inside EXPECT_TRUE because EXPECT_EQ would print megabytes of text on a
        // mismatch.
        EXPECT_TRUE(read_text(path.string() + ".bad") == c.bytes) << "the kept copy differs from the file";
        EXPECT_EQ(read_text(path), FIRST_START_FILE);
        EXPECT_NE(rejected_settings_notice(path, loaded).value_or("").find("kept as " + path_to_utf8(path) + ".bad"),
                  std::string::npos);
    }
}

TEST(ConfigFile, AFolderWithANulInItsPathIsRejectedAndKept) {
    TempDir dir;
    const auto path = dir.path() / "config.json";
    // The writer stores a NUL as \u0000; read back it would name a cut-short path.
    Config c = default_config(std::nullopt);
    // The NUL is added as a single char, since a string literal turned into a std::string would
    // end there.
    c.screenshots_dir = std::string("C:\\Shots") + '\0' + "evil";
    c.last_version = "1.0.0";
    const std::string stored = config_to_json(c);
    // Makes sure the NUL reached the text; without it the rejection below would prove nothing.
    ASSERT_NE(stored.find("\\u0000"), std::string::npos);
    write_text(path, stored);
    LoadedConfig loaded = load_config(path, default_config(std::nullopt));
    // The text is valid JSON with all its keys, but this one value is enough to reject the file
    // and bring back the default folder.
    EXPECT_EQ(loaded.config.screenshots_dir, "C:\\Zorvek");
    EXPECT_EQ(read_text(path.string() + ".bad"), stored);
    EXPECT_EQ(read_text(path), FIRST_START_FILE);
}

TEST(ConfigFile, RejectedBytesAreKeptUnderAnotherNameOrTheFileIsLeftAlone) {
    TempDir dir;
    const auto path = dir.path() / "config.json";
    const std::string typo = "{\"capture_mode\": \"FullScreen\",";
    // config.json.bad is a folder: the bytes go to the first free other name.
    std::filesystem::create_directories(path.string() + ".bad");
    write_text(path.string() + ".bad.1", "an older copy");
    write_text(path, typo);
    // .bad is a folder and .bad.1 is taken, so the search ends at .bad.2 and neither earlier entry
    // is touched.
    LoadedConfig loaded = load_config(path, default_config(std::nullopt));
    EXPECT_FALSE(loaded.rejected_file_kept_in_place);
    EXPECT_EQ(read_text(path.string() + ".bad.1"), "an older copy");
    EXPECT_EQ(read_text(path.string() + ".bad.2"), typo);
    EXPECT_EQ(read_text(path), FIRST_START_FILE);

    // No name can take them: the file stays as it is and the start writes nothing.
    TempDir other;
    const auto stuck = other.path() / "config.json";
    std::filesystem::create_directories(stuck.string() + ".bad");
    // Together with .bad this blocks a hundred names, up to .bad.99, after which the search gives
    // up.
    for (int n = 1; n <= 99; ++n) std::filesystem::create_directories(stuck.string() + ".bad." + std::to_string(n));
    write_text(stuck, typo);
    int saves = 0;
    auto counting_save = [&](const Config& cfg, const std::filesystem::path& p) {
        ++saves;
        return save_config(cfg, p);
    };
    loaded = load_config(stuck, default_config(std::nullopt), counting_save);
    // Saving defaults now would destroy the only copy of the user's text, so the load hands back
    // defaults in memory and leaves the disk alone.
    EXPECT_TRUE(loaded.rejected_file_kept_in_place);
    EXPECT_FALSE(loaded.rejected_copy);
    EXPECT_NE(rejected_settings_notice(stuck, loaded).value_or("").find("left as it is"), std::string::npos);
    EXPECT_EQ(loaded.config.capture_mode, CaptureMode::SelectArea);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(read_text(stuck), typo);
    // save_config returns an error text on failure and nothing on success. The empty path stands
    // for a file that must not be replaced.
    EXPECT_TRUE(save_config(loaded.config, {}).has_value()) << "an empty path never writes";
}

// On a nearly full disk each further name would write the whole rejected
// file again: only a taken name moves on, any other failure ends the search.
TEST(ConfigFile, ATakenNameTriesTheNextButAFailedCopyIsRemovedAndEndsTheSearch) {
    using Fault = FaultyFileSystem::Fault;
    constexpr std::size_t BLOCK = 64 * 1024;
    struct Case {
        const char* what;
        std::vector<std::string> taken;  // names whose open answers Exists
        Fault fault;
        // Bytes that may be written before WriteAfter fails; 0 fails at once. The other faults
        // don't depend on it here.
        std::size_t write_budget;
        std::vector<std::string> tried;  // the names opened, in order
        std::optional<std::string> kept_as;
        // Whether a file was created and then had to be deleted. A failed open creates none, so
        // there is nothing to remove.
        bool partial_removed;
    };
    // The last case walks both branches: .bad answers Exists, so .bad.1 is opened; its close
    // fails, so .bad.1 is removed and .bad.2 is not tried.
    const Case cases[] = {
        {"a name taken", {".bad"}, Fault::None, 0, {".bad", ".bad.1"}, ".bad.1", false},
        {"the open fails", {}, Fault::Open, 0, {".bad"}, std::nullopt, false},
        {"a write fails at the first block", {}, Fault::WriteAfter, 0, {".bad"}, std::nullopt, true},
        {"a write fails midway", {}, Fault::WriteAfter, 2 * BLOCK, {".bad"}, std::nullopt, true},
        {"a name taken, then the close fails", {".bad"}, Fault::Close, 0, {".bad", ".bad.1"}, std::nullopt, true},
    };
    // Several blocks, so a write can fail with part of the copy on disk.
    const std::string rejected = "{\"capture_mode\": " + std::string(5 * BLOCK + 123, '[');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto path = dir.path() / "config.json";
        const auto named = [&](const std::string& suffix) { return std::filesystem::path(path.string() + suffix); };
        write_text(path, rejected);
        FaultyFileSystem files;
        files.fault = c.fault;
        files.write_budget = c.write_budget;
        // These names are taken only in the eyes of the fake file system; no such files exist in
        // the folder, which is why they are absent from the listing below.
        for (const std::string& suffix : c.taken) files.taken.push_back(named(suffix));
        int saves = 0;
        auto counting_save = [&](const Config& cfg, const std::filesystem::path& p) {
            ++saves;
            return save_config(cfg, p);
        };
        // The fake is handed to the load alone; counting_save calls save_config without it, so the
        // defaults still reach the disk.
        const LoadedConfig loaded = load_config(path, default_config(std::nullopt), counting_save, files);

        std::vector<std::filesystem::path> tried;
        for (const std::string& suffix : c.tried) tried.push_back(named(suffix));
        // Compares the order and the number of opens, so one extra attempt after a failure is
        // caught.
        EXPECT_EQ(files.opened, tried);
        std::vector<std::filesystem::path> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path());
        // The order of a directory listing is unspecified. Sorted, config.json comes before any
        // name that extends it.
        std::sort(left.begin(), left.end());
        EXPECT_TRUE(loaded.rejected);
        EXPECT_EQ(loaded.config.capture_mode, CaptureMode::SelectArea);
        const std::string notice = rejected_settings_notice(path, loaded).value_or("");
        if (c.kept_as) {
            ASSERT_EQ(loaded.rejected_copy, named(*c.kept_as));
            EXPECT_TRUE(read_text(named(*c.kept_as)) == rejected) << "the kept copy differs from the file";
            EXPECT_EQ(read_text(path), FIRST_START_FILE);
            // The whole folder is compared, which also rules out a leftover temporary file.
            EXPECT_EQ(left, (std::vector<std::filesystem::path>{path, named(*c.kept_as)}));
            EXPECT_NE(notice.find("kept as " + path_to_utf8(named(*c.kept_as))), std::string::npos) << notice;
            continue;
        }
        EXPECT_FALSE(loaded.rejected_copy);
        EXPECT_TRUE(loaded.rejected_file_kept_in_place);
        EXPECT_EQ(saves, 0);
        EXPECT_TRUE(read_text(path) == rejected) << "the rejected file was changed";
        EXPECT_EQ(left, std::vector<std::filesystem::path>{path}) << "a partial copy was left behind";
        // Only the name this load created may go, the last one tried. Removing a taken name would
        // delete an earlier copy.
        EXPECT_EQ(files.removed, c.partial_removed ? std::vector<std::filesystem::path>{tried.back()}
                                                   : std::vector<std::filesystem::path>{});
        EXPECT_NE(notice.find("left as it is"), std::string::npos) << notice;
    }
}

TEST(ConfigFile, ATemporaryFileLeftByAKilledWriteIsRemoved) {
    TempDir dir;
    const auto path = dir.path() / "config.json";
    Config c = default_config(std::nullopt);
    c.last_version = "1.0.0";
    write_text(path, config_to_json(c));
    // A text cut off in the middle, as an interrupted write leaves it. It must be neither read nor
    // kept.
    write_text(path.string() + ".tmp", "{\"capture_mo");
    load_config(path, default_config(std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
    // The settings file was valid and carried the running version, so the cleanup must leave its
    // bytes as they were.
    EXPECT_EQ(read_text(path), config_to_json(c));
}

TEST(ConfigFile, SaveFailsWithATextWhenTheFolderCannotBeMade) {
    TempDir dir;
    // A regular file stands where a folder is needed, so creating the folders fails whatever
    // rights the user has.
    write_text(dir.path() / "file", "x");
    auto error = save_config(default_config(std::nullopt), dir.path() / "file" / "Zorvek" / "config.json");
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->empty());
}

TEST(ConfigFile, TheProgramsSavesHandTheWrittenFormToTheSaveWriter) {
    // The callback uses both by reference. Declared before the writer, they are destroyed after
    // it.
    std::mutex mutex;
    std::vector<std::pair<std::filesystem::path, std::string>> written;
    // Stands in for the real file write. It takes the lock because the writer may call it from
    // another thread, copies the view to keep the bytes past the call, and reports success by
    // returning nothing.
    SaveWriter writer([&](const std::filesystem::path& path, std::string_view bytes) -> std::optional<ReplaceFailure> {
        std::lock_guard lock(mutex);
        written.emplace_back(path, std::string(bytes));
        return std::nullopt;
    });
    Config c = default_config(std::nullopt);
    c.editor_width = 30;
    save_config_in_background(c, "Zorvek/config.json", writer);
    // A rejected file that could be kept nowhere has no path: it is never overwritten.
    save_config_in_background(c, {}, writer);
    // The saves are only queued until this returns. The time limit turns a stuck writer into a
    // failure instead of a hang.
    ASSERT_TRUE(writer.wait_idle(std::chrono::seconds(10)));
    std::lock_guard lock(mutex);
    // One entry for two calls: the save with the empty path never got to the callback.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].first, std::filesystem::path("Zorvek/config.json"));
    EXPECT_EQ(written[0].second, config_to_json(c));
}

}  // namespace
}  // namespace zorvek
