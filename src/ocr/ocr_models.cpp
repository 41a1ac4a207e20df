#include "ocr_models.hpp"

extern "C" {
extern const unsigned char zorvek_ocr_det_model[];
extern const uint64_t zorvek_ocr_det_model_size;
extern const unsigned char zorvek_ocr_cls_model[];
extern const uint64_t zorvek_ocr_cls_model_size;
extern const unsigned char zorvek_ocr_rec_model[];
extern const uint64_t zorvek_ocr_rec_model_size;
}

namespace zorvek {

OcrModelSet embedded_ocr_models() {
    return {{zorvek_ocr_det_model, size_t(zorvek_ocr_det_model_size)},
            {zorvek_ocr_cls_model, size_t(zorvek_ocr_cls_model_size)},
            {zorvek_ocr_rec_model, size_t(zorvek_ocr_rec_model_size)}};
}

}  // namespace zorvek
