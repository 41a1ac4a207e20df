/*
 * Checks that the OCR library links and its embedded recognition model exceeds 1000 bytes.
 */
#include <gtest/gtest.h>
#include "ocr_service.hpp"
TEST(Smoke, Builds) { EXPECT_GT(zorvek::embedded_ocr_models().rec.size, 1000u); }
