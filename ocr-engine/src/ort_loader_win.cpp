#include <windows.h>

#include <string>

#include "ort_api.hpp"

namespace zorvek {

// onnxruntime.dll is loaded from the executable's own folder at first use, so a
// missing runtime turns into an OCR error instead of a program that will not start.
const OrtApiBase* load_ort_api_base() {
    wchar_t path[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    std::wstring dll = L"onnxruntime.dll";
    if (n > 0 && n < std::size(path)) {
        std::wstring exe(path, n);
        size_t slash = exe.find_last_of(L"\\/");
        if (slash != std::wstring::npos) dll = exe.substr(0, slash + 1) + L"onnxruntime.dll";
    }
    HMODULE mod = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!mod) return nullptr;
    using GetBase = const OrtApiBase*(ORT_API_CALL*)();
    auto fn = reinterpret_cast<GetBase>(reinterpret_cast<void*>(GetProcAddress(mod, "OrtGetApiBase")));
    return fn ? fn() : nullptr;
}

}  // namespace zorvek
