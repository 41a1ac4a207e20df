// ONNX Runtime keeps allocations for the life of the process (environment, thread
// pools, kernel registries); only those are exempt from leak checking.
extern "C" const char* __lsan_default_suppressions() { return "leak:libonnxruntime\n"; }
