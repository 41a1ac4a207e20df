// The thread that lands saves off the calling thread: it writes the newest
// contents of each file it is given and, while another program's open handle
// keeps a file from being replaced, tries again until it can.
#pragma once
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/save_fs.hpp"
#include "base/save_queue.hpp"

namespace zorvek {

class SaveWriter {
public:
    // Writes the whole file; the file system's replace by default.
    using ReplaceFn = std::function<std::optional<ReplaceFailure>(const std::filesystem::path&, std::string_view)>;
    // Takes one line for the program's log.
    using LogFn = std::function<void(const std::string&)>;

    explicit SaveWriter(ReplaceFn replace = {}, SaveTiming timing = {});
    ~SaveWriter();  // stops the thread; what has not landed is dropped
    SaveWriter(const SaveWriter&) = delete;
    SaveWriter& operator=(const SaveWriter&) = delete;

    void set_log(LogFn log);

    // Hands the contents over and returns at once; they supersede contents of
    // the same file that have not landed yet.
    void save(const std::filesystem::path& path, std::string bytes);

    // Writes on the calling thread, unless a save of the file is still waiting
    // (the newest contents must land last, so they join it). A replace that
    // another handle blocks is handed to the thread. The error of any other
    // failure; none when the contents landed or wait to land. Saves of one
    // file through here are serialised by the caller.
    std::optional<std::string> save_here_or_hand_over(const std::filesystem::path& path, std::string bytes);

    // The newest contents of the file while its save has not landed, so a
    // reader sees what was saved last, not what the disk still holds.
    std::optional<std::string> contents(const std::filesystem::path& path) const;

    // Logs each save that has not landed; the program is ending without waiting.
    void log_unlanded_saves();

    // Waits until every save has landed or failed; false at the time-out.
    bool wait_idle(std::chrono::milliseconds timeout);

private:
    void start_locked();
    void run();
    void log(const std::vector<std::string>& lines);

    ReplaceFn replace_;
    LogFn log_;  // guarded by mutex_
    // Guards queue_, log_, stop_ and the thread's start; never held while a
    // file is written or a line is logged.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    SaveQueue queue_;
    bool stop_ = false;
    std::thread thread_;
};

// The program's one writer, for config.json and search_index.json; its
// thread starts with the first save handed to it.
SaveWriter& save_writer();

}  // namespace zorvek
