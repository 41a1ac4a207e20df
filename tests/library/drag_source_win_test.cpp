/*
 * Checks an OLE drag source from both ends. Part of the tests call its data object and drop source
 * directly and compare the returned memory byte by byte. The others run a real drag, in which a
 * helper thread injects mouse and key input while the test's thread sits in the drag loop and a
 * small window in the same process receives the drop. The fixtures share a temporary folder that
 * holds the dragged PNG and, through APPDATA, the drag log. OLE has to be initialised before the
 * data object is created and is shut down after its release.
 */
#include "library/drag_source_win.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <shlobj.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "shell/app_win.hpp"
#include "driver_win.hpp"
#include "library/gallery_win.hpp"
#include "library_files_win.hpp"
#include "capture/save.hpp"
#include "library/sentinel_win.hpp"
#include "test_files.hpp"
#include "base/text.hpp"

namespace zorvek {
namespace {

using namespace std::chrono_literals;
using testing::pump_for;
using testing::pump_until;

// Registering the same name again returns the same id, so the number found here equals the one the
// data object registered for itself. Registered ids fit in 16 bits, so the cast loses nothing.
CLIPFORMAT cf_of(const wchar_t* name) { return CLIPFORMAT(RegisterClipboardFormatW(name)); }

// By default a request names no target device and uses lindex -1, which stands for the whole
// content; a file's contents are asked for by index, with lindex 0 for the first.
FORMATETC format(CLIPFORMAT cf, DWORD tymed = TYMED_HGLOBAL, LONG lindex = -1) {
    return FORMATETC{cf, nullptr, DVASPECT_CONTENT, lindex, tymed};
}

// The length comes from GlobalSize, so the size checks in the tests see the block's allocated size
// and not a length stored in the data.
std::vector<std::uint8_t> global_bytes(HGLOBAL block) {
    const SIZE_T size = GlobalSize(block);
    const auto* p = static_cast<const std::uint8_t*>(GlobalLock(block));
    std::vector<std::uint8_t> out(p, p + size);
    GlobalUnlock(block);
    return out;
}

// The caller owns the returned block until a SetData call with fRelease TRUE takes it over;
// otherwise the caller frees it.
HGLOBAL global_of(const void* data, std::size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    return block;
}

// GetData's bytes for a format; empty with the failure in `hr`.
std::vector<std::uint8_t> get(IDataObject* data, FORMATETC request, HRESULT* hr = nullptr) {
    STGMEDIUM medium{};
    const HRESULT result = data->GetData(&request, &medium);
    if (hr) *hr = result;
    if (FAILED(result)) return {};
    EXPECT_EQ(medium.tymed, DWORD(TYMED_HGLOBAL));
    // With a null pUnkForRelease the receiver owns the block itself, so the ReleaseStgMedium below
    // frees it. The bytes have to be copied out before that.
    EXPECT_EQ(medium.pUnkForRelease, nullptr);
    std::vector<std::uint8_t> bytes = global_bytes(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return bytes;
}

// Drops the first 26 characters of each line, which the tests do not compare, and skips lines that
// hold no more than that. A log that does not exist yields an empty list.
std::vector<std::string> log_messages(const std::filesystem::path& log) {
    std::vector<std::string> out;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.size() > 26) out.push_back(line.substr(26));
    return out;
}

// A 200 x 100 picture with a half-transparent corner pixel of known colour.
std::vector<std::uint8_t> picture_rgba() {
    std::vector<std::uint8_t> px(200 * 100 * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        // Red is the column and green twice the row, so a pixel's value tells its place: (70, 50)
        // is 70, 100, 90, 255. The largest values, 199 and 198, still fit a byte.
        const std::size_t x = i / 4 % 200, y = i / 4 / 200;
        px[i] = std::uint8_t(x), px[i + 1] = std::uint8_t(y * 2), px[i + 2] = 90, px[i + 3] = 255;
    }
    px[0] = 200, px[1] = 150, px[2] = 100, px[3] = 128;
    return px;
}

// Gives each test a data object for a real PNG on disk. file_ keeps the exact bytes written, so
// contents handed out can be compared with them.
class DragData : public ::testing::Test {
protected:
    void SetUp() override {
        OleInitialize(nullptr);
        // APPDATA is redirected before the data object exists, so whatever it logs lands under
        // dir_, where log_file() looks.
        _wputenv_s(L"APPDATA", (dir_.path() / L"Roaming").c_str());
        path_ = dir_.path() / L"a.png";
        std::vector<std::uint8_t> png;
        const auto rgba = picture_rgba();
        encode_png_to(200, 100, rgba, png);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the data object can read it.
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        file_ = png;
        data_ = create_drag_data_object(path_);
    }
    void TearDown() override {
        // The pointer is null when a test has already released the object itself. The release has
        // to come before OleUninitialize.
        if (data_) data_->Release();
        OleUninitialize();
    }
    std::filesystem::path log_file() const { return dir_.path() / L"Roaming" / L"Zorvek" / L"drag.log"; }

    TempDir dir_;
    std::filesystem::path path_;
    std::vector<std::uint8_t> file_;
    IDataObject* data_ = nullptr;
};

TEST_F(DragData, GetDataAnswersEveryOfferedFormat) {
    // CF_HDROP: one wide path the shell can read back.
    {
        FORMATETC request = format(CF_HDROP);
        STGMEDIUM medium{};
        ASSERT_EQ(data_->GetData(&request, &medium), S_OK);
        const auto drop = static_cast<HDROP>(medium.hGlobal);
        // Index 0xFFFFFFFF asks for the number of paths instead of a path.
        EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 1u);
        wchar_t name[MAX_PATH];
        DragQueryFileW(drop, 0, name, MAX_PATH);
        EXPECT_EQ(std::wstring(name), path_.wstring());
        // A DROPFILES header takes 20 bytes, followed by the UTF-16 path, its terminator and a
        // second one that ends the list. A path of 10 characters gives 20 + 2 x 12 = 44 bytes.
        EXPECT_EQ(GlobalSize(medium.hGlobal), 20 + 2 * (path_.wstring().size() + 2));
        ReleaseStgMedium(&medium);
    }
    // The descriptor names the file and its size; the contents are its bytes.
    {
        const auto bytes = get(data_, format(cf_of(CFSTR_FILEDESCRIPTORW)));
        // 596 is the 4-byte count plus one FILEDESCRIPTORW of 592 bytes: 72 bytes of fields and a
        // name of 260 UTF-16 units.
        ASSERT_EQ(bytes.size(), 596u);
        const auto* group = reinterpret_cast<const FILEGROUPDESCRIPTORW*>(bytes.data());
        EXPECT_EQ(group->cItems, 1u);
        EXPECT_EQ(group->fgd[0].dwFlags, DWORD(FD_FILESIZE));
        EXPECT_EQ(group->fgd[0].nFileSizeLow, file_.size());
        EXPECT_STREQ(group->fgd[0].cFileName, L"a.png");
        EXPECT_EQ(get(data_, format(cf_of(CFSTR_FILECONTENTS), TYMED_HGLOBAL, 0)), file_);
    }
    // The DIBs hold the decoded pixels with straight alpha, top-down.
    {
        const auto rgba = picture_rgba();
        for (bool v5 : {false, true}) {
            const auto bytes = get(data_, format(v5 ? CF_DIBV5 : CF_DIB));
            // The pixels follow the header directly in both forms. BITMAPV5HEADER holds the colour
            // masks inside its 124 bytes, so BI_BITFIELDS adds no mask table that would shift
            // them.
            const std::size_t header = v5 ? 124 : 40;
            ASSERT_EQ(bytes.size(), header + 80'000) << v5;
            const auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(bytes.data());
            EXPECT_EQ(info->biWidth, 200);
            // A negative height marks the rows as stored from the top down; a positive one would
            // make the target show the picture upside down.
            EXPECT_EQ(info->biHeight, -100);
            EXPECT_EQ(info->biCompression, v5 ? DWORD(BI_BITFIELDS) : DWORD(BI_RGB));
            EXPECT_EQ(info->biSizeImage, 80'000u);
            const std::uint8_t* first = bytes.data() + header;
            // The corner pixel was written as RGBA 200, 150, 100, 128. Premultiplied, its colours
            // would come out as about 50, 75 and 100 in BGR order, so this comparison tells the
            // two apart.
            EXPECT_EQ((std::vector<int>{first[0], first[1], first[2], first[3]}), (std::vector<int>{100, 150, 200, 128}))
                << "BGRA, not premultiplied";
            // This is column 70 of row 50. Were the rows stored bottom-up, the same offset would
            // hold row 49 and its green would be 98 instead of 100.
            const std::uint8_t* later = first + (50 * 200 + 70) * 4;
            EXPECT_EQ((std::vector<int>{later[0], later[1], later[2], later[3]}), (std::vector<int>{90, 100, 70, 255}));
        }
    }
    // The path as text, and the preferred effect: a copy.
    {
        const auto text = get(data_, format(CF_UNICODETEXT));
        EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(text.data())), path_.wstring());
        EXPECT_EQ(text.size(), 2 * (path_.wstring().size() + 1));
        const auto effect = get(data_, format(cf_of(CFSTR_PREFERREDDROPEFFECT)));
        ASSERT_EQ(effect.size(), 4u);
        // The effect is a little-endian DWORD, so its lowest byte, where the copy flag sits, comes
        // first.
        EXPECT_EQ(effect[0], DROPEFFECT_COPY);
    }
    // Nothing else; the requested medium does not matter to GetData, but QueryGetData checks it.
    HRESULT hr;
    get(data_, format(CF_TEXT), &hr);
    EXPECT_EQ(hr, DV_E_FORMATETC);
    // GetData still answers with global memory here, which get() checks, although the request
    // named a stream.
    EXPECT_FALSE(get(data_, format(CF_HDROP, TYMED_ISTREAM)).empty());
    FORMATETC stream_only = format(CF_HDROP, TYMED_ISTREAM);
    EXPECT_EQ(data_->QueryGetData(&stream_only), S_FALSE);
    for (CLIPFORMAT cf : {CLIPFORMAT(CF_HDROP), CLIPFORMAT(CF_DIB), cf_of(CFSTR_FILECONTENTS)}) {
        // tymed is a set of flags, and one that the object can deliver is enough for a yes.
        FORMATETC both = format(cf, TYMED_HGLOBAL | TYMED_ISTREAM);
        EXPECT_EQ(data_->QueryGetData(&both), S_OK) << cf;
    }
    FORMATETC text = format(CF_TEXT);
    EXPECT_EQ(data_->QueryGetData(&text), S_FALSE);
}

TEST_F(DragData, EnumeratorListsTheSevenFormatsInOrderAndWalks) {
    IEnumFORMATETC* formats = nullptr;
    ASSERT_EQ(data_->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
    FORMATETC got[10]{};
    ULONG fetched = 0;
    ASSERT_EQ(formats->Next(3, got, &fetched), S_OK);
    EXPECT_EQ(fetched, 3u);
    // Four formats are left after the first three, so a request for ten fills four, reports that
    // number and returns S_FALSE.
    ASSERT_EQ(formats->Next(10, got + 3, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 4u);
    const CLIPFORMAT expected[7] = {CF_HDROP, cf_of(CFSTR_FILEDESCRIPTORW), cf_of(CFSTR_FILECONTENTS), CF_DIBV5,
                                    CF_DIB, CF_UNICODETEXT, cf_of(CFSTR_PREFERREDDROPEFFECT)};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(got[i].cfFormat, expected[i]) << i;
        EXPECT_EQ(got[i].ptd, nullptr) << i;
        EXPECT_EQ(got[i].dwAspect, DWORD(DVASPECT_CONTENT)) << i;
        EXPECT_EQ(got[i].lindex, -1) << i;
        EXPECT_EQ(got[i].tymed, DWORD(TYMED_HGLOBAL)) << i;
    }
    // COM allows a null count pointer when a single element is asked for, and the end of the list
    // has to be reported that way too.
    EXPECT_EQ(formats->Next(1, got, nullptr), S_FALSE);
    EXPECT_EQ(formats->Reset(), S_OK);
    // Skipping five leaves the cursor on index 5, CF_UNICODETEXT, which is what the clone has to
    // return further down.
    EXPECT_EQ(formats->Skip(5), S_OK);
    IEnumFORMATETC* clone = nullptr;
    ASSERT_EQ(formats->Clone(&clone), S_OK);
    // A skip past the end moves this cursor to the end, so the next fetch returns nothing, while
    // the clone made before it still stands at index 5.
    EXPECT_EQ(formats->Skip(100), S_FALSE);
    EXPECT_EQ(formats->Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    ASSERT_EQ(clone->Next(1, got, &fetched), S_OK) << "the clone keeps its own cursor";
    EXPECT_EQ(got[0].cfFormat, CF_UNICODETEXT);
    // A count of zero shows that the clone and the original hold no references to each other.
    EXPECT_EQ(clone->Release(), 0u);
    EXPECT_EQ(formats->Release(), 0u);

    IEnumFORMATETC* none = reinterpret_cast<IEnumFORMATETC*>(1);
    EXPECT_EQ(data_->EnumFormatEtc(DATADIR_SET, &none), E_NOTIMPL);
}

TEST_F(DragData, SetDataKeepsWhatTheTargetHandsOverAndLogsIt) {
    const CLIPFORMAT custom = cf_of(L"Zorvek Test Format");
    const CLIPFORMAT effect_format = cf_of(CFSTR_PREFERREDDROPEFFECT);
    // Owned: the object takes the medium, whatever its kind.
    const DWORD move = DROPEFFECT_MOVE;
    FORMATETC effect_request = format(effect_format);
    STGMEDIUM owned{};
    owned.tymed = TYMED_HGLOBAL;
    owned.hGlobal = global_of(&move, 4);
    // After a successful call with TRUE the block belongs to the data object, so the test neither
    // frees nor touches it again.
    ASSERT_EQ(data_->SetData(&effect_request, &owned, TRUE), S_OK);
    // Cloned: the caller keeps its block.
    const char payload[] = "target data";
    STGMEDIUM lent{};
    lent.tymed = TYMED_HGLOBAL;
    lent.hGlobal = global_of(payload, sizeof payload);
    FORMATETC custom_request = format(custom);
    ASSERT_EQ(data_->SetData(&custom_request, &lent, FALSE), S_OK);
    // The block is freed before the data is read back, so the later comparison can succeed only
    // from the object's own copy.
    GlobalFree(lent.hGlobal);
    // Refused: a lent stream.
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    STGMEDIUM streamed{};
    streamed.tymed = TYMED_ISTREAM;
    streamed.pstm = stream;
    FORMATETC stream_request = format(custom, TYMED_ISTREAM);
    // A refused medium stays with the caller, which is why the same stream can be handed over
    // again further down, that time with ownership.
    EXPECT_EQ(data_->SetData(&stream_request, &streamed, FALSE), E_NOTIMPL);

    // Stored data answers first, also for a format the object offers itself.
    const auto effect = get(data_, effect_request);
    ASSERT_EQ(effect.size(), 4u);
    // The object's own answer for this format is a copy, so reading a move shows that the stored
    // value is looked up first.
    EXPECT_EQ(effect[0], DROPEFFECT_MOVE);
    EXPECT_EQ(get(data_, custom_request), std::vector<std::uint8_t>(payload, payload + sizeof payload));
    FORMATETC custom_any = format(custom, TYMED_HGLOBAL | TYMED_FILE);
    EXPECT_EQ(data_->QueryGetData(&custom_any), S_OK);
    // A second value for the same format is kept too, but the first one keeps answering.
    STGMEDIUM second{};
    second.tymed = TYMED_HGLOBAL;
    second.hGlobal = global_of("other", 6);
    ASSERT_EQ(data_->SetData(&custom_request, &second, TRUE), S_OK);
    EXPECT_EQ(get(data_, custom_request), std::vector<std::uint8_t>(payload, payload + sizeof payload));

    IEnumFORMATETC* formats = nullptr;
    ASSERT_EQ(data_->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
    FORMATETC got[12]{};
    ULONG fetched = 0;
    formats->Next(12, got, &fetched);
    formats->Release();
    // Seven built-in formats plus three stored ones: the effect at index 7, the custom format at 8
    // and its second value at 9. Duplicates are listed, not merged.
    ASSERT_EQ(fetched, 10u);
    EXPECT_EQ(got[7].cfFormat, effect_format);
    EXPECT_EQ(got[8].cfFormat, custom);

    // An owned stream is released once, when the object goes.
    stream->AddRef();
    FORMATETC owned_stream_request = format(custom, TYMED_ISTREAM);
    ASSERT_EQ(data_->SetData(&owned_stream_request, &streamed, TRUE), S_OK);
    data_->Release();
    // Cleared so that TearDown does not release the object a second time.
    data_ = nullptr;
    EXPECT_EQ(stream->Release(), 0u);

    char cf_hex[16];
    std::snprintf(cf_hex, sizeof cf_hex, "%x", custom);
    // Registered ids differ between sessions, so the expected text is built from the actual
    // values. This copy is taken before the buffer is reused for the other format.
    const std::string custom_hex = cf_hex;
    std::snprintf(cf_hex, sizeof cf_hex, "%x", effect_format);
    // The whole log is compared, so this also checks that the GetData, QueryGetData and
    // EnumFormatEtc calls above leave no lines. In the text, tymed 1 is global memory and 4 a
    // stream.
    EXPECT_EQ(log_messages(log_file()),
              (std::vector<std::string>{
                  "  SetData: cf=0x" + std::string(cf_hex) + " aspect=1 tymed=1 frelease=true", "    -> stored (owned)",
                  "  SetData: cf=0x" + custom_hex + " aspect=1 tymed=1 frelease=false", "    -> stored (cloned)",
                  "  SetData: cf=0x" + custom_hex + " aspect=1 tymed=4 frelease=false", "    -> E_NOTIMPL",
                  "  SetData: cf=0x" + custom_hex + " aspect=1 tymed=1 frelease=true", "    -> stored (owned)",
                  "  SetData: cf=0x" + custom_hex + " aspect=1 tymed=4 frelease=true", "    -> stored (owned)"}));
}

// A FORMATETC may point to a device block of variable length. This checks that the object copies
// the whole block on SetData and that the enumerator hands out a new copy on each fetch.
TEST_F(DragData, StoredTargetDevicesAreHandedOutAsCopies) {
    const CLIPFORMAT custom = cf_of(L"Zorvek Test Format");
    auto* device = static_cast<DVTARGETDEVICE*>(CoTaskMemAlloc(sizeof(DVTARGETDEVICE) + 8));
    std::memset(device, 0x5A, sizeof(DVTARGETDEVICE) + 8);
    // The size is set after the fill, which would otherwise overwrite it. It counts the 8 extra
    // bytes, so a copy of just the fixed structure would lose the last byte checked below.
    device->tdSize = sizeof(DVTARGETDEVICE) + 8;
    FORMATETC request{custom, device, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = global_of("x", 2);
    ASSERT_EQ(data_->SetData(&request, &medium, TRUE), S_OK);
    // Freed before the enumeration, so what comes back cannot be this block.
    CoTaskMemFree(device);  // the caller's own

    IEnumFORMATETC* formats = nullptr;
    ASSERT_EQ(data_->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
    // Stored formats are listed after the seven built-in ones, so skipping seven lands on the
    // entry set above.
    formats->Skip(7);
    for (int round = 0; round < 2; ++round) {
        FORMATETC got{};
        ASSERT_EQ(formats->Next(1, &got, nullptr), S_OK);
        ASSERT_NE(got.ptd, nullptr);
        EXPECT_EQ(got.ptd->tdSize, sizeof(DVTARGETDEVICE) + 8);
        EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(got.ptd)[sizeof(DVTARGETDEVICE) + 7], 0x5A);
        // The receiver of an enumerated format frees its device with CoTaskMemFree. The second
        // round fetches the same entry again and would find freed memory if the enumerator had
        // handed out its own block.
        CoTaskMemFree(got.ptd);
        formats->Reset();
        formats->Skip(7);
    }
    formats->Release();
}

TEST_F(DragData, UnreadableOrUndecodableFilesStillOfferTheRest) {
    // An unreadable file is never handed over as an empty one: its bytes and
    // their descriptor fail, so the target takes another format or refuses.
    IDataObject* missing = create_drag_data_object(dir_.path() / L"later.png");
    HRESULT hr;
    EXPECT_TRUE(get(missing, format(cf_of(CFSTR_FILECONTENTS)), &hr).empty());
    EXPECT_EQ(hr, DV_E_FORMATETC);
    EXPECT_TRUE(get(missing, format(cf_of(CFSTR_FILEDESCRIPTORW)), &hr).empty());
    EXPECT_EQ(hr, DV_E_FORMATETC);
    get(missing, format(CF_DIB), &hr);
    EXPECT_EQ(hr, DV_E_FORMATETC);
    // The file list needs just the path, so it is offered although the file does not exist yet.
    EXPECT_FALSE(get(missing, format(CF_HDROP)).empty());
    // The file appears: the next requests read it.
    std::filesystem::copy_file(path_, dir_.path() / L"later.png");
    // The same object now succeeds, so the earlier failure was not remembered.
    EXPECT_EQ(get(missing, format(cf_of(CFSTR_FILECONTENTS))), file_);
    const auto descriptor = get(missing, format(cf_of(CFSTR_FILEDESCRIPTORW)));
    ASSERT_EQ(descriptor.size(), sizeof(FILEGROUPDESCRIPTORW));
    EXPECT_EQ(reinterpret_cast<const FILEGROUPDESCRIPTORW*>(descriptor.data())->fgd[0].nFileSizeLow, file_.size());
    EXPECT_EQ(get(missing, format(CF_DIB)).size(), 40u + 80'000u);
    missing->Release();

    // A readable empty file is what it is: 0 bytes in the descriptor, one byte of contents.
    std::ofstream(dir_.path() / L"empty.png").close();
    IDataObject* empty = create_drag_data_object(dir_.path() / L"empty.png");
    const auto empty_descriptor = get(empty, format(cf_of(CFSTR_FILEDESCRIPTORW)), &hr);
    EXPECT_EQ(hr, S_OK);
    ASSERT_EQ(empty_descriptor.size(), sizeof(FILEGROUPDESCRIPTORW));
    EXPECT_EQ(reinterpret_cast<const FILEGROUPDESCRIPTORW*>(empty_descriptor.data())->fgd[0].nFileSizeLow, 0u);
    // A movable global block of zero bytes has no memory to lock, so an empty file travels as a
    // single zero byte. The descriptor's size of 0 tells the target the true length.
    EXPECT_EQ(get(empty, format(cf_of(CFSTR_FILECONTENTS)), &hr), std::vector<std::uint8_t>{0});
    EXPECT_EQ(hr, S_OK);
    empty->Release();

    std::ofstream(dir_.path() / L"broken.png") << "not a picture";
    IDataObject* broken = create_drag_data_object(dir_.path() / L"broken.png");
    get(broken, format(CF_DIBV5), &hr);
    EXPECT_EQ(hr, DV_E_FORMATETC);
    FORMATETC dib = format(CF_DIB);
    EXPECT_EQ(broken->QueryGetData(&dib), S_OK) << "offered even when it will not decode";
    // The 13 bytes are the text written above: contents are passed on as they are, whether or not
    // they decode.
    EXPECT_EQ(get(broken, format(cf_of(CFSTR_FILECONTENTS))).size(), 13u);
    broken->Release();
}

TEST_F(DragData, InterfacesAndTheUnsupportedMethods) {
    IUnknown* unknown = nullptr;
    ASSERT_EQ(data_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // COM compares identity through IUnknown, so the pointer has to be the object's own.
    EXPECT_EQ(unknown, static_cast<IUnknown*>(data_));
    IAgileObject* agile = nullptr;
    ASSERT_EQ(data_->QueryInterface(IID_IAgileObject, reinterpret_cast<void**>(&agile)), S_OK);
    // Starts as a non-null value so that the check below can see the failed query clear it.
    IDropSource* wrong = reinterpret_cast<IDropSource*>(1);
    EXPECT_EQ(data_->QueryInterface(IID_IDropSource, reinterpret_cast<void**>(&wrong)), E_NOINTERFACE);
    EXPECT_EQ(wrong, nullptr);
    EXPECT_EQ(data_->QueryInterface(IID_IDataObject, nullptr), E_POINTER);
    agile->Release();
    // Three references exist after the two successful queries. Releasing the agile one and this
    // one leaves the fixture's, hence 1.
    EXPECT_EQ(unknown->Release(), 1u);

    // Filled with non-zero values first, so the zeros checked below must have been written by the
    // call.
    FORMATETC out{CF_TEXT, nullptr, 4, 3, 2};
    FORMATETC in = format(CF_DIB);
    EXPECT_EQ(data_->GetCanonicalFormatEtc(&in, &out), DATA_S_SAMEFORMATETC);
    EXPECT_EQ(out.cfFormat, 0);
    EXPECT_EQ(out.tymed, 0u);
    STGMEDIUM medium{};
    EXPECT_EQ(data_->GetDataHere(&in, &medium), E_NOTIMPL);
    DWORD connection = 0;
    EXPECT_EQ(data_->DAdvise(&in, 0, nullptr, &connection), OLE_E_ADVISENOTSUPPORTED);
    EXPECT_EQ(data_->DUnadvise(0), OLE_E_ADVISENOTSUPPORTED);
    EXPECT_EQ(data_->EnumDAdvise(nullptr), OLE_E_ADVISENOTSUPPORTED);

    IDropSource* source = create_drag_drop_source();
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
    // The drag ends in a drop as soon as the left button is up; other buttons and modifier keys do
    // not keep it going.
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_RBUTTON | MK_SHIFT), DRAGDROP_S_DROP);
    // Esc is looked at before the button, so it cancels although the left button is still held.
    EXPECT_EQ(source->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
    EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
    IDropSource* again = nullptr;
    ASSERT_EQ(source->QueryInterface(IID_IDropSource, reinterpret_cast<void**>(&again)), S_OK);
    again->Release();
    EXPECT_EQ(source->Release(), 0u);
}

// ---- a real drag into a drop target ------------------------------------------------

// A window that accepts copies and records what a drop carried.
class TestDropTarget final : public IDropTarget {
public:
    std::wstring dropped_path;
    std::vector<std::uint8_t> dropped_bytes;
    int enters = 0;
    bool dropped = false;
    // Optional hooks that run inside the OLE callbacks, so a test can change or sample state while
    // the drag loop is still active.
    std::function<void()> on_enter, on_drop;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDropTarget) {
            *out = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on the test's stack
    // Narrows the effects the source permits to a copy; a source that permits no copy would end up
    // with no effect.
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        ++enters;
        if (on_enter) on_enter();
        *effect &= DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        *effect &= DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    // Reads the file list and the contents before returning, while the source's data object is
    // sure to be alive. The hook runs before `dropped` is set, so a test waiting for that flag
    // finds the hook's samples in place.
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        FORMATETC hdrop = format(CF_HDROP);
        STGMEDIUM medium{};
        if (data->GetData(&hdrop, &medium) == S_OK) {
            wchar_t name[MAX_PATH]{};
            DragQueryFileW(static_cast<HDROP>(medium.hGlobal), 0, name, MAX_PATH);
            dropped_path = name;
            ReleaseStgMedium(&medium);
        }
        dropped_bytes = get(data, format(cf_of(CFSTR_FILECONTENTS), TYMED_HGLOBAL, 0));
        if (on_drop) on_drop();
        dropped = true;
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }

private:
    std::atomic<ULONG> refs_{1};
};

// The centre is (300, 300), the point that drive() moves to. The source window covers 650 to 750
// by 550 to 650, so the two do not overlap.
constexpr Rect TARGET_RECT{100, 150, 500, 450};
constexpr IPoint SOURCE_POINT{700, 600};

// Adds a source and a target window owned by the test's thread. That thread runs the drag, and
// input_ plays the user beside it, because the drag call does not return until the button is
// released or Esc is pressed.
class RealDrag : public DragData {
protected:
    void SetUp() override {
        DragData::SetUp();
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = L"ZorvekTestDropTarget";
        // The class stays registered for the process. When a later test registers it again the
        // call fails, but the windows below still find the class by name.
        RegisterClassW(&wc);
        window_ = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"drop here", WS_POPUP | WS_VISIBLE,
                                  TARGET_RECT.left, TARGET_RECT.top, TARGET_RECT.width(), TARGET_RECT.height(),
                                  nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(window_, nullptr);
        // Where drags start: the press has to reach this thread, as it would reach the gallery.
        source_ = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"drag from here", WS_POPUP | WS_VISIBLE,
                                  SOURCE_POINT.x - 50, SOURCE_POINT.y - 50, 100, 100, nullptr, nullptr,
                                  wc.hInstance, nullptr);
        // Needs OLE initialised on this thread, which the base SetUp has done. OLE holds a
        // reference to target_ until TearDown revokes it.
        ASSERT_EQ(RegisterDragDrop(window_, &target_), S_OK);
        // Keys reach the drag's loop only through this thread's focus.
        SetForegroundWindow(window_);
        SetFocus(window_);
        ASSERT_TRUE(pump_until([&] { return GetForegroundWindow() == window_; }, 2000ms));
    }
    void TearDown() override {
        // The thread is joined first because it uses this fixture, and destroying a joinable
        // std::thread ends the process.
        if (input_.joinable()) input_.join();
        // Lets the button go even if a test stopped halfway, so that it is not left pressed for
        // the next one.
        e2e::mouse_button(true, false);
        RevokeDragDrop(window_);
        DestroyWindow(window_);
        DestroyWindow(source_);
        DragData::TearDown();
    }
    // Presses at `from`, then (on a thread of its own, while this thread runs
    // the drag) moves onto the target in steps and lets go or presses Esc.
    void drive(IPoint from, bool cancel) {
        e2e::mouse_move(from.x, from.y);
        Sleep(30);
        e2e::mouse_button_at(from.x, from.y, true, true);
        // DoDragDrop starts only with the button seen down.
        ASSERT_TRUE(pump_until([] { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; }, 2000ms));
        input_ = std::thread([this, from, cancel] {
            // Leaves the test's thread time to enter the drag call before the pointer moves.
            Sleep(150);
            const IPoint to{300, 300};
            for (int i = 1; i <= 12; ++i) {
                // Multiplying before dividing makes the last step land exactly on the target. From
                // (700, 600) the first step goes to (667, 575) and the twelfth to (300, 300).
                e2e::mouse_move(from.x + (to.x - from.x) * i / 12, from.y + (to.y - from.y) * i / 12);
                Sleep(40);
                POINT cursor;
                GetCursorPos(&cursor);
                // Without a card no offset is recorded, so an empty list means that none was seen.
                // The tests read the list after joining this thread, which makes the unlocked
                // writes visible to them.
                if (HWND card = drag_preview_window()) {
                    RECT r;
                    GetWindowRect(card, &r);
                    card_offsets_.push_back({r.left - cursor.x, r.top - cursor.y});
                }
            }
            Sleep(200);
            if (cancel) {
                // Esc goes down while the button is still held, so the drag ends as a cancel. The
                // button is released later, when no drag is left to take it as a drop.
                e2e::key_down(VK_ESCAPE);
                Sleep(100);
                e2e::key_up(VK_ESCAPE);
                Sleep(100);
            }
            e2e::mouse_button_at(to.x, to.y, true, false);
        });
    }

    HWND window_ = nullptr;
    HWND source_ = nullptr;
    TestDropTarget target_;
    std::thread input_;
    std::vector<IPoint> card_offsets_;
};

TEST_F(RealDrag, DropOnATargetCopiesTheFileAndLogsTheResult) {
    drive(SOURCE_POINT, false);
    // Blocks until the drag is over and returns the resulting drop effect, here 1 for a copy.
    const HRESULT result = start_image_drag(path_);
    input_.join();
    EXPECT_EQ(result, DROPEFFECT_COPY);
    EXPECT_TRUE(target_.dropped);
    EXPECT_EQ(target_.dropped_path, path_.wstring());
    EXPECT_EQ(target_.dropped_bytes, file_);
    EXPECT_EQ(drag_preview_window(), nullptr);

    // The card followed the cursor, 14 pixels right of and below it, and is gone.
    ASSERT_FALSE(card_offsets_.empty());
    int following = 0;
    for (const IPoint& o : card_offsets_) following += o == IPoint{14, 14};
    // The cursor and the card are read one after the other from another thread, so a sample can
    // catch the card before it has caught up. Two may miss: of 12 samples, 10 must match.
    EXPECT_GE(following, int(card_offsets_.size()) - 2);
    const auto lines = log_messages(log_file());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "start_drag: path=" + path_to_utf8(path_));
    // Finding the text at position 0 means that the line starts with it; the window handle after
    // it changes from run to run.
    EXPECT_EQ(lines[1].rfind("  custom preview hwnd=0x", 0), 0u) << lines[1];
    // 0x00040100 is DRAGDROP_S_DROP and effect 1 is a copy.
    EXPECT_EQ(lines[2], "  DoDragDrop: hr=HRESULT(0x00040100), effect=0x1");
}

TEST_F(RealDrag, EscCancelsTheDrag) {
    drive(SOURCE_POINT, true);
    const HRESULT result = start_image_drag(path_);
    input_.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(target_.dropped);
    const auto lines = log_messages(log_file());
    ASSERT_FALSE(lines.empty());
    // 0x00040101 is DRAGDROP_S_CANCEL, and the effect stays 0.
    EXPECT_EQ(lines.back(), "  DoDragDrop: hr=HRESULT(0x00040101), effect=0x0");
}

TEST_F(RealDrag, AnUndecodableFileIsDraggedWithoutACard) {
    std::ofstream(dir_.path() / L"broken.png") << "not a picture";
    drive(SOURCE_POINT, false);
    start_image_drag(dir_.path() / L"broken.png");
    input_.join();
    EXPECT_TRUE(target_.dropped);
    EXPECT_TRUE(card_offsets_.empty());
    const auto lines = log_messages(log_file());
    // The line about the preview window is absent, which leaves the start and the result.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "  DoDragDrop: hr=HRESULT(0x00040100), effect=0x1");
}

TEST_F(RealDrag, ThumbnailDraggedOutOfTheGalleryKeepsItsTimersRunning) {
    testing::set_write_age(path_, 0);  // the newest of four, in front
    for (int i = 1; i < 4; ++i)
        testing::write_flat_png(dir_.path() / ("older" + std::to_string(i) + ".png"), 300, 200, 0x2040C0FF, 10 * i);
    Config config;
    config.screenshots_dir = path_to_utf8(dir_.path());
    create_sentinel(GetCurrentThreadId());
    show_gallery(config, false);
    ASSERT_NE(gallery_window(), nullptr);
    // Waits until the gallery has slid in and the tab has reached alpha 245. The press point is
    // computed from the window's final position, and the fade is measured from that alpha.
    ASSERT_TRUE(pump_until(
        [] { return gallery_state()->current_x == gallery_state()->target_x && sentinel_state()->alpha == 245; },
        3000ms));
    RECT g;
    GetWindowRect(gallery_window(), &g);
    // 282 is the horizontal centre of the front thumbnail within the gallery window, so the press
    // lands on the newest file.
    const IPoint front{g.left + 282, g.top + int(gallery_state()->centre_y)};

    // Inside the drag the timers still tick (the carousel coasts and the tab
    // fades out), and the main loop's messages still arrive.
    testing::MainMessageRecorder main_loop;
    float scroll_at_enter = 0;
    target_.on_enter = [&] {
        // The carousel moves by its velocity on each tick and keeps 92 per cent of it: 0.05,
        // 0.046, then about 0.042. Three ticks turn it by about 0.138, past the 0.1 required
        // below.
        gallery_state()->velocity = -0.05f;
        scroll_at_enter = gallery_state()->scroll;
        set_sentinel_mode(SentinelMode::Hidden, 0);
        post_main_message(WM_CAPTURE_READY);
    };
    float scroll_at_drop = 0;
    int tab_alpha_at_drop = 0;
    std::vector<UINT> main_loop_at_drop;
    target_.on_drop = [&] {
        // Sampled inside Drop, since the gallery closes once the drag is over and its state can no
        // longer be read.
        scroll_at_drop = gallery_state()->scroll;
        tab_alpha_at_drop = sentinel_state()->alpha;
        // This look leaves the recorded messages in place, so the last check of the test still
        // finds the first one.
        main_loop_at_drop = main_loop.seen();
    };
    // The press goes to the gallery, which starts the drag by itself; this test does not call
    // start_image_drag. The drag loop therefore runs nested inside the pump below.
    drive(front, false);
    ASSERT_TRUE(pump_until([&] { return target_.dropped && !gallery_window(); }, 10000ms));
    input_.join();
    EXPECT_EQ(target_.dropped_path, path_.wstring());
    EXPECT_LT(scroll_at_drop, scroll_at_enter - 0.1f) << "the gallery's timer kept running";
    EXPECT_LT(tab_alpha_at_drop, 245) << "the tab's timer kept running";
    EXPECT_EQ(main_loop_at_drop, std::vector<UINT>{WM_CAPTURE_READY}) << "the drag's loop delivered it";
    EXPECT_FALSE(gallery_open) << "a drag-out closes the gallery";
    // The order matters: the capture message arrived during the drag, and the closing message
    // follows after the drop.
    EXPECT_EQ(main_loop.take(), (std::vector<UINT>{WM_CAPTURE_READY, WM_GALLERY_CLOSED}));
}

}  // namespace
}  // namespace zorvek
