// The keyword search of the real program (its test build, whose OCR answers
// from a script): dialog, backfill, results window, index upkeep.
#include <gtest/gtest.h>

#include "driver_win.hpp"
#include "capture/save.hpp"
#include "library/search.hpp"
#include "library/search_dialog_win.hpp"
#include "base/text.hpp"
#include "tray_menu_driver_win.hpp"

namespace zorvek::e2e {
namespace {

namespace fs = std::filesystem;

// pixel_becomes compares exactly, so these must equal the colours the results window paints.
constexpr COLORREF CARD_SELECTED = RGB(16, 31, 47), CARD_PLAIN = RGB(42, 42, 45);
constexpr COLORREF SHOT_COLOUR = RGB(200, 40, 40);

// Writes a solid, opaque image. It is void because it uses an ASSERT macro, and a failure ends
// only this function, not the test.
void write_png(const fs::path& path, uint32_t width, uint32_t height, COLORREF colour) {
    std::vector<uint8_t> rgba(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = GetRValue(colour);
        rgba[i + 1] = GetGValue(colour);
        rgba[i + 2] = GetBValue(colour);
        rgba[i + 3] = 255;
    }
    std::vector<uint8_t> bytes;
    ASSERT_FALSE(encode_png_to(width, height, rgba, bytes));
    write_file(path, std::string(bytes.begin(), bytes.end()));
}

// Reads what is actually displayed, so the window must be visible and uncovered at that point.
COLORREF screen_pixel(POINT p) {
    const HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, p.x, p.y);
    ReleaseDC(nullptr, screen);
    return c;
}

POINT client_to_screen(HWND window, POINT p) {
    ClientToScreen(window, &p);
    return p;
}

::testing::AssertionResult pixel_becomes(HWND window, POINT client, COLORREF expected) {
    // Converted once, before the wait, so the window must not move while it is polled.
    const POINT p = client_to_screen(window, client);
    COLORREF seen = 0;
    // The assignment inside the condition keeps the last colour for the failure message.
    if (wait_until([&] { return (seen = screen_pixel(p)) == expected; }, 3000ms)) return ::testing::AssertionSuccess();
    char text[96];
    // A COLORREF prints with blue first, so the selected card's RGB(16, 31, 47) appears as
    // 0x2F1F10.
    std::snprintf(text, sizeof text, "pixel at %ld,%ld is 0x%06lX, not 0x%06lX", long(client.x), long(client.y),
                  static_cast<unsigned long>(seen), static_cast<unsigned long>(expected));
    return ::testing::AssertionFailure() << text;
}

void click(POINT p) {
    mouse_move(p.x, p.y);
    Sleep(30);
    mouse_button_at(p.x, p.y, true, true);
    mouse_button_at(p.x, p.y, true, false);
}

void click_child(HWND dialog, int id) {
    RECT r{};
    // GetWindowRect gives screen coordinates, which is what click expects, so no conversion is
    // needed.
    GetWindowRect(GetDlgItem(dialog, id), &r);
    click({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

// Letters, digits and blanks, as a user types them.
void type_text(const std::string& text) {
    // Virtual-key codes of letters are their upper-case ASCII codes and those of digits are the
    // digits themselves, so 'c' (99) is sent as 67. Other characters have no such mapping. Keys go
    // to whichever window has the focus, hence the wait in open_dialog.
    for (char c : text) {
        if (c == ' ') press_keys({VK_SPACE});
        else press_keys({WORD(c >= 'a' && c <= 'z' ? c - 32 : c)});
    }
}

// Runs the program with scripted OCR. SetUp names the script and log files in the environment, a
// test writes its rules and screenshots, and search_for goes from the tray to the results window.
// The tests then compare the screen, the stored index and the number of OCR runs.
class KeywordSearch : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(sandbox_.screenshots());
        script_ = sandbox_.root() / L"ocr-script.txt";
        // A process gets its environment when it is created, so this must be set before start.
        sandbox_.env.push_back({L"ZORVEK_TEST_OCR_SCRIPT", script_.wstring()});
        sandbox_.env.push_back({L"ZORVEK_TEST_OCR_LOG", log_file().wstring()});
    }

    // Twelve screenshots of distinct sizes, each read by the script as "common" and its own
    // word; the second one is known by its file, and also reads "filerule".
    void twelve_screenshots() {
        std::string script = "# one rule per screenshot, by size, the second one by its file first\n";
        // shot02 is 22x10 and so also matches a size rule below; this rule comes first, which is
        // what gives it "filerule". The bar separates lines of recognised text.
        script += "file " + path_to_utf8(sandbox_.screenshots() / L"shot02.png") + " = Common word2 filerule | second line\n";
        for (int i = 1; i <= 12; ++i) {
            char name[32];
            // The zero padding makes name order equal number order; without it shot10 would come
            // before shot2.
            std::snprintf(name, sizeof name, "shot%02d.png", i);
            // The width alone tells the screenshots apart: shot11 is 31x10 and reads "word11".
            write_png(sandbox_.screenshots() / name, 20 + i, 10, SHOT_COLOUR);
            script += "size " + std::to_string(20 + i) + "x10 = Common word" + std::to_string(i) + " | second line\n";
        }
        write_file(script_, script);
    }

    void start(const std::vector<std::wstring>& args = {L"--background"}) {
        program_ = Program::start_exe(exe_dir() / L"zorvek_test.exe", sandbox_, args);
        ASSERT_TRUE(program_.wait_ready()) << "the program did not reach its main loop";
    }

    // Opens the dialog from the tray; null when it did not come up with its loop running.
    HWND open_dialog() {
        EXPECT_TRUE(choose_tray_item(program_, TrayItem::SearchScreenshots));
        const HWND dialog = program_.wait_window(SEARCH_DIALOG_CLASS);
        DWORD_PTR result = 0;
        // WM_NULL does nothing, but it is answered only once the dialog's thread handles messages,
        // which can be later than the window's creation.
        if (!dialog || !SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result)) return nullptr;
        const HWND edit = GetDlgItem(dialog, SEARCH_EDIT_ID);
        // Typing before the edit box has the focus would lose letters. GetGUIThreadInfo is used
        // because GetFocus sees only the calling thread's windows. After 2 seconds the dialog is
        // returned regardless.
        wait_until([&] {
            GUITHREADINFO info{};
            info.cbSize = sizeof info;
            return GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) && info.hwndFocus == edit;
        }, 2000ms);
        return dialog;
    }

    // Runs one search from the tray to the open results window.
    HWND search_for(const std::string& query) {
        const HWND dialog = open_dialog();
        if (!dialog) return nullptr;
        type_text(query);
        click_child(dialog, SEARCH_BUTTON_ID);
        mouse_move(5, 5);  // off the cards, so none shows the hover colour
        // The long limit leaves room for the OCR that runs before the results open.
        const HWND results = program_.wait_window(SEARCH_RESULTS_CLASS, 15000ms);
        // On a loaded machine the window can come up before the move has been
        // seen: a move over a bare corner of the results clears any hover a
        // stale pointer position left on a card, then the pointer leaves again.
        if (results) {
            POINT corner{2, 2};
            ClientToScreen(results, &corner);
            mouse_move(corner.x, corner.y);
            Sleep(100);
            mouse_move(5, 5);
            wait_until([] {
                POINT p{};
                return GetCursorPos(&p) && p.x == 5 && p.y == 5;
            });
        }
        return results;
    }

    void close_results(HWND results) {
        PostMessageW(results, WM_CLOSE, 0, 0);
        // WM_CLOSE is only posted, so the window is gone some time later, not when the call
        // returns.
        ASSERT_TRUE(wait_until([&] { return !IsWindow(results); }));
    }

    fs::path index_file() const { return sandbox_.appdata() / L"Zorvek" / L"search_index.json"; }
    fs::path log_file() const { return sandbox_.root() / L"ocr-log.txt"; }

    SearchIndex stored_index() const {
        ParsedSearchIndex parsed = parse_search_index(read_file(index_file()));
        // A parse error is recorded but does not stop the test; it goes on with an empty index, so
        // the counts that follow fail too.
        EXPECT_TRUE(parsed.index) << parsed.error;
        return parsed.index.value_or(SearchIndex{});
    }

    std::size_t count_state(const SearchIndex& index, OcrState state) const {
        std::size_t n = 0;
        for (const SearchEntry& e : index.entries) n += e.ocr_state == state;
        return n;
    }

    // The log holds one line for each OCR run, so counting line ends counts runs. The count covers
    // the whole test, not just the last search.
    std::size_t ocr_runs() const {
        const std::string log = read_file(log_file());
        return std::size_t(std::count(log.begin(), log.end(), '\n'));
    }

    // Declared before the program so that it is destroyed after it.
    Sandbox sandbox_;
    Program program_;
    fs::path script_;
};

TEST_F(KeywordSearch, TrayCommandReadsEightScreenshotsListsTheMatchesAndTheNextRunReadsTheRest) {
    twelve_screenshots();
    start();
    HWND results = search_for("common");
    ASSERT_TRUE(results) << "the results window did not open";
    EXPECT_EQ(window_text(results), L"Zorvek - Search Results");
    // One search reads at most eight new screenshots, which leaves 12 - 8 = 4 pending.
    EXPECT_EQ(ocr_runs(), 8u);
    SearchIndex index = stored_index();
    EXPECT_EQ(index.entries.size(), 12u);
    EXPECT_EQ(count_state(index, OcrState::Ready), 8u);
    EXPECT_EQ(count_state(index, OcrState::Pending), 4u);
    for (const SearchEntry& e : index.entries) {
        if (e.ocr_state != OcrState::Ready) continue;
        // Comparing as strings works because the numbers are zero-padded.
        EXPECT_LE(e.file_name, "shot08.png");  // the first eight in path order
        EXPECT_NE(e.raw_text->find("\nsecond line"), std::string::npos);
    }

    // Eight matches: the first card is selected, the others plain, the pager shows,
    // and the preview shows the screenshot's colour.
    EXPECT_TRUE(pixel_becomes(results, {85, 300}, CARD_SELECTED));
    EXPECT_TRUE(pixel_becomes(results, {299, 300}, CARD_PLAIN));
    EXPECT_TRUE(pixel_becomes(results, {175, 293}, SHOT_COLOUR));
    EXPECT_TRUE(pixel_becomes(results, {715, 310}, CARD_PLAIN));  // next-page button, enabled
    press_keys({VK_RIGHT});
    EXPECT_TRUE(pixel_becomes(results, {299, 300}, CARD_SELECTED));
    EXPECT_TRUE(pixel_becomes(results, {85, 300}, CARD_PLAIN));
    press_keys({VK_ESCAPE});
    ASSERT_TRUE(wait_until([&] { return !IsWindow(results); })) << "Esc did not close the results";

    // shot11 was among the four left pending, so it can match only if this search reads them
    // before it looks for matches.
    results = search_for("word11");
    ASSERT_TRUE(results);
    // 8 + 4: the screenshots that were already read are not read again.
    EXPECT_EQ(ocr_runs(), 12u);
    index = stored_index();
    EXPECT_EQ(count_state(index, OcrState::Ready), 12u);
    // One match: a single card, centred, selected, and no pager.
    EXPECT_TRUE(pixel_becomes(results, {299, 300}, CARD_SELECTED));
    // The first card's place now shows the background colour.
    EXPECT_TRUE(pixel_becomes(results, {85, 300}, RGB(35, 35, 38)));
    close_results(results);
}

TEST_F(KeywordSearch, BlankQueryWarnsAndTheDialogStaysUntilCancelled) {
    write_file(script_, "any = nothing\n");
    start();
    const HWND dialog = open_dialog();
    ASSERT_TRUE(dialog);
    type_text("   ");
    click_child(dialog, SEARCH_BUTTON_ID);
    const auto box = wait_message_box(program_.pid());
    ASSERT_TRUE(box) << "no warning";
    EXPECT_EQ(box->caption, L"Zorvek Keyword Search");
    EXPECT_EQ(box->text, L"Type a word or phrase to search for.");
    dismiss_message_box(*box);
    // The box must be gone before Cancel is clicked, so that the click reaches the dialog.
    ASSERT_TRUE(wait_until([&] { return !IsWindow(box->window); }));
    EXPECT_TRUE(IsWindow(dialog));

    click_child(dialog, SEARCH_CANCEL_ID);
    ASSERT_TRUE(wait_until([&] { return !IsWindow(dialog); })) << "Cancel did not close the dialog";
    // Proving that no window comes takes the whole second.
    EXPECT_FALSE(program_.wait_window(SEARCH_RESULTS_CLASS, 1000ms));
    EXPECT_FALSE(fs::exists(index_file())) << "a cancelled search touched the index";
}

TEST_F(KeywordSearch, EditorClosedWhileResultsAreOpenStillSavesItsSettingsAndFreesTheEditor) {
    twelve_screenshots();
    const fs::path image = sandbox_.screenshots() / L"shot01.png";
    start({L"--edit", image.wstring()});
    const HWND editor = program_.wait_window(L"ZorvekEditor");
    ASSERT_TRUE(editor);
    // Waits for the start-up save, which could otherwise land after the removal below and pass for
    // the editor's save.
    ASSERT_TRUE(wait_until([&] { return fs::exists(sandbox_.config_file()); }));
    const HWND results = search_for("common");
    ASSERT_TRUE(results);

    // With the file removed, its return can only come from a save made after this point.
    fs::remove(sandbox_.config_file());
    PostMessageW(editor, WM_CLOSE, 0, 0);
    ASSERT_TRUE(wait_until([&] { return !IsWindow(editor); }));
    EXPECT_TRUE(wait_until([&] { return fs::exists(sandbox_.config_file()); }))
        << "the editor's settings were not saved while the results were open";
    // Shows that the save did not wait for the results window to close.
    EXPECT_TRUE(IsWindow(results));
    close_results(results);

    // The editor flag is free again: a forwarded --edit opens a new editor at once.
    run_to_exit(sandbox_, {L"--edit", image.wstring()});
    EXPECT_TRUE(program_.wait_window(L"ZorvekEditor", 5000ms)) << "the editor did not open again";
}

TEST_F(KeywordSearch, SnipEntersTheIndexAsPending) {
    write_file(script_, "any = nothing\n");
    write_config(sandbox_, "FullScreen", 12, 0x53, sandbox_.screenshots());
    start();
    ASSERT_TRUE(choose_tray_item(program_, TrayItem::NewSnip));
    std::vector<fs::path> snips;
    // The list is assigned inside the condition, so snips holds the files that ended the wait.
    ASSERT_TRUE(wait_until([&] { return !(snips = files_matching(sandbox_.screenshots(), L"Zorvek_", L".png")).empty(); },
                           10000ms));
    // The snip's file and the index are separate writes, so seeing the first does not mean the
    // second is there.
    ASSERT_TRUE(wait_until([&] { return fs::exists(index_file()); }));
    const SearchIndex index = stored_index();
    ASSERT_EQ(index.entries.size(), 1u);
    EXPECT_EQ(index.entries[0].file_name, path_to_utf8(snips[0].filename()));
    // Taking a snip only registers it; the text is read by a later search.
    EXPECT_EQ(index.entries[0].ocr_state, OcrState::Pending);
    EXPECT_EQ(index.screenshots_dir, path_to_utf8(sandbox_.screenshots()));
}

TEST_F(KeywordSearch, CorruptIndexIsKeptAsBadAndTheSearchWorks) {
    twelve_screenshots();
    // JSON cut off in the middle, put in place before the program starts so that the first search
    // meets it.
    write_file(index_file(), "{\"version\": 1, \"screenshots_dir\": ");
    start();
    const HWND dialog = open_dialog();
    ASSERT_TRUE(dialog);
    type_text("filerule");
    click_child(dialog, SEARCH_BUTTON_ID);
    const auto box = wait_message_box(program_.pid(), 15000ms);
    ASSERT_TRUE(box) << "the kept index was not reported";
    EXPECT_NE(box->text.find(L"search_index.json.bad"), std::wstring::npos);
    // The results are looked for only after the report is dismissed.
    dismiss_message_box(*box);
    const HWND results = program_.wait_window(SEARCH_RESULTS_CLASS, 5000ms);
    ASSERT_TRUE(results);
    // The bad file is kept byte for byte, while a new index with all twelve screenshots takes its
    // place.
    EXPECT_EQ(read_file(fs::path(index_file()).concat(L".bad")), "{\"version\": 1, \"screenshots_dir\": ");
    EXPECT_EQ(stored_index().entries.size(), 12u);
    EXPECT_TRUE(pixel_becomes(results, {299, 300}, CARD_SELECTED));  // one match, centred
    close_results(results);
}

}  // namespace
}  // namespace zorvek::e2e
