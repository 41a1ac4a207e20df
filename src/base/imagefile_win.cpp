/*
 * Decodes an image file into 32-bit BGRA pixels through the Windows Imaging Component, and turns
 * failures into text for the user. The extension picks the codec, then the file is opened, its
 * first frame measured, the size checked against the API's and the machine's limits, and only then
 * is the pixel buffer allocated and filled. Each failing step returns at once with no bitmap and a
 * message, with the COM pointers released by their owners on the way out.
 */
#include "base/imagefile_win.hpp"

#include <windows.h>
#include <wincodec.h>

#include <cstdio>
#include <cwctype>
#include <limits>
#include <mutex>
#include <new>

#include "base/handles_win.hpp"
#include "base/text.hpp"

namespace zorvek {

std::string hresult_text(long hr) {
    wchar_t* buf = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
    // pointer, so LocalFree must release it. IGNORE_INSERTS is needed because no insert arguments
    // are passed.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string text;
    if (n > 0 && buf) {
        // System messages end in a line break, which would spoil text embedded in a longer
        // sentence, so trailing breaks and spaces are cut.
        std::u16string w(reinterpret_cast<const char16_t*>(buf), n);
        while (!w.empty() && (w.back() == u'\r' || w.back() == u'\n' || w.back() == u' ')) w.pop_back();
        text = utf16_to_utf8_lossy(w);
    }
    if (buf) LocalFree(buf);
    // Reached when the system has no message or it was only white space. The code prints as eight
    // hex digits, so -1 gives "error 0xFFFFFFFF".
    if (text.empty()) {
        char code[32];
        std::snprintf(code, sizeof code, "error 0x%08lX", static_cast<unsigned long>(hr));
        text = code;
    }
    return text;
}

namespace {

// Codec known for each extension the program reads.
const GUID* container_for(const std::filesystem::path& path) {
    std::wstring ext = path.extension().wstring();
    // Lower-casing makes "PHOTO.PNG" and "photo.png" choose the same codec.
    for (auto& c : ext) c = static_cast<wchar_t>(std::towlower(c));
    if (ext == L".png") return &GUID_ContainerFormatPng;
    if (ext == L".jpg" || ext == L".jpeg") return &GUID_ContainerFormatJpeg;
    if (ext == L".bmp") return &GUID_ContainerFormatBmp;
    if (ext == L".gif") return &GUID_ContainerFormatGif;
    if (ext == L".tif" || ext == L".tiff") return &GUID_ContainerFormatTiff;
    if (ext == L".webp") return &GUID_ContainerFormatWebp;
    return nullptr;
}

// An image larger than the machine's memory cannot be edited; refusing it up
// front keeps a hostile header from ending the process in an allocation.
bool fits_in_memory(std::uint64_t bytes) {
    // Decodes may run on several threads at once, and under Wine concurrent
    // GlobalMemoryStatusEx calls were seen to answer with nonsense: one at a time.
    static std::mutex lock;
    std::lock_guard guard(lock);
    MEMORYSTATUSEX status{};
    // GlobalMemoryStatusEx fails unless the structure's size is filled in first.
    status.dwLength = sizeof status;
    // With no memory figures to compare against, the limit is 2 GiB (2,147,483,648 bytes).
    if (!GlobalMemoryStatusEx(&status)) return bytes <= (std::uint64_t{1} << 31);
    // Free address space is tested as well as physical memory, since a 32-bit process can run out
    // of it first.
    return bytes <= status.ullTotalPhys && bytes <= status.ullAvailVirtual;
}

}  // namespace

DecodedImage decode_image_file(const std::filesystem::path& path) {
    const GUID* container = container_for(path);
    if (!container) return {std::nullopt, "The image format could not be determined from the file name"};

    // Opening the file first gives the system's own text for a missing or locked file.
    {
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return {std::nullopt, hresult_text(HRESULT_FROM_WIN32(GetLastError()))};
        // Closes the probe handle at the end of this block. INVALID_HANDLE_VALUE had to be ruled
        // out above, because this owner treats only null as empty.
        UniqueKernelHandle file(h);
    }

    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  factory.put_void());
    if (FAILED(hr)) return {std::nullopt, hresult_text(hr)};
    ComPtr<IWICStream> stream;
    if (FAILED(hr = factory->CreateStream(stream.put()))) return {std::nullopt, hresult_text(hr)};
    if (FAILED(hr = stream->InitializeFromFilename(path.c_str(), GENERIC_READ))) return {std::nullopt, hresult_text(hr)};
    ComPtr<IWICBitmapDecoder> decoder;
    // The codec follows the extension, not the content, so a mislabelled file gets this far and is
    // left for Initialize to reject.
    if (FAILED(hr = factory->CreateDecoder(*container, nullptr, decoder.put())))
        return {std::nullopt, "No decoder for this image format is installed (" + hresult_text(hr) + ")"};
    if (FAILED(hr = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand)))
        return {std::nullopt, "The file is not a valid image (" + hresult_text(hr) + ")"};
    ComPtr<IWICBitmapFrameDecode> frame;
    // Only frame 0 is read: the first picture of an animated GIF, the first page of a multi-page
    // TIFF.
    if (FAILED(hr = decoder->GetFrame(0, frame.put())))
        return {std::nullopt, "The file is not a valid image (" + hresult_text(hr) + ")"};
    UINT width = 0, height = 0;
    if (FAILED(hr = frame->GetSize(&width, &height))) return {std::nullopt, hresult_text(hr)};
    if (width == 0 || height == 0) return {std::nullopt, "The image has no pixels"};
    // Widened before multiplying: a width of 1,073,741,824 times 4 would wrap to 0 in 32 bits.
    const std::uint64_t stride = std::uint64_t{width} * 4;
    const std::uint64_t bytes = stride * height;
    const std::string too_large = "The image is too large to hold in memory (" + std::to_string(width) + " x " +
                                  std::to_string(height) + " pixels)";
    // CopyPixels takes both sizes as UINT, so 32768 x 32768 pixels, 4,294,967,296 bytes, is
    // refused by a single byte. A stride that passes the first test also guarantees that the
    // 64-bit product did not wrap.
    if (stride > std::numeric_limits<UINT>::max() || bytes > std::numeric_limits<UINT>::max() ||
        !fits_in_memory(bytes))
        return {std::nullopt, too_large};
    ComPtr<IWICBitmapSource> converted;
    // This format has straight, not premultiplied, alpha. Conversion happens as pixels are pulled,
    // so damaged data may only show up at CopyPixels.
    if (FAILED(hr = WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.get(), converted.put())))
        return {std::nullopt, "The image could not be converted (" + hresult_text(hr) + ")"};

    Bitmap bitmap;
    // The memory check is only an estimate; the allocation can still fail, and is then reported
    // like any other oversized image.
    try {
        bitmap.pixels.resize(static_cast<std::size_t>(bytes));
    } catch (const std::bad_alloc&) {
        return {std::nullopt, too_large};
    }
    // A null rectangle copies the whole image; rows are packed with no padding between them.
    if (FAILED(hr = converted->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(bytes),
                                          bitmap.pixels.data())))
        return {std::nullopt, "The image data is damaged (" + hresult_text(hr) + ")"};
    bitmap.width = width;
    bitmap.height = height;
    bitmap.x = 0;
    bitmap.y = 0;
    return {std::move(bitmap), {}};
}

}  // namespace zorvek
