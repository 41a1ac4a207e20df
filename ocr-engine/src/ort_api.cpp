/*
 * Wraps ONNX Runtime's C interface so that callers get results, engine errors and owning handles
 * instead of raw statuses. The API table and the environment are each made on first use and then
 * kept. A run wraps the caller's float buffers as tensors without copying them, calls Run, and
 * either fills the caller's output buffers or hands out the runtime's own output, read in place. A
 * failed status is turned into an error by ort_error or released on the spot, since whoever
 * receives one owns it. Both run helpers add the time of their Run call to one shared counter.
 */
#include "ort_api.hpp"

#include <chrono>
#include <mutex>

namespace zorvek {
namespace {
// Atomic because runs on several threads may add to it at once. Overlapping runs each add their
// full time, so the sum can exceed the time that passed.
std::atomic<uint64_t> g_run_nanos{0};
}

// The static is initialised once even when several threads arrive together. A null result is kept
// as well, so a failed load is not tried again.
const OrtApi* ort_api() {
    static const OrtApi* api = [] () -> const OrtApi* {
        const OrtApiBase* base = load_ort_api_base();
        // GetApi gives null when the runtime is too old for the requested level, which callers
        // then see as a runtime that could not be loaded.
        return base ? base->GetApi(ORT_API_LEVEL) : nullptr;
    }();
    return api;
}

OrtEnv* ort_env() {
    // Created once and kept for the process: the runtime's global thread state lives in it.
    static OrtEnv* env = [] () -> OrtEnv* {
        const OrtApi* api = ort_api();
        if (!api) return nullptr;
        OrtEnv* e = nullptr;
        // The caller learns of a failure only through the null pointer, so the status is released
        // here and its message dropped.
        if (OrtStatus* st = api->CreateEnv(ORT_LOGGING_LEVEL_ERROR, "zorvek-ocr", &e)) {
            api->ReleaseStatus(st);
            return nullptr;
        }
        return e;
    }();
    return env;
}

// Also called with null by the functions below when there is no API table; the first return
// answers that case.
OcrEngineError ort_error(OrtStatus* status) {
    const OrtApi* api = ort_api();
    if (!api) return OcrEngineError::onnx("onnxruntime could not be loaded");
    // The message text belongs to the status, so it is copied before the status is released.
    std::string msg = status ? api->GetErrorMessage(status) : "unknown";
    if (status) api->ReleaseStatus(status);
    return OcrEngineError::onnx(std::move(msg));
}

namespace {

// Serves inputs and outputs alike; the index in the returned list is the runtime's own index of
// that input or output.
EngineResult<std::vector<std::string>> session_names(OrtSession* session, bool outputs) {
    const OrtApi* api = ort_api();
    if (!api) return ort_error(nullptr);
    OrtAllocator* alloc = nullptr;
    if (OrtStatus* st = api->GetAllocatorWithDefaultOptions(&alloc)) return ort_error(st);
    size_t count = 0;
    if (OrtStatus* st = outputs ? api->SessionGetOutputCount(session, &count) : api->SessionGetInputCount(session, &count))
        return ort_error(st);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) {
        char* name = nullptr;
        if (OrtStatus* st = outputs ? api->SessionGetOutputName(session, i, alloc, &name)
                                    : api->SessionGetInputName(session, i, alloc, &name))
            return ort_error(st);
        names.emplace_back(name);
        // The name was allocated by the runtime and goes back to the same allocator. It is already
        // copied, so a failed free does not spoil the result and only its status is released.
        if (OrtStatus* freed = api->AllocatorFree(alloc, name)) api->ReleaseStatus(freed);
    }
    return names;
}

// Reads a run's output value as floats in place.
EngineResult<FloatTensor> float_tensor(ValuePtr out) {
    const OrtApi* api = ort_api();
    OrtTensorTypeAndShapeInfo* info = nullptr;
    OrtStatus* st = api->GetTensorTypeAndShape(out.get(), &info);
    if (st) return ort_error(st);
    FloatTensor result;
    ONNXTensorElementDataType type{};
    size_t dims = 0;
    // From here each call runs only if the one before succeeded, and errors are returned only
    // after the info is released, so it is released exactly once on every path.
    st = api->GetTensorElementType(info, &type);
    if (!st) st = api->GetDimensionsCount(info, &dims);
    if (!st) {
        result.shape.resize(dims);
        st = api->GetDimensions(info, result.shape.data(), dims);
    }
    api->ReleaseTensorTypeAndShapeInfo(info);
    if (st) return ort_error(st);
    // Checked before the data is touched, since the pointer below is read as floats whatever the
    // element type is.
    if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) return OcrEngineError::onnx("output is not float");
    // Starting at 1 makes a tensor without dimensions count as one value. A shape of 1, 40, 97
    // gives 3880, and a zero dimension gives 0.
    size_t count = 1;
    for (int64_t d : result.shape) {
        if (d < 0) { count = 0; break; }
        count *= static_cast<size_t>(d);
    }
    float* data = nullptr;
    if ((st = api->GetTensorMutableData(out.get(), reinterpret_cast<void**>(&data)))) return ort_error(st);
    // An empty output may have a null pointer; only one that claims values must have data.
    if (count > 0 && !data) return OcrEngineError::onnx("output has no data");
    result.data = data;
    result.count = count;
    // Moving the handle leaves the tensor where it is, so the data pointer taken above stays valid
    // for as long as the result owns the value.
    result.value = std::move(out);
    return result;
}

}  // namespace

EngineResult<std::vector<std::string>> session_input_names(OrtSession* session) { return session_names(session, false); }

EngineResult<std::vector<std::string>> session_output_names(OrtSession* session) { return session_names(session, true); }

EngineResult<std::optional<std::string>> session_metadata(OrtSession* session, const char* key) {
    const OrtApi* api = ort_api();
    if (!api) return ort_error(nullptr);
    OrtAllocator* alloc = nullptr;
    if (OrtStatus* st = api->GetAllocatorWithDefaultOptions(&alloc)) return ort_error(st);
    OrtModelMetadata* meta = nullptr;
    if (OrtStatus* st = api->SessionGetModelMetadata(session, &meta)) return ort_error(st);
    char* value = nullptr;
    OrtStatus* st = api->ModelMetadataLookupCustomMetadataMap(meta, alloc, key, &value);
    // The value found is a separate allocation, so the metadata can go before it is read.
    api->ReleaseModelMetadata(meta);
    if (st) return ort_error(st);
    // A missing key is no failure: the lookup succeeds and leaves the value null.
    if (!value) return std::optional<std::string>();
    std::optional<std::string> out(value);
    if (OrtStatus* freed = api->AllocatorFree(alloc, value)) api->ReleaseStatus(freed);
    return out;
}

EngineResult<std::vector<int64_t>> session_output_shape(OrtSession* session, size_t index) {
    const OrtApi* api = ort_api();
    if (!api) return ort_error(nullptr);
    OrtTypeInfo* type = nullptr;
    if (OrtStatus* st = api->SessionGetOutputTypeInfo(session, index, &type)) return ort_error(st);
    const OrtTensorTypeAndShapeInfo* info = nullptr;
    std::vector<int64_t> dims;
    // The cast gives a view into the type info, not an object of its own, so the type is released
    // only after the dimensions are copied. For an output that is not a tensor the view stays
    // null.
    OrtStatus* st = api->CastTypeInfoToTensorInfo(type, &info);
    size_t count = 0;
    if (!st && info) st = api->GetDimensionsCount(info, &count);
    if (!st && info) {
        dims.resize(count);
        st = api->GetDimensions(info, dims.data(), count);
    }
    api->ReleaseTypeInfo(type);
    if (st) return ort_error(st);
    if (!info) return OcrEngineError::onnx("output is not a tensor");
    return dims;
}

std::optional<OcrEngineError> run_into(OrtSession* session, const std::vector<std::string>& input_names,
                                       const std::vector<FloatInput>& inputs,
                                       const std::vector<std::string>& output_names,
                                       const std::vector<FloatInput>& outputs, bool release_arena) {
    const OrtApi* api = ort_api();
    if (!api) return ort_error(nullptr);
    // Names and values are paired by index alone, so the lists must be equally long and in the
    // same order.
    if (input_names.size() != inputs.size() || output_names.size() != outputs.size())
        return OcrEngineError::onnx("values do not match their names");
    OrtMemoryInfo* mem = nullptr;
    if (OrtStatus* st = api->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &mem)) return ort_error(st);
    // Owns the handles; the two lists below only borrow them. Any return from here on releases the
    // values, but not the caller's buffers.
    std::vector<ValuePtr> values;
    std::vector<const OrtValue*> in_values;
    std::vector<OrtValue*> out_values;
    // A failed wrap gives null instead of returning at once, so that the memory info is released
    // before the null checks. The size is passed in bytes: 1 x 3 x 64 x 64 is 12288 floats, or
    // 49152 bytes.
    auto wrap = [&](const FloatInput& t) -> OrtValue* {
        OrtValue* v = nullptr;
        // The runtime takes a writable pointer; it writes only to the outputs.
        if (OrtStatus* st = api->CreateTensorWithDataAsOrtValue(mem, const_cast<float*>(t.data), t.count * sizeof(float),
                                                                t.shape.data(), t.shape.size(),
                                                                ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &v)) {
            api->ReleaseStatus(st);
            return nullptr;
        }
        values.emplace_back(v);
        return v;
    };
    for (const FloatInput& t : inputs) in_values.push_back(wrap(t));
    for (const FloatInput& t : outputs) out_values.push_back(wrap(t));
    api->ReleaseMemoryInfo(mem);
    for (const OrtValue* v : in_values)
        if (!v) return OcrEngineError::onnx("could not make an input value");
    for (const OrtValue* v : out_values)
        if (!v) return OcrEngineError::onnx("could not make an output value");
    // These point into the caller's strings, which stay unchanged until Run returns.
    std::vector<const char*> in_names, out_names;
    for (const std::string& n : input_names) in_names.push_back(n.c_str());
    for (const std::string& n : output_names) out_names.push_back(n.c_str());
    // Left null unless the arena is to shrink; Run then uses its default options.
    RunOptionsPtr run_options;
    if (release_arena) {
        OrtRunOptions* ro = nullptr;
        if (OrtStatus* st = api->CreateRunOptions(&ro)) return ort_error(st);
        run_options.reset(ro);
        if (OrtStatus* st = api->AddRunConfigEntry(ro, "memory.enable_memory_arena_shrinkage", "cpu:0"))
            return ort_error(st);
    }
    auto t0 = std::chrono::steady_clock::now();
    // The output slots already hold values, so the runtime writes into the caller's buffers
    // instead of allocating outputs.
    OrtStatus* st = api->Run(session, run_options.get(), in_names.data(), in_values.data(), in_values.size(),
                             out_names.data(), out_names.size(), out_values.data());
    // Added before the status is looked at, so failed runs count too.
    g_run_nanos += static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
    if (st) return ort_error(st);
    return std::nullopt;
}

EngineResult<FloatTensor> run_first_output(OrtSession* session, const std::string& input_name,
                                           FloatBuffer& input, const std::vector<int64_t>& shape,
                                           bool release_arena) {
    const OrtApi* api = ort_api();
    if (!api) return ort_error(nullptr);
    OrtMemoryInfo* mem = nullptr;
    if (OrtStatus* st = api->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &mem)) return ort_error(st);
    OrtValue* raw_in = nullptr;
    // The tensor uses the input buffer itself, which must therefore not be resized or freed before
    // Run returns.
    OrtStatus* st = api->CreateTensorWithDataAsOrtValue(mem, input.data(), input.size() * sizeof(float), shape.data(),
                                                        shape.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &raw_in);
    api->ReleaseMemoryInfo(mem);
    if (st) return ort_error(st);
    ValuePtr in(raw_in);

    const char* in_names[] = {input_name.c_str()};
    // The first output's name: run with every output requested is wasteful, so ask for its name.
    OrtAllocator* alloc = nullptr;
    if ((st = api->GetAllocatorWithDefaultOptions(&alloc))) return ort_error(st);
    size_t out_count = 0;
    if ((st = api->SessionGetOutputCount(session, &out_count))) return ort_error(st);
    if (out_count == 0) return OcrEngineError::onnx("model has no output");
    char* out_name = nullptr;
    if ((st = api->SessionGetOutputName(session, 0, alloc, &out_name))) return ort_error(st);
    // Copied so that the runtime's string can be freed now while the name still serves the run.
    std::string first_output(out_name);
    if (OrtStatus* freed = api->AllocatorFree(alloc, out_name)) api->ReleaseStatus(freed);
    const char* out_names[] = {first_output.c_str()};

    RunOptionsPtr run_options;
    if (release_arena) {
        OrtRunOptions* ro = nullptr;
        if ((st = api->CreateRunOptions(&ro))) return ort_error(st);
        run_options.reset(ro);
        if ((st = api->AddRunConfigEntry(ro, "memory.enable_memory_arena_shrinkage", "cpu:0"))) return ort_error(st);
    }

    // Null asks the runtime to allocate the output itself, so its shape need not be known
    // beforehand; the handle below then owns it.
    OrtValue* raw_out = nullptr;
    const OrtValue* inputs[] = {in.get()};
    auto t0 = std::chrono::steady_clock::now();
    st = api->Run(session, run_options.get(), in_names, inputs, 1, out_names, 1, &raw_out);
    g_run_nanos += static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
    if (st) return ort_error(st);
    ValuePtr out(raw_out);

    return float_tensor(std::move(out));
}

// The total is never reset, so the time of a stretch of work is the difference between two
// readings.
uint64_t ort_run_nanos() { return g_run_nanos.load(); }

}  // namespace zorvek
