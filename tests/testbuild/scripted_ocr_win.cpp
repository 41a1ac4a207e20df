// Scripted OCR for zorvek_test.exe: when ZORVEK_TEST_OCR_SCRIPT names a
// script file, run_ocr answers from it instead of running the engine.
//
// The script holds one rule per line; the first rule that fits the image wins:
//   file <path> = <text>     the image whose pixels are those of that file
//   size <W>x<H> = <text>    any image of that size
//   any = <text>             every other image
// <text> is the recognised words, separated by blanks, with " | " between
// lines; "= !message" makes the run fail with that message instead. Blank
// lines and lines starting with "#" are skipped. An image no rule fits reads
// as no text. When ZORVEK_TEST_OCR_LOG names a file, each run appends a line
// "<W>x<H> <rule number or ->" to it.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "base/imagefile_win.hpp"
#include "ocr_service.hpp"
#include "base/text.hpp"

namespace zorvek {
namespace {

struct Rule {
    enum Kind { File, Size, Any } kind = Any;
    std::filesystem::path file;
    std::optional<Bitmap> file_pixels;  // decoded on first use
    bool file_tried = false;
    uint32_t width = 0, height = 0;
    std::string text;
    bool fails = false;
};

std::mutex script_lock;
std::vector<Rule> rules;
std::optional<std::string> script_error;
std::optional<std::filesystem::path> log_file;

std::optional<std::filesystem::path> env_path(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    if (!value || !*value) return std::nullopt;
    return std::filesystem::path(value);
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

bool parse_rule(const std::string& line, Rule& rule) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) return false;
    const std::string head = trimmed(line.substr(0, eq));
    std::string text = trimmed(line.substr(eq + 1));
    if (!text.empty() && text[0] == '!') {
        rule.fails = true;
        text.erase(0, 1);
    }
    rule.text = text;
    if (head == "any") {
        rule.kind = Rule::Any;
        return true;
    }
    if (head.rfind("size ", 0) == 0) {
        rule.kind = Rule::Size;
        return std::sscanf(head.c_str() + 5, "%ux%u", &rule.width, &rule.height) == 2;
    }
    if (head.rfind("file ", 0) == 0) {
        rule.kind = Rule::File;
        rule.file = path_from_utf8(trimmed(head.substr(5)));
        return true;
    }
    return false;
}

bool same_pixels(const Bitmap& a, const Bitmap& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

bool fits(Rule& rule, const Bitmap& bitmap) {
    switch (rule.kind) {
        case Rule::Any: return true;
        case Rule::Size: return bitmap.width == rule.width && bitmap.height == rule.height;
        case Rule::File:
            if (!rule.file_tried) {
                rule.file_tried = true;
                // The editor's workers may not have COM yet; a second start is harmless.
                const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
                rule.file_pixels = decode_image_file(rule.file).bitmap;
                if (SUCCEEDED(com)) CoUninitialize();
            }
            return rule.file_pixels && same_pixels(*rule.file_pixels, bitmap);
    }
    return false;
}

// Words on a grid: 10 pixels a character, 20 pixels a line.
OcrResult result_of(const std::string& text) {
    OcrResult result;
    std::istringstream lines(text);
    std::string line_text;
    uint64_t line = 0;
    for (std::string piece; std::getline(lines, piece, '|'); ++line) {
        std::istringstream words(piece);
        uint64_t index = 0, char_index = 0;
        int32_t x = 0;
        const int32_t top = int32_t(line) * 20;
        for (std::string w; words >> w; ++index) {
            if (index > 0) {
                result.chars.push_back({x, top, x + 10, top + 16, line, char_index++, 0, ' '});
                x += 10;
            }
            OcrWord word;
            word.text = w;
            word.left = x;
            word.top = top;
            word.line = line;
            word.index = index;
            for (uint32_t cp : utf8_code_points(w)) {
                result.chars.push_back({x, top, x + 10, top + 16, line, char_index++, 0, cp});
                x += 10;
            }
            word.right = x;
            word.bottom = top + 16;
            result.words.push_back(std::move(word));
        }
    }
    return result;
}

void log_run(const Bitmap& bitmap, const std::string& rule) {
    if (!log_file) return;
    std::ofstream out(*log_file, std::ios::app | std::ios::binary);
    out << bitmap.width << "x" << bitmap.height << " " << rule << "\n";
}

OcrOutcome scripted_ocr(const Bitmap& bitmap) {
    std::lock_guard lock(script_lock);
    if (script_error) return *script_error;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (!fits(rules[i], bitmap)) continue;
        log_run(bitmap, std::to_string(i + 1));
        if (rules[i].fails) return rules[i].text;
        return result_of(rules[i].text);
    }
    log_run(bitmap, "-");
    return OcrResult{};
}

void load_script(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        script_error = "scripted OCR: cannot read " + path_to_utf8(path);
        return;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        Rule rule;
        if (!parse_rule(line, rule)) {
            script_error = "scripted OCR: line " + std::to_string(number) + " of " + path_to_utf8(path) +
                           " is not a rule";
            return;
        }
        rules.push_back(std::move(rule));
    }
}

const bool installed = [] {
    const auto script = env_path(L"ZORVEK_TEST_OCR_SCRIPT");
    if (!script) return false;
    log_file = env_path(L"ZORVEK_TEST_OCR_LOG");
    load_script(*script);
    set_ocr_runner(scripted_ocr);
    return true;
}();

}  // namespace
}  // namespace zorvek
