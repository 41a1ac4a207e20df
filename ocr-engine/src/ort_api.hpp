#pragma once
// Thin access to ONNX Runtime's C interface: the loaded API table, the one
// process-wide environment, owning handles, and a single-input run helper.
#include <onnxruntime_c_api.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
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

// A run's first output, read in place: `data` lives as long as `value`.
struct FloatTensor {
    std::vector<int64_t> shape;
    ValuePtr value;
    const float* data = nullptr;
    size_t count = 0;  // product of the dimensions, 0 when any is negative
};

struct OrtRunOptionsDeleter {
    void operator()(OrtRunOptions* o) const { if (o && ort_api()) ort_api()->ReleaseRunOptions(o); }
};
using RunOptionsPtr = std::unique_ptr<OrtRunOptions, OrtRunOptionsDeleter>;

// Runs a session with one float input under input_name and hands out its first output.
// With release_arena, the session hands the memory its run no longer uses back to the
// system as the run ends (for a large single run whose working memory would otherwise stay).
EngineResult<FloatTensor> run_first_output(OrtSession* session, const std::string& input_name,
                                           FloatBuffer& input, const std::vector<int64_t>& shape,
                                           bool release_arena = false);

// One float input of a run: `data` is read, never written, and must outlive the run.
struct FloatInput {
    const float* data = nullptr;
    size_t count = 0;
    std::vector<int64_t> shape;
};

// Runs a session with float inputs and writes the named outputs into the given buffers,
// whose shapes must be the ones the run gives.
std::optional<OcrEngineError> run_into(OrtSession* session, const std::vector<std::string>& input_names,
                                       const std::vector<FloatInput>& inputs,
                                       const std::vector<std::string>& output_names,
                                       const std::vector<FloatInput>& outputs, bool release_arena = false);

// The dimensions of a session's output (-1 where the model leaves one open).
EngineResult<std::vector<int64_t>> session_output_shape(OrtSession* session, size_t index);

// Session input names in order.
EngineResult<std::vector<std::string>> session_input_names(OrtSession* session);

// Session output names in order.
EngineResult<std::vector<std::string>> session_output_names(OrtSession* session);

// The value of one custom metadata key of a session's model; none when the key is absent.
EngineResult<std::optional<std::string>> session_metadata(OrtSession* session, const char* key);

// Nanoseconds spent inside the runtime's Run calls since start (for measurements).
uint64_t ort_run_nanos();

}  // namespace zorvek
