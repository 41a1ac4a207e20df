#pragma once
// Records and the error type that the OCR engine's stages hand to each other.
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace zorvek {

constexpr uint32_t OCR_PAD_PX = 10;

// Leaves new elements of a vector unset: for big work buffers that are written in
// full before they are read, where zeroing would be a wasted pass over the memory.
template <class T>
struct UninitAllocator : std::allocator<T> {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <class U>
    UninitAllocator(const UninitAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
};
using FloatBuffer = std::vector<float, UninitAllocator<float>>;
template <class T>
using WorkBuffer = std::vector<T, UninitAllocator<T>>;

struct Point {
    uint32_t x = 0;
    uint32_t y = 0;
    bool operator==(const Point&) const = default;
};

struct DetectedBox {
    std::vector<Point> points;  // top-left, top-right, bottom-right, bottom-left
    float score = 0.0f;
};

struct RecognizedLine {
    std::string text;
    float score = 0.0f;
    std::vector<float> char_positions;
    // Per character, the recogniser's best score for it (0 for a space it did not read); may
    // be empty where no recogniser scored the characters.
    std::vector<float> char_scores;
};

struct BoxResult {
    std::vector<Point> points;
    float box_score = 0.0f;
    int32_t orientation = 0;
    float orientation_score = 0.0f;
    std::string text;
    float text_score = 0.0f;
    std::vector<float> char_positions;
};

struct OcrEngineError {
    enum class Kind { OnnxRuntime, Io, Image, SessionNotInitialized };
    Kind kind = Kind::OnnxRuntime;
    std::string detail;  // the runtime's own message; never shown to the user

    static OcrEngineError onnx(std::string message) { return {Kind::OnnxRuntime, std::move(message)}; }
    static OcrEngineError no_session() { return {Kind::SessionNotInitialized, {}}; }
    const char* display() const {
        switch (kind) {
            case Kind::OnnxRuntime: return "Ort error";
            case Kind::Io: return "Io error";
            case Kind::Image: return "Image error";
            case Kind::SessionNotInitialized: return "Session not initialized";
        }
        return "Ort error";
    }
};

// A value or an engine error; the engine never throws.
template <class T>
class EngineResult {
public:
    EngineResult(T value) : v_(std::move(value)) {}
    EngineResult(OcrEngineError error) : v_(std::move(error)) {}
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    const OcrEngineError& error() const { return std::get<1>(v_); }

private:
    std::variant<T, OcrEngineError> v_;
};

}  // namespace zorvek
