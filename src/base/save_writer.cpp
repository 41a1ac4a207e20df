/*
 * Lands saves on a background thread, or on the calling thread with the background one as
 * fallback. Callers put contents in the queue under the mutex and signal wake_; run takes due
 * jobs, writes them unlocked and reports the result back to the queue. idle_ is signalled when the
 * queue empties after an attempt. The thread starts with the first queued save, and destruction
 * stops it without draining the queue.
 */
#include "base/save_writer.hpp"

#include <utility>
#include <vector>

#include "base/file_io.hpp"

namespace zorvek {

namespace {

// Creates the file's folder first, as every save of the program's files does.
std::optional<ReplaceFailure> replace_with_folder(const std::filesystem::path& path, std::string_view bytes) {
    SaveFileSystem& files = real_save_file_system();
    if (path.has_parent_path()) {
        // in_use stays false here, so a folder that cannot be made counts as a final failure and
        // is not retried.
        if (auto error = files.create_directories(path.parent_path())) return ReplaceFailure{std::move(*error)};
    }
    return replace_file_contents(path, bytes, files);
}

SaveQueue::TimePoint now() { return SaveQueue::Clock::now(); }

}  // namespace

SaveWriter::SaveWriter(ReplaceFn replace, SaveTiming timing)
    : replace_(replace ? std::move(replace) : ReplaceFn(replace_with_folder)), queue_(timing) {
    // Made first, so the file system outlives a writer that ends at exit.
    real_save_file_system();
}

SaveWriter::~SaveWriter() {
    {
        // Setting stop_ under the mutex keeps run from missing it between its check and its wait.
        // The join below still waits for a replace already in progress.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SaveWriter::set_log(LogFn log) {
    std::lock_guard lock(mutex_);
    log_ = std::move(log);
}

// The caller must hold mutex_, so two saves cannot both start a thread.
void SaveWriter::start_locked() {
    if (!thread_.joinable() && !stop_) thread_ = std::thread([this] { run(); });
}

void SaveWriter::save(const std::filesystem::path& path, std::string bytes) {
    {
        std::lock_guard lock(mutex_);
        queue_.put(path, std::move(bytes), now());
        start_locked();
    }
    wake_.notify_all();
}

std::optional<std::string> SaveWriter::save_here_or_hand_over(const std::filesystem::path& path, std::string bytes) {
    {
        std::lock_guard lock(mutex_);
        // Writing directly now could let the waiting older contents land afterwards and overwrite
        // these.
        if (queue_.holds(path)) {
            queue_.put(path, std::move(bytes), now());
            start_locked();
            wake_.notify_all();
            return std::nullopt;
        }
    }
    // Runs without the lock, so a slow disk does not hold up other callers. The path is not in the
    // queue meanwhile, which is why callers must serialise saves of one file.
    std::optional<ReplaceFailure> failure = replace_(path, bytes);
    if (!failure) return std::nullopt;
    if (!failure->in_use) return std::move(failure->error);
    {
        std::lock_guard lock(mutex_);
        queue_.put_blocked(path, std::move(bytes), std::move(failure->error), now());
        start_locked();
    }
    wake_.notify_all();
    return std::nullopt;
}

std::optional<std::string> SaveWriter::contents(const std::filesystem::path& path) const {
    std::lock_guard lock(mutex_);
    return queue_.contents(path);
}

void SaveWriter::log(const std::vector<std::string>& lines) {
    // Works on a copy, so the callback runs unlocked and may itself call into the writer without
    // deadlock.
    LogFn log;
    {
        std::lock_guard lock(mutex_);
        log = log_;
    }
    if (!log) return;
    for (const std::string& line : lines) log(line);
}

void SaveWriter::log_unlanded_saves() {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(mutex_);
        lines = queue_.unlanded_notices();
    }
    log(lines);
}

bool SaveWriter::wait_idle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The queue also holds the entry being written, so empty means no attempt is running on the
    // thread either.
    return idle_.wait_for(lock, timeout, [&] { return queue_.empty(); });
}

void SaveWriter::run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        std::vector<std::string> notices = queue_.take_notices(now());
        if (!notices.empty()) {
            lock.unlock();
            log(notices);
            lock.lock();
            // The lock was released while logging, so stop_ and the queue may have changed and are
            // looked at afresh.
            continue;
        }
        std::optional<SaveQueue::Job> job = queue_.take_due(now());
        if (!job) {
            // The lock is held from the stop_ check to this wait, so a save or stop in between
            // cannot be lost. An early or spurious wake merely repeats the loop.
            if (const auto wake = queue_.next_wake()) wake_.wait_until(lock, *wake);
            else wake_.wait(lock);
            continue;
        }
        lock.unlock();
        SaveQueue::Outcome outcome = SaveQueue::Outcome::Landed;
        std::string error;
        // An exception leaving the thread function would terminate the program, so a standard one
        // becomes a failed attempt.
        try {
            if (std::optional<ReplaceFailure> failure = replace_(job->path, job->bytes)) {
                outcome = failure->in_use ? SaveQueue::Outcome::InUse : SaveQueue::Outcome::Failed;
                error = std::move(failure->error);
            }
        } catch (const std::exception& e) {
            outcome = SaveQueue::Outcome::Failed;
            error = e.what();
        }
        lock.lock();
        // Must follow every taken job: until then the entry stays marked running and is never
        // handed out again.
        queue_.finish(*job, outcome, std::move(error), now());
        if (queue_.empty()) idle_.notify_all();
    }
}

SaveWriter& save_writer() {
    // Built on the first call; its destructor at program exit joins the thread.
    static SaveWriter writer;
    return writer;
}

}  // namespace zorvek
