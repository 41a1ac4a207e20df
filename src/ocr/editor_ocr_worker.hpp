#pragma once
// The editor's OCR request: a short-lived thread runs OCR on the editor's image
// and hands the outcome back to the editor window through a posted message.
#include <cstdint>
#include <functional>
#include <memory>

#include "base/bitmap.hpp"
#include "ocr_service.hpp"

namespace zorvek {

struct EditorOcrReply {
    OcrOutcome result;
    uint64_t request_id = 0;
};

// Delivers a reply to the editor window; true when the window took ownership.
class OcrReplyPoster {
public:
    virtual ~OcrReplyPoster() = default;
    virtual bool post(EditorOcrReply* reply) = 0;
};

void free_editor_ocr_reply(EditorOcrReply* reply);
void free_ocr_words(std::vector<OcrWord>& words);

// Thread body: run OCR, box the outcome with the id, post it, free it when the post fails.
void editor_ocr_worker(std::shared_ptr<const Bitmap> image, uint64_t request_id, OcrReplyPoster& poster,
                       const std::function<OcrOutcome(const Bitmap&)>& ocr = run_ocr);

// Whether the editor should use a reply: only the current request's reply while it still waits.
inline bool editor_should_use_reply(const EditorOcrReply& reply, uint64_t current_request_id, bool closing) {
    return !closing && reply.request_id == current_request_id;
}

}  // namespace zorvek
