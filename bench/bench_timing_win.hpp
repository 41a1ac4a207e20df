// What the Windows benchmarks share: a millisecond clock, a message pump and
// the median and worst of a set of timings.
#pragma once
#include <windows.h>

#include <algorithm>
#include <vector>

namespace zorvek::bench {

inline double now_ms() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

inline void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double worst(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

}  // namespace zorvek::bench
