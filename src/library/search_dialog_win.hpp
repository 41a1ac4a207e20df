// The keyword search command: the search dialog, the run on the main thread,
// the results window and the message boxes of the search.
#pragma once
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "library/search_dialog.hpp"

namespace zorvek {

struct AppState;

inline constexpr const wchar_t* SEARCH_DIALOG_CLASS = L"ZorvekSearchDialog";
inline constexpr const wchar_t* SEARCH_RESULTS_CLASS = L"ZorvekSearchResults";
inline constexpr int SEARCH_EDIT_ID = 201;
inline constexpr int SEARCH_BUTTON_ID = 202;
inline constexpr int SEARCH_CANCEL_ID = 203;

// The tray command "Search Screenshots by Keyword...": returns when the run ended.
void run_keyword_search(AppState& state);

// The dialog's and the results window's classes: redrawn on resize, the arrow
// cursor, no icon, no background brush.
void register_search_window_class(const wchar_t* name, WNDPROC procedure, HINSTANCE module);

enum class SearchMessageStyle { Warning, Information };
// A topmost box "Zorvek Keyword Search" without owner; returns when it is closed.
void show_search_message(const std::string& text, SearchMessageStyle style);

// Opens the image with the shell's "open" verb; the error text on failure.
std::optional<std::string> open_in_default_viewer(const std::string& image_path);

// Shows the results until the window is closed; the failure text when the
// window could not be opened (nothing was shown then).
std::optional<std::string> run_search_results_window(SearchResultsState state);

// Reads an image file into a results preview; none when it cannot be read.
std::optional<ResultPreview> load_result_preview(const std::string& image_path);

}  // namespace zorvek
