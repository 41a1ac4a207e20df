#pragma once
// Thin access to ONNX Runtime's C interface: the loaded API table, the one
// process-wide environment, owning handles, and a single-input run helper.
#include <onnxruntime_c_api.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ocr_types.hpp"

namespace zorvek {

// The runtime is asked for this API version: the shipped 1.28 runtime refuses newer ones.
constexpr uint32_t ORT_API_LEVEL = 28;

// Returns the runtime's API base, loading the runtime library if needed; null when it cannot be had.
const OrtApiBase* load_ort_api_base();

// The API table, or null when the runtime cannot be loaded.
const OrtApi* ort_api();

// The one inference environment shared by every session; null on failure.
OrtEnv* ort_env();

// Converts a failed status into the engine error and releases it; null status means success.
OcrEngineError ort_error(OrtStatus* status);

struct OrtSessionDeleter {
    void operator()(OrtSession* s) const { if (s && ort_api()) ort_api()->ReleaseSession(s); }
};
struct OrtSessionOptionsDeleter {
    void operator()(OrtSessionOptions* s) const { if (s && ort_api()) ort_api()->ReleaseSessionOptions(s); }
};
struct OrtValueDeleter {
    void operator()(OrtValue* v) const { if (v && ort_api()) ort_api()->ReleaseValue(v); }
};
using SessionPtr = std::unique_ptr<OrtSession, OrtSessionDeleter>;
using SessionOptionsPtr = std::unique_ptr<OrtSessionOptions, OrtSessionOptionsDeleter>;
using ValuePtr = std::unique_ptr<OrtValue, OrtValueDeleter>;

struct FloatTensor {
    std::vector<int64_t> shape;
    std::vector<float> values;  // product of the dimensions, 0 when any is negative
};

// Runs a session with one float input under input_name and copies its first output out.
EngineResult<FloatTensor> run_first_output(OrtSession* session, const std::string& input_name,
                                           std::vector<float>& input, const std::vector<int64_t>& shape);

// Session input names in order.
EngineResult<std::vector<std::string>> session_input_names(OrtSession* session);

// Nanoseconds spent inside the runtime's Run calls since start (for measurements).
uint64_t ort_run_nanos();

}  // namespace zorvek
