/*
 * Runs one recognition request on a detached thread, so the caller does not wait for it.
 */
#include "editor_ocr_poster_win.hpp"

#include <system_error>
#include <thread>

namespace zorvek {

bool start_editor_ocr_thread(std::shared_ptr<const Bitmap> image, uint64_t request_id, HWND editor) {
    try {
        // Without mutable the captured pointer would be const, and the move below would copy it.
        std::thread([image = std::move(image), request_id, editor]() mutable {
            PostMessageReplyPoster poster(editor);
            editor_ocr_worker(std::move(image), request_id, poster);
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace zorvek
