#pragma once
#include <windows.h>

#include "editor_ocr_worker.hpp"

namespace zorvek {

constexpr UINT WM_EDITOR_OCR_RESULT = WM_USER + 40;

// Posts WM_EDITOR_OCR_RESULT with the reply's address to the editor window.
class PostMessageReplyPoster final : public OcrReplyPoster {
public:
    explicit PostMessageReplyPoster(HWND editor) : editor_(editor) {}
    bool post(EditorOcrReply* reply) override {
        return PostMessageW(editor_, WM_EDITOR_OCR_RESULT, 0, reinterpret_cast<LPARAM>(reply)) != FALSE;
    }

private:
    HWND editor_;
};

// Starts the detached worker thread for one request; false when no thread could be made.
bool start_editor_ocr_thread(std::shared_ptr<const Bitmap> image, uint64_t request_id, HWND editor);

}  // namespace zorvek
