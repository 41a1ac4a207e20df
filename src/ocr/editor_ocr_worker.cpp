/*
 * Runs recognition on a shared image and gives the boxed outcome to a poster, keeping ownership
 * only when posting fails.
 */
#include "editor_ocr_worker.hpp"

#include <new>

namespace zorvek {

void free_editor_ocr_reply(EditorOcrReply* reply) { delete reply; }

// Swapping with a temporary releases the capacity as well, which clear() need not do.
void free_ocr_words(std::vector<OcrWord>& words) { std::vector<OcrWord>().swap(words); }

void editor_ocr_worker(std::shared_ptr<const Bitmap> image, uint64_t request_id, OcrReplyPoster& poster,
                       const std::function<OcrOutcome(const Bitmap&)>& ocr) {
    OcrOutcome result = image ? ocr(*image) : OcrOutcome(std::string("No image to read text from"));
    EditorOcrReply* reply = new (std::nothrow) EditorOcrReply{std::move(result), request_id};
    if (!reply) return;  // nothing can be said to the editor without memory; it keeps waiting
    if (!poster.post(reply)) free_editor_ocr_reply(reply);
    image.reset();
}

}  // namespace zorvek
