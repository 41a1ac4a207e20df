#include "ort_api.hpp"

#include <chrono>
#include <mutex>

namespace zorvek {
namespace {
std::atomic<uint64_t> g_run_nanos{0};
}

const OrtApi* ort_api() {
    static const OrtApi* api = [] () -> const OrtApi* {
        const OrtApiBase* base = load_ort_api_base();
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
        if (OrtStatus* st = api->CreateEnv(ORT_LOGGING_LEVEL_ERROR, "zorvek-ocr", &e)) {
            api->ReleaseStatus(st);
            return nullptr;
        }
        return e;
    }();
    return env;
}

OcrEngineError ort_error(OrtStatus* status) {
    const OrtApi* api = ort_api();
    if (!api) return OcrEngineError::onnx("onnxruntime could not be loaded");
    std::string msg = status ? api->GetErrorMessage(status) : "unknown";
    if (status) api->ReleaseStatus(status);
    return OcrEngineError::onnx(std::move(msg));
}

EngineResult<std::vector<std::string>> session_input_names(OrtSession* session) {
    const OrtApi* api = ort_api();
    if (!api) return ort_error(nullptr);
    OrtAllocator* alloc = nullptr;
    if (OrtStatus* st = api->GetAllocatorWithDefaultOptions(&alloc)) return ort_error(st);
    size_t count = 0;
    if (OrtStatus* st = api->SessionGetInputCount(session, &count)) return ort_error(st);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) {
        char* name = nullptr;
        if (OrtStatus* st = api->SessionGetInputName(session, i, alloc, &name)) return ort_error(st);
        names.emplace_back(name);
        if (OrtStatus* freed = api->AllocatorFree(alloc, name)) api->ReleaseStatus(freed);
    }
    return names;
}

EngineResult<FloatTensor> run_first_output(OrtSession* session, const std::string& input_name,
                                           FloatBuffer& input, const std::vector<int64_t>& shape,
                                           bool release_arena) {
    const OrtApi* api = ort_api();
    if (!api) return ort_error(nullptr);
    OrtMemoryInfo* mem = nullptr;
    if (OrtStatus* st = api->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &mem)) return ort_error(st);
    OrtValue* raw_in = nullptr;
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

    OrtValue* raw_out = nullptr;
    const OrtValue* inputs[] = {in.get()};
    auto t0 = std::chrono::steady_clock::now();
    st = api->Run(session, run_options.get(), in_names, inputs, 1, out_names, 1, &raw_out);
    g_run_nanos += static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
    if (st) return ort_error(st);
    ValuePtr out(raw_out);

    OrtTensorTypeAndShapeInfo* info = nullptr;
    if ((st = api->GetTensorTypeAndShape(out.get(), &info))) return ort_error(st);
    FloatTensor result;
    ONNXTensorElementDataType type{};
    size_t dims = 0;
    st = api->GetTensorElementType(info, &type);
    if (!st) st = api->GetDimensionsCount(info, &dims);
    if (!st) {
        result.shape.resize(dims);
        st = api->GetDimensions(info, result.shape.data(), dims);
    }
    api->ReleaseTensorTypeAndShapeInfo(info);
    if (st) return ort_error(st);
    if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) return OcrEngineError::onnx("output is not float");
    size_t count = 1;
    for (int64_t d : result.shape) {
        if (d < 0) { count = 0; break; }
        count *= static_cast<size_t>(d);
    }
    float* data = nullptr;
    if ((st = api->GetTensorMutableData(out.get(), reinterpret_cast<void**>(&data)))) return ort_error(st);
    if (count > 0 && !data) return OcrEngineError::onnx("output has no data");
    result.data = data;
    result.count = count;
    result.value = std::move(out);
    return result;
}

uint64_t ort_run_nanos() { return g_run_nanos.load(); }

}  // namespace zorvek
