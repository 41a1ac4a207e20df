/*
 * Collects the model byte arrays linked into the program, with their sizes, into one OcrModelSet
 * that points at them without copying.
 */
#include "ocr_models.hpp"

extern "C" {
// Declares one part's array and size symbol; the pasted number must match the symbol names in the
// image, or linking fails.
#define ZORVEK_DET_PART(k)                                  \
    extern const unsigned char zorvek_ocr_det##k##_model[]; \
    extern const uint64_t zorvek_ocr_det##k##_model_size;
ZORVEK_DET_PART(0)
ZORVEK_DET_PART(1)
ZORVEK_DET_PART(2)
ZORVEK_DET_PART(3)
ZORVEK_DET_PART(4)
#undef ZORVEK_DET_PART
extern const unsigned char zorvek_ocr_cls_model[];
extern const uint64_t zorvek_ocr_cls_model_size;
extern const unsigned char zorvek_ocr_rec_model[];
extern const uint64_t zorvek_ocr_rec_model_size;
}

namespace zorvek {

OcrModelSet embedded_ocr_models() {
    OcrModelSet set;
    // The whole-model field det stays empty, so build_ocr_engine_from makes one session for each
    // part, in this order.
    set.det_parts = {{zorvek_ocr_det0_model, size_t(zorvek_ocr_det0_model_size)},
                     {zorvek_ocr_det1_model, size_t(zorvek_ocr_det1_model_size)},
                     {zorvek_ocr_det2_model, size_t(zorvek_ocr_det2_model_size)},
                     {zorvek_ocr_det3_model, size_t(zorvek_ocr_det3_model_size)},
                     {zorvek_ocr_det4_model, size_t(zorvek_ocr_det4_model_size)}};
    set.cls = {zorvek_ocr_cls_model, size_t(zorvek_ocr_cls_model_size)};
    set.rec = {zorvek_ocr_rec_model, size_t(zorvek_ocr_rec_model_size)};
    return set;
}

}  // namespace zorvek
