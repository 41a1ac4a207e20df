/*
 * Keeps one entry per path and decides when its contents are tried, retried, reported or dropped.
 * put stores contents, take_due hands out a copy and marks the entry running, and finish clears
 * that mark and either erases the entry or schedules it again. Generation numbers tell finish
 * whether newer contents arrived during the attempt. There is no locking here, so a caller with
 * several threads must serialise the calls.
 */
#include "base/save_queue.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace zorvek {

// Leaves running and the blocked-spell fields alone: a running attempt still keeps a second one
// from starting, and new contents do not restart the clock for the notice.
void SaveQueue::put(const std::filesystem::path& path, std::string bytes, TimePoint now) {
    File& file = files_[path];
    file.bytes = std::move(bytes);
    file.generation = next_generation_++;
    file.due = now;
}

void SaveQueue::put_blocked(const std::filesystem::path& path, std::string bytes, std::string error, TimePoint now) {
    put(path, std::move(bytes), now);
    // Replaces the immediate due time put has just set with one after the retry delay.
    block(files_[path], std::move(error), now);
}

void SaveQueue::block(File& file, std::string error, TimePoint now) {
    ++file.blocked_attempts;
    if (!file.blocked_since) file.blocked_since = now;
    file.last_error = std::move(error);
    file.due = now + retry_delay(file.blocked_attempts);
}

std::chrono::milliseconds SaveQueue::retry_delay(int attempt) const {
    std::chrono::milliseconds delay = timing_.first_retry;
    // With the default timing, attempts 1 to 5 wait 100, 200, 400, 800 and 1000 ms. Doubling stops
    // once the limit is reached, so a high attempt count cannot overflow the delay.
    for (int i = 1; i < attempt && delay < timing_.longest_retry; ++i) delay *= 2;
    return std::min(delay, timing_.longest_retry);
}

std::optional<SaveQueue::Job> SaveQueue::take_due(TimePoint now) {
    auto first = files_.end();
    for (auto it = files_.begin(); it != files_.end(); ++it) {
        // Skipping running entries keeps two attempts on one file from overlapping, where the
        // older contents could land last.
        if (it->second.running || it->second.due > now) continue;
        if (first == files_.end() || it->second.due < first->second.due) first = it;
    }
    if (first == files_.end()) return std::nullopt;
    first->second.running = true;
    // The bytes are copied, so put may replace the entry's contents while the job is being
    // written.
    return Job{first->first, first->second.bytes, first->second.generation};
}

void SaveQueue::finish(const Job& job, Outcome outcome, std::string error, TimePoint now) {
    const auto it = files_.find(job.path);
    if (it == files_.end()) return;
    File& file = it->second;
    file.running = false;
    // If generation 7 was taken and put has since stored 8, this result says nothing about the
    // contents now waiting, so the entry must stay.
    const bool superseded = file.generation != job.generation;
    if (outcome == Outcome::InUse) {
        if (superseded) {
            // The newer contents get their own attempt at once; the spell goes on.
            if (!file.blocked_since) file.blocked_since = now;
            file.last_error = std::move(error);
            file.due = now;
        } else {
            block(file, std::move(error), now);
        }
        return;
    }
    if (!superseded) {
        files_.erase(it);
        return;
    }
    // Older contents landed or failed: nothing is in the way any more, and the
    // newer ones are due at once.
    file.blocked_attempts = 0;
    file.blocked_since.reset();
    file.noticed = false;
    file.due = now;
}

std::optional<SaveQueue::TimePoint> SaveQueue::next_wake() const {
    std::optional<TimePoint> wake;
    const auto consider = [&](TimePoint t) {
        if (!wake || t < *wake) wake = t;
    };
    for (const auto& [path, file] : files_) {
        // A running entry cannot be taken, so its past due time would only wake the caller again
        // and again. Its notice can still fall due.
        if (!file.running) consider(file.due);
        if (file.blocked_since && !file.noticed) consider(*file.blocked_since + timing_.notice_after);
    }
    return wake;
}

std::vector<std::string> SaveQueue::take_notices(TimePoint now) {
    std::vector<std::string> lines;
    for (auto& [path, file] : files_) {
        if (!file.blocked_since || file.noticed || now < *file.blocked_since + timing_.notice_after) continue;
        // Stays set until finish ends the spell, so further blocked retries add no more lines.
        file.noticed = true;
        lines.push_back(path_to_utf8(path) + " is held open by another program and could not be saved (" +
                        file.last_error + "); the save is tried again until it lands");
    }
    return lines;
}

std::vector<std::string> SaveQueue::unlanded_notices() const {
    std::vector<std::string> lines;
    for (const auto& [path, file] : files_) {
        std::string line = "Zorvek quit before " + path_to_utf8(path) + " could be saved";
        if (!file.last_error.empty()) line += " (" + file.last_error + ")";
        lines.push_back(std::move(line));
    }
    return lines;
}

std::optional<std::string> SaveQueue::contents(const std::filesystem::path& path) const {
    const auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return it->second.bytes;
}

}  // namespace zorvek
