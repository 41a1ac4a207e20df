/*
 * Checks the building blocks of toasts: rendering content to XML, turning Windows paths into file
 * URLs, formatting errors and log texts, appending to the log, writing the icon and queueing
 * clicks. Content comes from the builder functions and goes through render_toast_xml, with the
 * picture address supplied by file_url_from_path. The log and icon tests share one
 * temporary-folder fixture under two suite names. The click queue outlives a single test, so its
 * test empties it before pushing.
 */
#include "shell/toast.hpp"

#include "base/text.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace zorvek {
namespace {

namespace fs = std::filesystem;

const std::string XML_HEAD = "<visual><binding template=\"ToastGeneric\">";

TEST(ToastXml, EachToastRendersItsGoldenText) {
    // A display name and a folder that hold every character XML must escape.
    const std::u16string path = u"C:\\Users\\A&B <x>\\Bilder #1 100%\\Zorvek_\u00e9t\u00e9 \"q\".png";
    // The path passes through two encodings. The URL step turns < into %3C but leaves & alone, and
    // the XML step then turns that & into &amp;, which is why both styles appear in the expected
    // src.
    const auto url = file_url_from_path(path);
    ASSERT_TRUE(url.has_value());

    struct Case {
        const char* name;
        ToastContent content;
        std::string xml;
    };
    const Case cases[] = {
        {"capture with hero", capture_toast_content("Tom & Jerry <1>.png", url),
         "<toast scenario=\"urgent\">" + XML_HEAD +
             "<text id=\"1\">Screenshot captured</text><text id=\"2\">Tom &amp; Jerry &lt;1&gt;.png</text>"
             "<image id=\"1\" src=\"file:///C:/Users/A&amp;B%20%3Cx%3E/Bilder%20%231%20100%25/"
             "Zorvek_%C3%A9t%C3%A9%20%22q%22.png\" placement=\"hero\"/>"
             "</binding></visual></toast>"},
        {"capture without hero", capture_toast_content("shot.png", std::nullopt),
         "<toast scenario=\"urgent\">" + XML_HEAD +
             "<text id=\"1\">Screenshot captured</text><text id=\"2\">shot.png</text></binding></visual></toast>"},
        {"clipboard only", clipboard_toast_content(),
         "<toast scenario=\"urgent\">" + XML_HEAD +
             "<text id=\"1\">Screenshot captured</text><text id=\"2\">Copied to clipboard</text>"
             "</binding></visual></toast>"},
        {"running", running_toast_content(false, "Win+Shift+S"),
         "<toast>" + XML_HEAD +
             "<text id=\"1\">Zorvek is running</text>"
             "<text id=\"2\">Press Win+Shift+S to snip. Settings live in the tray icon.</text>"
             "</binding></visual><audio loop=\"false\" silent=\"true\"/></toast>"},
        {"already running", running_toast_content(true, "Ctrl+Shift+S"),
         "<toast>" + XML_HEAD +
             "<text id=\"1\">Zorvek is already running</text>"
             "<text id=\"2\">Press Ctrl+Shift+S to snip. Settings live in the tray icon.</text>"
             "</binding></visual><audio loop=\"false\" silent=\"true\"/></toast>"},
        {"updated", updated_toast_content("1.0.0"),
         "<toast>" + XML_HEAD +
             "<text id=\"1\">Zorvek was updated</text>"
             "<text id=\"2\">You&apos;re on version 1.0.0. Everything else is just as you left it.</text>"
             "</binding></visual><audio loop=\"false\" silent=\"true\"/></toast>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(render_toast_xml(c.content), c.xml) << c.name;
    }
}

// The informational toasts expire after 15 seconds and are silent. Capture and clipboard toasts
// set no lifetime, and without an audio entry the renderer writes no audio element, which leaves
// the sound to the system.
TEST(ToastXml, LifetimesAndSoundFollowTheToastKind) {
    EXPECT_EQ(running_toast_content(false, "A").expires_after_secs, 15u);
    EXPECT_EQ(updated_toast_content("1.0.0").expires_after_secs, 15u);
    EXPECT_FALSE(capture_toast_content("a.png", std::nullopt).expires_after_secs.has_value());
    EXPECT_FALSE(capture_toast_content("a.png", std::nullopt).audio.has_value());
    EXPECT_FALSE(clipboard_toast_content().expires_after_secs.has_value());
}

TEST(ToastXml, TextsXmlCannotCarryAreReplacedNotPassedThrough) {
    // Control characters and broken UTF-8 would make the XML unloadable.
    EXPECT_EQ(xml_escape(std::string("a\x01" "b\tc", 5)), "a\xEF\xBF\xBD" "b\tc");
    // 0xC3 opens a two-byte UTF-8 sequence, so at the end of the text it is incomplete and gives
    // one replacement character.
    EXPECT_EQ(xml_escape("x\xC3"), "x\xEF\xBF\xBD");
    EXPECT_EQ(xml_escape("'\"&<>"), "&apos;&quot;&amp;&lt;&gt;");
    ToastContent c;
    c.title = "T";
    c.body = "B";
    c.duration = ToastDuration::Long;
    c.scenario = ToastScenario::IncomingCall;
    // Fields left unset add nothing to the output: there is no image and no audio element, and the
    // two attributes come out in the order duration, scenario.
    EXPECT_EQ(render_toast_xml(c), "<toast duration=\"long\" scenario=\"incomingCall\">" + XML_HEAD +
                                       "<text id=\"1\">T</text><text id=\"2\">B</text></binding></visual></toast>");
}

TEST(FileUrl, WindowsPathsBecomeFileUrls) {
    struct Case {
        std::u16string path;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {u"C:\\Users\\A B\\Pictures\\Zorvek\\Zorvek_2025-03-07_14-05-09_042_1.png",
         "file:///C:/Users/A%20B/Pictures/Zorvek/Zorvek_2025-03-07_14-05-09_042_1.png"},
        {u"c:/x/y.png", "file:///C:/x/y.png"},
        {u"C:\\", "file:///C:/"},
        {u"D:\\a\\\\b\\.\\c", "file:///D:/a/b/c"},
        {u"C:\\a#b%c\\{`}?\u00fc.png", "file:///C:/a%23b%25c/%7B%60%7D%3F%C3%BC.png"},
        {u"C:\\\U0001F600.png", "file:///C:/%F0%9F%98%80.png"},
        {u"\\\\?\\C:\\Users\\A B\\x.png", "file:///C:/Users/A%20B/x.png"},
        {u"\\\\?\\C:\\a/b", "file:///C:/a%2Fb"},  // a slash is no separator in a verbatim path
        {u"\\\\Server\\Share Name\\dir\\x.png", "file://server/Share%20Name/dir/x.png"},
        {u"\\\\?\\UNC\\srv\\share\\x.png", "file://srv/share/x.png"},
        {u"\\\\bad host\\share\\x.png", std::nullopt},
        {u"\\\\.\\PhysicalDrive0", std::nullopt},
        {u"\\\\?\\Volume{1234}\\x.png", std::nullopt},
        {u"C:name.png", std::nullopt},
        {u"\\name.png", std::nullopt},
        {u"Pictures\\x.png", std::nullopt},
        {u"", std::nullopt},
        {std::u16string(u"C:\\a\xD800.png"), std::nullopt},  // unpaired surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_url_from_path(c.path), c.url) << utf16_to_utf8_lossy(c.path);
    }
}

TEST(FileUrl, AbsolutePathRuleAcceptsOnlyRootedForms) {
    struct Case {
        std::u16string path;
        bool absolute;
    };
    // Being absolute is a weaker demand than having a file URL: \\.\COM1 passes here, while
    // file_url_from_path refuses the device form. A drive needs a letter, a colon and a separator,
    // so "C:", "C:name" and "1:\x" fail.
    const Case cases[] = {
        {u"C:\\", true},        {u"C:/", true},      {u"\\\\server\\share", true}, {u"\\\\?\\C:\\", true},
        {u"\\\\.\\COM1", true}, {u"C:name", false},  {u"\\name", false},           {u"name", false},
        {u"C:", false},         {u"1:\\x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_absolute_windows_path(c.path), c.absolute) << utf16_to_utf8_lossy(c.path);
    }
}

TEST(ToastError, DebugTextsNameTheKindAndCarriedError) {
    EXPECT_EQ(ToastError::invalid_path().debug_text(), "InvalidPath");
    EXPECT_EQ(ToastError::invalid_dismissal_reason().debug_text(), "InvalidDismissalReason");
    EXPECT_EQ(ToastError::unknown().debug_text(), "Unknown");
    // The line break that ends the system message is cut off so that the text fits on one log
    // line, and the code follows as eight hex digits.
    EXPECT_EQ(ToastError::os(0x80040154u, "Class not registered\r\n").debug_text(),
              "Os(Class not registered (0x80040154))");
    EXPECT_EQ(ToastError::io(0x80070005u, "Access is denied.").debug_text(), "Io(Access is denied. (0x80070005))");
    // Without a message the code stands alone, with no inner parentheses.
    EXPECT_EQ(ToastError::os(0x80004005u, "").debug_text(), "Os(0x80004005)");
}

TEST(ToastLogText, QuotedFormAndTagsEscapeLikeTheLogPromises) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {std::string("t\tr\rn\nz\0", 8), "\"t\\tr\\rn\\nz\\0\""},
        {"bell\x07" "del\x7F", "\"bell\\u{7}del\\u{7f}\""},
        {"\xC3\xA9\xE2\x80\x8B", "\"\xC3\xA9\\u{200b}\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quoted_text(c.in), c.out);
    }
    // A missing tag and an empty tag must stay distinguishable in the log.
    EXPECT_EQ(format_toast_tag(std::nullopt), "None");
    EXPECT_EQ(format_toast_tag(std::string()), "Some(\"\")");
    EXPECT_EQ(dismissal_reason_name(0), "UserCanceled");
    EXPECT_EQ(dismissal_reason_name(1), "ApplicationHidden");
    EXPECT_EQ(dismissal_reason_name(2), "TimedOut");
    // 3 and -1 lie just outside the named reasons; the empty name is how a caller recognises an
    // unknown one.
    EXPECT_TRUE(dismissal_reason_name(3).empty());
    EXPECT_TRUE(dismissal_reason_name(-1).empty());
}

// The folder name contains the name of the running test, which keeps tests out of each other's
// files. SetUp removes leftovers but does not create the folder, so a test either creates it or
// relies on the code under test to do so.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zorvek_toast_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// "[YYYY-MM-DD HH:MM:SS.mmm] " at the start of a line.
bool has_stamp(const std::string& line) {
    // A d stands for one digit and other characters for themselves. The form is 26 characters
    // long, which is where the tests find the message with substr(26) and compare(26, ...).
    const std::string form = "[dddd-dd-dd dd:dd:dd.ddd] ";
    if (line.size() < form.size()) return false;
    for (std::size_t i = 0; i < form.size(); ++i) {
        // The cast is needed because std::isdigit is undefined for negative values, which a plain
        // char can hold for non-ASCII bytes.
        if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != form[i]) return false;
    }
    return true;
}

// Splits by hand because std::getline would hide a missing final line feed. After the loop, start
// equals the file size just when the last byte was a line feed or the file is empty. Binary mode
// keeps a carriage return visible in the line.
std::vector<std::string> read_lines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] == '\n') {
            lines.push_back(all.substr(start, i - start));
            start = i + 1;
        }
    }
    EXPECT_EQ(start, all.size()) << "file does not end with a line feed";
    return lines;
}

using ToastLogFile = TempDir;

TEST_F(ToastLogFile, LinesCarryTimestampAndMessageAndCreateTheFolder) {
    // Neither the temporary folder nor "nested" exists yet, so the first append has to create both
    // levels.
    const auto file = dir_ / "nested" / "toast.log";
    append_toast_log(file, "register: ok (icon=C:\\x.png)");
    append_toast_log(file, "urgent: AllowUrgentNotifications=1 set");
    const auto lines = read_lines(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(has_stamp(lines[0])) << lines[0];
    EXPECT_TRUE(has_stamp(lines[1])) << lines[1];
    EXPECT_EQ(lines[0].substr(26), "register: ok (icon=C:\\x.png)");
    EXPECT_EQ(lines[1].substr(26), "urgent: AllowUrgentNotifications=1 set");
}

TEST_F(ToastLogFile, LinesFromManyThreadsStayWhole) {
    const auto file = dir_ / "toast.log";
    // The thread number is read back as a single digit and also picks the filler letter, so
    // THREADS must not exceed 10.
    constexpr int THREADS = 8, EACH = 60;
    // Holds the workers back until the last one has been started, so that their appends really
    // overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < EACH; ++i) {
                append_toast_log(file, "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                                           std::string(200, static_cast<char>('a' + t)));
            }
        });
    }
    go = true;
    for (auto& th : threads) th.join();
    const auto lines = read_lines(file);
    // 8 threads with 60 lines make 480; a lost or split line changes this count.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(THREADS * EACH));
    std::vector<int> per_thread(THREADS, 0);
    for (const auto& line : lines) {
        ASSERT_TRUE(has_stamp(line)) << line;
        ASSERT_EQ(line.compare(26, 7, "thread "), 0) << line;
        // Behind the 26-character stamp, "thread " fills columns 26 to 32, so the digit sits at 33
        // and " line " starts at 34.
        const int t = line[33] - '0';
        ASSERT_TRUE(t >= 0 && t < THREADS) << line;
        // The filler letter must match the thread digit at the front, so a line pieced together
        // from two threads fails even if its length is right.
        const std::string tail = " " + std::string(200, static_cast<char>('a' + t));
        ASSERT_TRUE(line.ends_with(tail)) << line;
        ASSERT_EQ(line.find(" line "), 34u) << line;
        ++per_thread[t];
    }
    for (int t = 0; t < THREADS; ++t) EXPECT_EQ(per_thread[t], EACH);
}

// The append gives nothing back to check, so the test shows that it returns without throwing and
// leaves the folder in place.
TEST_F(ToastLogFile, UnwritableLogIsDroppedSilently) {
    fs::create_directories(dir_ / "toast.log");  // a folder where the file should be
    append_toast_log(dir_ / "toast.log", "lost");
    EXPECT_TRUE(fs::is_directory(dir_ / "toast.log"));
}

using ToastIcon = TempDir;

TEST_F(ToastIcon, EmbeddedIconIsThe96PixelRgbaPng) {
    const auto png = toast_icon_png();
    // The exact size has to be updated together with the embedded icon. Stopping here on a
    // mismatch also keeps the fixed offsets below from reading past the end.
    ASSERT_EQ(png.size(), 4782u);
    const std::uint8_t sig[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_TRUE(std::equal(std::begin(sig), std::end(sig), png.begin()));
    // PNG stores its numbers with the highest byte first, so the value is assembled byte by byte,
    // whatever the byte order of the machine.
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t(png[at]) << 24) | (std::uint32_t(png[at + 1]) << 16) | (std::uint32_t(png[at + 2]) << 8) |
               png[at + 3];
    };
    // The header fields start at 16: 8 bytes of signature, 4 of chunk length and 4 of chunk type
    // come before them.
    EXPECT_EQ(be32(16), 96u);  // width
    EXPECT_EQ(be32(20), 96u);  // height
    EXPECT_EQ(png[24], 8);     // bit depth
    EXPECT_EQ(png[25], 6);     // RGBA
    EXPECT_EQ(png[28], 0);     // not interlaced
}

TEST_F(ToastIcon, IconIsWrittenOnlyWhenTheFileDiffers) {
    const auto icon = dir_ / "Zorvek" / "zorvek.png";
    const auto png = toast_icon_png();
    const auto bytes_on_disk = [&] {
        std::ifstream in(icon, std::ios::binary);
        return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    ASSERT_TRUE(ensure_toast_icon_file(icon));  // folder and file created
    EXPECT_EQ(bytes_on_disk(), std::vector<std::uint8_t>(png.begin(), png.end()));

    // An identical file is left alone: its time stays what we set it to (read back,
    // since file systems keep times at their own precision).
    fs::last_write_time(icon, fs::file_time_type::clock::now() - std::chrono::hours(24));
    // The time lies a day back, so a rewrite would move it visibly even on a file system with
    // coarse times.
    const auto old_time = fs::last_write_time(icon);
    ASSERT_TRUE(ensure_toast_icon_file(icon));
    EXPECT_EQ(fs::last_write_time(icon), old_time);

    // Other bytes of the same length, and a different size, are both replaced.
    for (const std::size_t len : {png.size(), std::size_t{10}}) {
        {
            // The inner block closes the stream, so the wrong bytes have reached the file before
            // the icon function compares it.
            std::ofstream out(icon, std::ios::binary | std::ios::trunc);
            out << std::string(len, 'x');
        }
        ASSERT_TRUE(ensure_toast_icon_file(icon));
        EXPECT_EQ(bytes_on_disk(), std::vector<std::uint8_t>(png.begin(), png.end())) << len;
    }
}

TEST_F(ToastIcon, UnwritableFolderReportsFailure) {
    // SetUp leaves the folder missing, and a stream does not create folders, so without this the
    // blocking file would not exist.
    fs::create_directories(dir_);
    { std::ofstream(dir_ / "Zorvek") << "a file, not a folder"; }
    // The parent folder cannot be created where a regular file has the same name, and the failure
    // has to arrive as false.
    EXPECT_FALSE(ensure_toast_icon_file(dir_ / "Zorvek" / "zorvek.png"));
}

TEST(ToastActivations, ClicksFromManyThreadsAreServedInArrivalOrderPerThread) {
    // Clicks left by an earlier test would spoil the total below.
    while (pop_toast_activation()) {
    }
    constexpr int THREADS = 4, EACH = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < EACH; ++i) {
                ToastActivation a;
                // Even rounds carry their thread and round in the path; odd ones have no path, so
                // they can be counted but not traced to a thread.
                if (i % 2 == 0) a.path = fs::path(std::to_string(t) + "_" + std::to_string(i));
                push_toast_activation(std::move(a));
            }
        });
    }
    // Popping begins after the last push, so an empty queue really means the end rather than a
    // slow thread.
    for (auto& th : threads) th.join();
    std::vector<int> next(THREADS, 0);
    int total = 0;
    while (auto a = pop_toast_activation()) {
        ++total;
        if (!a->path) continue;
        const auto s = a->path->string();
        const int t = std::stoi(s.substr(0, s.find('_')));
        const int i = std::stoi(s.substr(s.find('_') + 1));
        // next holds the lowest round still acceptable from this thread. After round 6 it is 7, so
        // round 8 passes and a late round 4 fails; the order between threads is left open.
        EXPECT_GE(i, next[t]);
        next[t] = i + 1;
    }
    EXPECT_EQ(total, THREADS * EACH);
    EXPECT_FALSE(pop_toast_activation().has_value());
}

}  // namespace
}  // namespace zorvek
