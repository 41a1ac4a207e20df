// ONNX Runtime keeps allocations for the life of the process (its environment,
// thread pools, kernel registries) that LeakSanitizer would report as leaks.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
