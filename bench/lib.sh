# Shared by the bench/run-*.sh scripts (sourced from the repository root).

# Starts a Wine harness under build/NAME for the rest of the script and
# takes its environment (display, prefix, server).
bench_harness() {
  harness="$here/build/$1"
  scripts/harness start "$harness" >/dev/null
  trap 'scripts/harness stop "$harness" >/dev/null 2>&1 || true' EXIT
  # shellcheck disable=SC1091
  . "$harness/env"
}

# Builds TARGETS in the Windows tree the tests use (build/windows, Release,
# with the tests: some benchmarks drive the program with the test driver).
bench_windows_build() {
  cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-toolchain.cmake \
        -DCMAKE_BUILD_TYPE=Release -DZORVEK_TESTS=ON >/dev/null
  ninja -C build/windows "$@" >/dev/null
}
