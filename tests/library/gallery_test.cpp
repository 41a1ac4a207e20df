#include "library/gallery.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zorvek {
namespace {

// A gallery of `n` items of one size, already slid in, as place_gallery
// makes it for a 1920 x 1040 work area with the tab centred.
GalleryState gallery_of(std::size_t n, std::uint32_t width = 162, std::uint32_t height = 104) {
    std::vector<GalleryItem> items;
    for (std::size_t i = 0; i < n; ++i)
        items.push_back({"item" + std::to_string(i) + ".png", ThumbnailHandle{}, width, height});
    const GalleryPlacement placement = place_gallery({0, 0, 1920, 1040}, IRect{1906, 488, 1924, 552});
    GalleryState s = new_gallery_state(std::move(items), placement, 1000);
    s.current_x = s.target_x;
    s.button_was_down = false;
    return s;
}

const CarouselSlot* slot_of(const std::vector<CarouselSlot>& slots, std::uint64_t item) {
    for (const auto& s : slots)
        if (s.item_index == item) return &s;
    return nullptr;
}

TEST(GalleryCarousel, FrontItemsSitOnTheEllipseWithTheirScaleAndAlpha) {
    GalleryState s = gallery_of(6);
    const auto slots = layout_gallery_carousel(s);
    ASSERT_EQ(slots.size(), 4u) << "items 0 to 3 lie within 1.55 rad, item 4 (1.676 rad) does not";
    // Drawn far to near, so the front item comes last and covers the others.
    EXPECT_EQ(slots.front().item_index, 3u);
    EXPECT_EQ(slots.back().item_index, 0u);

    struct Expect {
        std::uint64_t item;
        float x, scale;
        int alpha;
    };
    for (const Expect& e : {Expect{0, 282.0f, 1.0f, 255}, Expect{1, 293.41f, 0.973f, 247},
                            Expect{3, 373.21f, 0.799f, 197}}) {
        const CarouselSlot* slot = slot_of(slots, e.item);
        ASSERT_NE(slot, nullptr) << e.item;
        EXPECT_NEAR(slot->x, e.x, 0.01f) << e.item;
        EXPECT_NEAR(slot->width, 162.0f * e.scale, 0.1f) << e.item;
        EXPECT_NEAR(slot->height, 104.0f * e.scale, 0.1f) << e.item;
        EXPECT_EQ(slot->alpha, e.alpha) << e.item;
    }
    // Older items lie below the centre line, at y = centre + radius x sin(angle).
    EXPECT_FLOAT_EQ(slot_of(slots, 0)->y, 364.0f);
    EXPECT_NEAR(slot_of(slots, 2)->y, 364.0f + 328.0f * std::sin(2 * GALLERY_ITEM_ANGLE), 0.01f);
    EXPECT_FLOAT_EQ(slot_of(slots, 0)->depth, 1.0f);

    // Scrolled to item 2, the newer items move above the centre line.
    s.scroll = -2 * GALLERY_ITEM_ANGLE;
    const auto scrolled = layout_gallery_carousel(s);
    EXPECT_EQ(scrolled.back().item_index, 2u);
    EXPECT_LT(slot_of(scrolled, 0)->y, 364.0f);
    EXPECT_TRUE(layout_gallery_carousel(gallery_of(0)).empty());
}

TEST(GalleryCarousel, ThumbnailsKeepTheirAspectInsideTheBox) {
    struct Case {
        std::uint32_t w, h;
        float drawn_w, drawn_h;
    };
    // The front box is 162 x 104 (aspect 1.5577): wider images fill its width, narrower ones its height.
    for (const Case& c : {Case{324, 208, 162, 104}, Case{324, 182, 162, 162.0f * 182 / 324}, Case{100, 100, 104, 104},
                          Case{1, 208, 0.5f, 104}}) {
        const auto slots = layout_gallery_carousel(gallery_of(1, c.w, c.h));
        ASSERT_EQ(slots.size(), 1u);
        EXPECT_NEAR(slots[0].width, c.drawn_w, 0.01f) << c.w << "x" << c.h;
        EXPECT_NEAR(slots[0].height, c.drawn_h, 0.01f) << c.w << "x" << c.h;
    }
    // A drawn size below one pixel still blends one pixel.
    const CarouselSlot thin{0, 282.0f, 364.0f, 0.5f, 104.0f, 1.0f, 255};
    EXPECT_EQ(carousel_slot_rect(thin), (IRect{281, 312, 282, 416}));
}

TEST(GalleryCarousel, ScrollRangeEndsWithTheOldestItemInFront) {
    EXPECT_EQ(gallery_min_scroll(0), 0.0f);
    EXPECT_EQ(gallery_min_scroll(1), 0.0f);
    EXPECT_NEAR(gallery_min_scroll(10), -3.7699113f, 1e-6f);
    EXPECT_NEAR(gallery_min_scroll(24), -23 * 0.41887903f, 1e-5f);
}

TEST(GalleryFiles, ThumbnailsFitInto324By208WithoutEnlarging) {
    struct Case {
        std::uint32_t w, h;
        PixelSize expected;
    };
    for (const Case& c : {Case{100, 50, {100, 50}}, Case{1000, 1000, {208, 208}}, Case{1920, 1080, {324, 182}},
                          Case{4000, 100, {324, 8}}, Case{1, 5000, {1, 208}}, Case{3840, 2160, {324, 182}},
                          Case{100000, 1, {324, 1}}}) {
        EXPECT_EQ(gallery_thumbnail_size(c.w, c.h), c.expected) << c.w << "x" << c.h;
    }
}

TEST(GalleryFiles, OnlyNamesEndingInPngCount) {
    struct Case {
        std::u16string name;
        bool listed;
    };
    const Case cases[] = {
        {u"Zorvek_1.png", true}, {u"shot.PNG", true},     {u"a.PnG", true},      {u"..png", true},
        {u".png", false},        {u"x.png.txt", false},   {u"x.png.bak", false}, {u"x.jpg", false},
        {u"png", false},         {u"..", false},          {u"x.", false},        {u"x.pngg", false},
        {u"x.\xD800ng", false},  {u"x.p\xD800g", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_gallery_file_name(c.name), c.listed) << testing::PrintToString(c.name);
}

TEST(GalleryFiles, TheNewest24PngFilesComeFirstAndTheCutHappensBeforeDecoding) {
    std::vector<GalleryListEntry> entries;
    for (int i = 0; i < 30; ++i) {
        const std::u16string name = u"shot" + std::u16string(1, char16_t(u'A' + i)) + u".png";
        entries.push_back({name, std::filesystem::path("dir") / ("shot" + std::to_string(i) + ".png"),
                           std::uint64_t(1000 + i)});
    }
    entries.push_back({u"newest.jpg", "dir/newest.jpg", 99999});  // not a PNG, however new
    const auto picked = pick_gallery_files(entries);
    ASSERT_EQ(picked.size(), 24u);
    EXPECT_EQ(picked.front().path, std::filesystem::path("dir") / "shot29.png");
    EXPECT_EQ(picked.back().path, std::filesystem::path("dir") / "shot6.png");

    // Equal times keep the listing's order.
    const auto tied = pick_gallery_files({{u"b.png", "b.png", 5}, {u"a.png", "a.png", 5}, {u"c.png", "c.png", 7}});
    ASSERT_EQ(tied.size(), 3u);
    EXPECT_EQ(tied[0].path, "c.png");
    EXPECT_EQ(tied[1].path, "b.png");
    EXPECT_EQ(tied[2].path, "a.png");
    EXPECT_TRUE(pick_gallery_files({}).empty());
}

// A cache fed by a stand-in decoder that counts the files it is given.
struct CountingDecoder {
    std::vector<std::string> decoded;
    std::set<std::string> unreadable;
    int released = 0;

    GalleryThumbnailCache::Decode decode() {
        return [this](const std::vector<GalleryListEntry>& files) {
            std::vector<GalleryThumbnail> out;
            for (const GalleryListEntry& f : files) {
                decoded.push_back(f.path.string());
                if (unreadable.count(f.path.string())) {
                    out.push_back({});
                    continue;
                }
                // The thumbnail's bitmap is a counter of its own releases.
                out.push_back({ThumbnailHandle(new int(0), [this](void* p) {
                                   ++released;
                                   delete static_cast<int*>(p);
                               }),
                               10, 5});
            }
            return out;
        };
    }
};

GalleryListEntry listed(const char* name, std::uint64_t time, std::uint64_t size = 100) {
    return {std::u16string(name, name + std::strlen(name)), name, time, size};
}

std::vector<std::string> paths_of(const std::vector<GalleryItem>& items) {
    std::vector<std::string> out;
    for (const GalleryItem& i : items) out.push_back(i.path.string());
    return out;
}

TEST(GalleryThumbnails, AReloadDecodesOnlyNewOrChangedFiles) {
    GalleryThumbnailCache cache;
    CountingDecoder d;
    std::vector<GalleryListEntry> files = {listed("b.png", 20), listed("a.png", 10)};
    EXPECT_EQ(paths_of(cache.items_for(files, d.decode())), (std::vector<std::string>{"b.png", "a.png"}));
    EXPECT_EQ(d.decoded, (std::vector<std::string>{"b.png", "a.png"}));

    // One new snip: only it is decoded; the others keep their very thumbnails.
    const std::vector<GalleryItem> before = cache.items_for(files, d.decode());
    d.decoded.clear();
    files.insert(files.begin(), listed("c.png", 30));
    std::vector<GalleryItem> items = cache.items_for(files, d.decode());
    EXPECT_EQ(d.decoded, std::vector<std::string>{"c.png"});
    EXPECT_EQ(paths_of(items), (std::vector<std::string>{"c.png", "b.png", "a.png"}));
    EXPECT_EQ(items[1].thumbnail, before[0].thumbnail);

    // A file written again (new time) or grown (new size) is decoded again.
    d.decoded.clear();
    files[1].write_time = 31;
    files[2].size = 101;
    cache.items_for(files, d.decode());
    EXPECT_EQ(d.decoded, (std::vector<std::string>{"b.png", "a.png"}));

    // Nothing changed: nothing is decoded, also for a file that could not be read.
    d.unreadable.insert("d.png");
    files.push_back(listed("d.png", 5));
    d.decoded.clear();
    EXPECT_EQ(cache.items_for(files, d.decode()).size(), 3u) << "the unreadable file is left out";
    EXPECT_EQ(d.decoded, std::vector<std::string>{"d.png"});
    d.decoded.clear();
    EXPECT_EQ(cache.items_for(files, d.decode()).size(), 3u);
    EXPECT_TRUE(d.decoded.empty());

    // A snip's thumbnail made from its own pixels is taken as it is, for that size and time only.
    GalleryThumbnail made{ThumbnailHandle(new int(7), [](void* p) { delete static_cast<int*>(p); }), 20, 10};
    cache.keep(listed("e.png", 40), made);
    files.insert(files.begin(), listed("e.png", 40));
    items = cache.items_for(files, d.decode());
    EXPECT_TRUE(d.decoded.empty());
    EXPECT_EQ(items[0].thumbnail, made.bitmap);
    cache.keep(listed("f.png", 50), made);
    files.insert(files.begin(), listed("f.png", 51));  // written again since
    cache.items_for(files, d.decode());
    EXPECT_EQ(d.decoded, std::vector<std::string>{"f.png"});
}

// A file unreadable at one opening (held open by a virus scanner, memory
// short) is left be by that opening's reloads and read at the next opening.
TEST(GalleryThumbnails, AFileThatCouldNotBeReadIsTriedAgainAtTheNextOpening) {
    GalleryThumbnailCache cache;
    CountingDecoder d;
    d.unreadable.insert("b.png");
    const std::vector<GalleryListEntry> files = {listed("c.png", 30), listed("b.png", 20), listed("a.png", 10)};
    const std::vector<GalleryItem> first = cache.items_for(files, d.decode());
    EXPECT_EQ(paths_of(first), (std::vector<std::string>{"c.png", "a.png"}));
    d.decoded.clear();
    d.unreadable.clear();
    EXPECT_EQ(cache.items_for(files, d.decode()).size(), 2u) << "a reload of the same opening";
    EXPECT_TRUE(d.decoded.empty());

    cache.forget_failures();  // the next opening
    const std::vector<GalleryItem> next = cache.items_for(files, d.decode());
    EXPECT_EQ(d.decoded, std::vector<std::string>{"b.png"}) << "only the failed file is decoded again";
    ASSERT_EQ(paths_of(next), (std::vector<std::string>{"c.png", "b.png", "a.png"}));
    EXPECT_EQ(next[0].thumbnail, first[0].thumbnail);
    EXPECT_EQ(next[2].thumbnail, first[1].thumbnail);

    // Once read it is kept like the others.
    cache.forget_failures();
    d.decoded.clear();
    cache.items_for(files, d.decode());
    EXPECT_TRUE(d.decoded.empty());
}

TEST(GalleryThumbnails, OnlyTheListedFilesAreKeptAndThumbnailsOutliveTheCacheWhileShown) {
    GalleryThumbnailCache cache;
    CountingDecoder d;
    std::vector<GalleryItem> shown = cache.items_for({listed("b.png", 20), listed("a.png", 10)}, d.decode());
    const int released_before = d.released;
    // a.png fell out of the newest files: the cache lets it go, the open gallery still shows it.
    cache.items_for({listed("c.png", 30), listed("b.png", 20)}, d.decode());
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(d.released, released_before);
    shown.clear();
    EXPECT_EQ(d.released, released_before + 1);
    cache.clear();
    EXPECT_EQ(d.released, released_before + 3);
}

TEST(GalleryThumbnails, LargeSourcesAreDecodedAtThumbnailSizeAndEveryDecodeCountsItsMemory) {
    struct Case {
        std::uint32_t w, h, codec_bpp;
        bool scaled;
        PixelSize thumbnail;
    };
    const Case cases[] = {
        {1920, 1080, 4, false, {324, 182}},
        {3840, 2160, 4, false, {324, 182}},
        {4096, 4096, 4, false, {208, 208}},  // the largest decoded whole
        {5000, 4000, 3, true, {260, 208}},
        {12000, 12000, 3, true, {207, 207}},
        {100000, 1000, 8, true, {324, 3}},
    };
    for (const Case& c : cases) {
        const GalleryDecodePlan plan = plan_gallery_decode(c.w, c.h, c.codec_bpp);
        const std::uint64_t pixels = std::uint64_t{c.w} * c.h;
        EXPECT_EQ(plan.scaled, c.scaled) << c.w << "x" << c.h;
        EXPECT_EQ(plan.thumbnail, c.thumbnail) << c.w << "x" << c.h;
        // The codec holds the image (at least 4 bytes a pixel); a whole decode adds its own copy.
        const std::uint64_t held = pixels * std::max(c.codec_bpp, 4u) + (c.scaled ? 0 : pixels * 4);
        EXPECT_GE(plan.memory, held) << c.w << "x" << c.h;
        EXPECT_LE(plan.memory, held + std::uint64_t{c.w} * 1024 + (std::uint64_t{1} << 20)) << c.w << "x" << c.h;
    }
}

// A thumbnail standing in for a decoded one.
GalleryThumbnail made_thumbnail() {
    return {ThumbnailHandle(new int(0), [](void* p) { delete static_cast<int*>(p); }), 10, 5};
}

// A header's sides multiply past 64 bits (2^31 - 1 each way at 8 bytes a
// pixel); the estimate stays at the largest value, so no memory check or
// budget takes a wrapped small number for it.
TEST(GalleryThumbnails, AMemoryEstimateTooLargeFor64BitsIsRefusedUndecoded) {
    struct Case {
        std::uint32_t w, h, codec_bpp;
    };
    const Case cases[] = {
        {0x7FFFFFFF, 0x7FFFFFFF, 8},
        {0x40000001, 0x7FFFFFFF, 8},  // wrapped to about 558 GB
        {0x7FFFFFFF, 0x7FFFFFFF, 4},  // the product fits; the row buffers carry the sum over
    };
    const GalleryMemoryLimits huge{UINT64_MAX - 1, UINT64_MAX - 1, UINT64_MAX - 1};
    for (const Case& c : cases) {
        const GalleryDecodePlan plan = plan_gallery_decode(c.w, c.h, c.codec_bpp);
        EXPECT_EQ(plan.memory, UINT64_MAX) << c.w << "x" << c.h << " at " << c.codec_bpp;
        GalleryDecodeBudget budget(std::uint64_t{512} << 20);
        bool decoded = false;
        EXPECT_FALSE(decode_within_budget(plan, huge, budget, [&] {
                         decoded = true;
                         return made_thumbnail();
                     }).bitmap);
        EXPECT_FALSE(decoded) << c.w << "x" << c.h << " at " << c.codec_bpp;
    }
}

// Whether `bytes` can be reserved beside what the budget holds now: a helper
// thread asks, and is let through by giving back `held` when it waits too long.
bool fits_beside(GalleryDecodeBudget& budget, std::uint64_t bytes, std::uint64_t held) {
    std::promise<void> reserved;
    std::future<void> done = reserved.get_future();
    std::thread asker([&] {
        budget.reserve(bytes);
        reserved.set_value();
        budget.release(bytes);
    });
    const bool fitted = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    budget.release(held);
    asker.join();
    return fitted;
}

TEST(GalleryThumbnails, EveryWayADecodeEndsGivesItsMemoryBack) {
    struct Case {
        const char* what;
        std::function<GalleryThumbnail()> decode;
        bool made;
        bool thrown;
    };
    const Case cases[] = {
        {"a thumbnail", [] { return made_thumbnail(); }, true, false},
        {"a file the codec cannot read", [] { return GalleryThumbnail{}; }, false, false},
        {"memory running out", []() -> GalleryThumbnail { throw std::bad_alloc(); }, false, true},
    };
    const GalleryMemoryLimits limits{8000, 8000, 8000};
    GalleryDecodePlan plan;
    plan.memory = 400;
    for (const Case& c : cases) {
        GalleryDecodeBudget budget(1000);
        budget.reserve(600);  // another decode, running on
        GalleryThumbnail got;
        bool thrown = false;
        try {
            got = decode_within_budget(plan, limits, budget, c.decode);
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
        EXPECT_EQ(static_cast<bool>(got.bitmap), c.made) << c.what;
        EXPECT_EQ(thrown, c.thrown) << c.what;
        EXPECT_TRUE(fits_beside(budget, 400, 600)) << c.what << ": its 400 bytes are still held";
    }

    // Over what the machine has: refused before it reserves anything.
    GalleryDecodeBudget budget(1000);
    budget.reserve(600);
    plan.memory = 8001;
    bool decoded = false;
    EXPECT_FALSE(decode_within_budget(plan, limits, budget, [&] {
                     decoded = true;
                     return made_thumbnail();
                 }).bitmap);
    EXPECT_FALSE(decoded);
    EXPECT_TRUE(fits_beside(budget, 400, 600));
}

TEST(GalleryThumbnails, DecodesRunTogetherOnlyWhileTheirMemoryFitsTheBudget) {
    const GalleryMemoryLimits limits{1 << 20, 1 << 20, 1 << 20};
    GalleryDecodeBudget budget(1000);
    // Decodes of every size on four threads, one of them larger than the
    // whole budget, some failing or throwing: beside another decode none ever
    // holds more than the budget, the large one runs alone, and all end.
    const std::uint64_t sizes[] = {400, 600, 300, 1000, 5000, 250, 700, 100};
    std::mutex lock;
    std::uint64_t held = 0;
    int running = 0;
    int over_budget = 0;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                GalleryDecodePlan plan;
                plan.memory = sizes[(t * 3 + i) % std::size(sizes)];
                try {
                    decode_within_budget(plan, limits, budget, [&, i]() -> GalleryThumbnail {
                        {
                            std::lock_guard guard(lock);
                            held += plan.memory;
                            ++running;
                            if (running > 1 && held > 1000) ++over_budget;
                        }
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                        {
                            std::lock_guard guard(lock);
                            held -= plan.memory;
                            --running;
                        }
                        if (i % 5 == 3) throw std::runtime_error("decoder failed");
                        return i % 5 == 4 ? GalleryThumbnail{} : made_thumbnail();
                    });
                } catch (const std::runtime_error&) {
                }
                ++finished;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(finished, 160);
    EXPECT_EQ(over_budget, 0);

    // A waiting decode starts when the one before it gives its memory back.
    budget.reserve(800);
    std::atomic<bool> started{false};
    std::thread second([&] {
        GalleryDecodePlan plan;
        plan.memory = 800;
        decode_within_budget(plan, limits, budget, [&] {
            started = true;
            return GalleryThumbnail{};
        });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(started);
    budget.release(800);
    second.join();
    EXPECT_TRUE(started);
    EXPECT_EQ(gallery_decode_capacity(std::uint64_t{8} << 30), std::uint64_t{512} << 20);
    EXPECT_EQ(gallery_decode_capacity(std::uint64_t{600} << 20), std::uint64_t{300} << 20);
}

TEST(GalleryFiles, ThumbnailPixelsArePremultipliedInTheirOwnRows) {
    // A flat half-transparent image shrinks to the same colour, premultiplied.
    const std::uint32_t w = 648, h = 416;
    std::vector<std::uint8_t> src(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < src.size(); i += 4) {
        src[i] = 200;
        src[i + 1] = 100;
        src[i + 2] = 50;
        src[i + 3] = 128;
    }
    const PixelSize size = gallery_thumbnail_size(w, h);
    ASSERT_EQ(size, (PixelSize{324, 208}));
    const std::size_t stride = size.width * 4 + 16;  // rows need not be packed
    std::vector<std::uint8_t> dst(stride * size.height, 0xEE);
    make_gallery_thumbnail(src.data(), w, h, size, dst.data(), stride);
    for (std::uint32_t y : {0u, 100u, 207u}) {
        const std::uint8_t* p = &dst[y * stride + 4 * 161];
        EXPECT_EQ(p[0], 200 * 128 / 255);
        EXPECT_EQ(p[1], 100 * 128 / 255);
        EXPECT_EQ(p[2], 50 * 128 / 255);
        EXPECT_EQ(p[3], 128);
        EXPECT_EQ(dst[y * stride + size.width * 4], 0xEE) << "padding after the row is left alone";
    }
}

TEST(GalleryPlacementTest, WindowIsCentredOnTheTabInsideTheWorkArea) {
    struct Case {
        const char* name;
        IRect work;
        std::optional<IRect> tab;
        GalleryPlacement expected;
    };
    const Case cases[] = {
        {"1920 x 1040 with the tab", {0, 0, 1920, 1040}, IRect{1906, 488, 1924, 552}, {1920, 1460, 156, 728, 364, 328}},
        {"400 high: small radius", {0, 0, 1920, 400}, IRect{1906, 168, 1924, 232}, {1920, 1460, 60, 280, 140, 120}},
        {"no tab: work area's middle", {100, 50, 1380, 1050}, std::nullopt, {1380, 920, 200, 700, 350, 314}},
        {"tab near the top: clamped to the top", {0, 0, 1920, 1000}, IRect{1906, 10, 1924, 74}, {1920, 1460, 0, 700, 42, 314}},
        {"tab near the bottom: clamped to the bottom", {0, 0, 1920, 1000}, IRect{1906, 930, 1924, 994},
         {1920, 1460, 300, 700, 662, 314}},
    };
    for (const Case& c : cases) {
        const GalleryPlacement p = place_gallery(c.work, c.tab);
        EXPECT_EQ(p, c.expected) << c.name << ": x " << p.start_x << "->" << p.target_x << " y " << p.y << " h "
                                 << p.height << " centre " << p.centre_y << " radius " << p.radius_y;
    }
}

TEST(GalleryAnimation, SlideInEasesOutOver220Milliseconds) {
    GalleryState s = new_gallery_state({}, place_gallery({0, 0, 1920, 1040}, IRect{1906, 488, 1924, 552}), 5000);
    EXPECT_EQ(s.current_x, 1920);
    struct Step {
        std::uint64_t at;
        std::int32_t x;
    };
    // Times before the start count as no time passed.
    for (const Step& step : {Step{4990, 1920}, Step{5000, 1920}, Step{5110, 1517}, Step{5219, 1460}}) {
        const GalleryTick tick = gallery_tick(s, step.at);
        EXPECT_EQ(s.current_x, step.x) << step.at;
        EXPECT_TRUE(tick.moved) << step.at;
    }
    EXPECT_FALSE(gallery_tick(s, 6000).moved) << "the slide has ended";
}

TEST(GalleryAnimation, CoastingDecaysAndStopsAtTheEnds) {
    GalleryState s = gallery_of(10);
    s.scroll = -1.0f;
    s.velocity = -0.1f;
    EXPECT_TRUE(gallery_tick(s, 0).redraw);
    EXPECT_FLOAT_EQ(s.scroll, -1.1f);
    EXPECT_FLOAT_EQ(s.velocity, -0.092f);

    s.scroll = -3.7f;
    s.velocity = -0.1f;
    gallery_tick(s, 0);
    EXPECT_FLOAT_EQ(s.scroll, gallery_min_scroll(10));
    EXPECT_EQ(s.velocity, 0.0f);

    // While the pointer scrolls, ticks neither coast nor snap.
    s.scroll = -0.5f;
    s.velocity = 0.05f;
    s.press_mode = GalleryPressMode::Scrolling;
    EXPECT_FALSE(gallery_tick(s, 0).redraw);
    EXPECT_EQ(s.scroll, -0.5f);
}

TEST(GalleryAnimation, AtRestTheCarouselSnapsToTheNearestThumbnail) {
    GalleryState s = gallery_of(10);
    s.scroll = -0.5f;
    float previous_gap = std::fabs(-0.5f + GALLERY_ITEM_ANGLE);
    int ticks = 0;
    while (gallery_tick(s, 0).redraw) {
        const float gap = std::fabs(s.scroll + GALLERY_ITEM_ANGLE);
        EXPECT_NEAR(gap, previous_gap * 0.82f, 1e-5f) << "18 per cent of the way each tick";
        previous_gap = gap;
        ASSERT_LT(++ticks, 100);
    }
    EXPECT_LE(std::fabs(s.scroll + GALLERY_ITEM_ANGLE), 0.0005f);
    EXPECT_GT(ticks, 5);

    // The snap target never leaves the scroll range.
    GalleryState two = gallery_of(2);
    two.scroll = gallery_min_scroll(2);
    EXPECT_FALSE(gallery_tick(two, 0).redraw);
}

TEST(GalleryInput, WheelTurnsAndStartsCoastingWithinTheRange) {
    GalleryState s = gallery_of(10);
    gallery_wheel(s, 120);  // away from the user at the newest item: nothing newer
    EXPECT_EQ(s.scroll, 0.0f);
    EXPECT_NEAR(s.velocity, 0.112f, 1e-6f);
    gallery_tick(s, 0);
    EXPECT_EQ(s.scroll, 0.0f);
    EXPECT_EQ(s.velocity, 0.0f) << "the next tick clears the coasting";

    gallery_wheel(s, -240);
    EXPECT_NEAR(s.scroll, -0.56f, 1e-6f);
    EXPECT_NEAR(s.velocity, -0.224f, 1e-6f);
    for (int i = 0; i < 20; ++i) gallery_wheel(s, -120);
    EXPECT_FLOAT_EQ(s.scroll, -3.7699113f);
}

TEST(GalleryInput, PressesTurnIntoClicksScrollsOrDragsByTheirFirstMove) {
    // The front thumbnail (item 0) covers x 201..363, y 312..416.
    struct Case {
        const char* name;
        IPoint press, move;
        GalleryPressMode mode_after_move;
        bool opens, drags;
    };
    const Case cases[] = {
        {"3-pixel move stays a click", {282, 364}, {285, 367}, GalleryPressMode::Pressed, true, false},
        {"4 pixels down scrolls", {282, 364}, {282, 368}, GalleryPressMode::Scrolling, false, false},
        {"4 pixels up scrolls", {282, 364}, {283, 360}, GalleryPressMode::Scrolling, false, false},
        {"4 right and 4 down drags out", {282, 364}, {286, 368}, GalleryPressMode::DraggingOut, false, true},
        {"4 left drags out", {282, 364}, {278, 365}, GalleryPressMode::DraggingOut, false, true},
        {"beside every thumbnail scrolls at once", {190, 30}, {191, 31}, GalleryPressMode::Scrolling, false, false},
    };
    for (const Case& c : cases) {
        GalleryState s = gallery_of(5);
        ASSERT_TRUE(gallery_press(s, c.press.x, c.press.y)) << c.name;
        const GalleryMove move = gallery_move(s, c.move.x, c.move.y);
        EXPECT_EQ(s.press_mode, c.mode_after_move) << c.name;
        EXPECT_EQ(move.drag_out.has_value(), c.drags) << c.name;
        if (c.drags) {
            EXPECT_EQ(*move.drag_out, std::filesystem::path("item0.png")) << c.name;
        }
        const auto opened = gallery_release(s);
        EXPECT_EQ(opened.has_value(), c.opens) << c.name;
        if (c.opens) {
            EXPECT_EQ(*opened, std::filesystem::path("item0.png")) << c.name;
        }
        EXPECT_EQ(s.press_mode, GalleryPressMode::Idle) << c.name;
    }

    // Left of x 177 a press does nothing at all.
    GalleryState s = gallery_of(5);
    EXPECT_FALSE(gallery_press(s, 176, 364));
    EXPECT_EQ(s.press_mode, GalleryPressMode::Idle);
    EXPECT_TRUE(gallery_press(s, 177, 364));
    EXPECT_EQ(s.press_mode, GalleryPressMode::Scrolling);
}

TEST(GalleryInput, DraggingScrollsOneRadianPer180PixelsAndCoastsOnRelease) {
    GalleryState s = gallery_of(10);
    ASSERT_TRUE(gallery_press(s, 282, 364));
    gallery_move(s, 282, 346);  // 18 up: scrolling starts with the whole move
    EXPECT_EQ(s.press_mode, GalleryPressMode::Scrolling);
    EXPECT_NEAR(s.scroll, -0.1f, 1e-6f);
    EXPECT_NEAR(s.velocity, -0.1f, 1e-6f);
    gallery_move(s, 282, 310);  // 36 more up
    EXPECT_NEAR(s.scroll, -0.3f, 1e-6f);
    EXPECT_NEAR(s.velocity, -0.2f, 1e-6f);
    gallery_move(s, 282, 900);  // far down: clamped at the newest item, no coasting
    EXPECT_EQ(s.scroll, 0.0f);
    EXPECT_EQ(s.velocity, 0.0f);
    gallery_move(s, 282, 864);
    EXPECT_FALSE(gallery_release(s));
    EXPECT_TRUE(gallery_tick(s, 0).redraw) << "released with velocity: it coasts";
}

TEST(GalleryInput, NearestThumbnailTakesThePressWhereThumbnailsOverlap) {
    GalleryState s = gallery_of(5);
    EXPECT_EQ(gallery_hit_test(s, 290, 500), std::optional<std::uint64_t>(1));
    EXPECT_EQ(gallery_hit_test(s, 190, 364), std::nullopt);
    // Boxes are right and bottom exclusive: item 0 spans x [201, 363).
    EXPECT_EQ(gallery_hit_test(s, 201, 364), std::optional<std::uint64_t>(0));
    EXPECT_EQ(gallery_hit_test(s, 200, 364), std::nullopt);
    EXPECT_EQ(gallery_hit_test(s, 363, 364), std::nullopt);

    // On a flat ellipse the boxes overlap; the one nearer the front is on top.
    s.radius_y = 60;
    EXPECT_EQ(gallery_hit_test(s, 290, 400), std::optional<std::uint64_t>(0)) << "items 0, 1 and 2 overlap here";
    EXPECT_EQ(gallery_hit_test(s, 290, 430), std::optional<std::uint64_t>(1)) << "items 1 and 2 overlap here";
}

TEST(GalleryInput, APressedItemLostToAReloadOpensAndDragsNothing) {
    for (bool release : {true, false}) {
        GalleryState s = gallery_of(5);
        s.scroll = -4 * GALLERY_ITEM_ANGLE;
        ASSERT_TRUE(gallery_press(s, 282, 364));
        ASSERT_EQ(s.pressed_item, std::optional<std::uint64_t>(4));
        s.items.resize(2);
        if (release) {
            EXPECT_FALSE(gallery_release(s));
        } else {
            EXPECT_FALSE(gallery_move(s, 290, 364).drag_out);
        }
        EXPECT_EQ(s.press_mode, GalleryPressMode::Idle);
    }
}

TEST(GalleryInput, APressHoldsOnToItsFileAcrossAReload) {
    const auto reloaded = [](std::vector<std::string> names) {
        std::vector<GalleryItem> items;
        for (const std::string& n : names) items.push_back({n, ThumbnailHandle{}, 162, 104});
        return items;
    };
    // A snip finished during a press on the front item: it now stands second.
    for (bool release : {true, false}) {
        GalleryState s = gallery_of(3);
        ASSERT_TRUE(gallery_press(s, 282, 364));
        ASSERT_EQ(s.pressed_item, std::optional<std::uint64_t>(0));
        reload_gallery_items(s, reloaded({"new.png", "item0.png", "item1.png", "item2.png"}));
        EXPECT_EQ(s.pressed_item, std::optional<std::uint64_t>(1));
        EXPECT_EQ(s.scroll, 0.0f);
        if (release) {
            EXPECT_EQ(gallery_release(s), std::optional<std::filesystem::path>("item0.png"));
        } else {
            EXPECT_EQ(gallery_move(s, 290, 364).drag_out, std::optional<std::filesystem::path>("item0.png"));
        }
    }
    // Its file left the list: the press opens and drags nothing.
    GalleryState s = gallery_of(3);
    ASSERT_TRUE(gallery_press(s, 282, 364));
    reload_gallery_items(s, reloaded({"new.png", "item1.png", "item2.png"}));
    EXPECT_FALSE(s.pressed_item);
    EXPECT_EQ(s.press_mode, GalleryPressMode::Idle);
    EXPECT_FALSE(gallery_move(s, 290, 364).drag_out);
    EXPECT_FALSE(gallery_release(s));
}

TEST(GalleryInput, OnlyAFreshPressWhileIdleCountsAsAPressOutside) {
    GalleryState s = gallery_of(3);
    s.button_was_down = true;  // as after opening: the opening click is still down
    EXPECT_FALSE(gallery_press_began(s, true));
    EXPECT_FALSE(gallery_press_began(s, false));
    EXPECT_TRUE(gallery_press_began(s, true));
    EXPECT_FALSE(gallery_press_began(s, true)) << "held, not pressed again";
    gallery_press_began(s, false);
    s.press_mode = GalleryPressMode::DraggingOut;
    EXPECT_FALSE(gallery_press_began(s, true));
}

TEST(GalleryInput, EscClosesOnlyWhenPressedWhileTheGalleryIsOpen) {
    GalleryState s = gallery_of(3);
    EXPECT_FALSE(gallery_escape_pressed(s, true)) << "held since before the gallery opened";
    EXPECT_FALSE(gallery_escape_pressed(s, false));
    EXPECT_TRUE(gallery_escape_pressed(s, true));
    EXPECT_FALSE(gallery_escape_pressed(s, true));
}

TEST(GalleryBackdrop, HalfDiscOnTheRightEdgeWithABrighterRim) {
    EXPECT_FLOAT_EQ(gallery_backdrop_radius(300, 150), 144.0f);
    EXPECT_FLOAT_EQ(gallery_backdrop_radius(1000, 500), 456.0f);
    EXPECT_FLOAT_EQ(gallery_backdrop_radius(300, 40), 34.0f);
    EXPECT_LE(gallery_backdrop_radius(300, 3), 0.0f);

    const int w = GALLERY_WIDTH, h = 300;
    std::vector<std::uint8_t> frame(std::size_t(w) * h * 4, 0);
    draw_gallery_backdrop(frame.data(), std::size_t(w) * 4, w, h, 150.0f);
    auto px = [&](int x, int y) { return &frame[(std::size_t(y) * w + x) * 4]; };
    // Deep inside: alpha 122 of RGB(220, 232, 252), premultiplied.
    const std::uint8_t* inner = px(440, 150);
    EXPECT_EQ(inner[0], 122 * 252 / 255);
    EXPECT_EQ(inner[1], 122 * 232 / 255);
    EXPECT_EQ(inner[2], 122 * 220 / 255);
    EXPECT_EQ(inner[3], 122);
    // Near the rim the alpha rises toward 217 (r = 144 - 137.5 = 6.5: 122 + 1.5 x 11.875 = 139.8).
    EXPECT_EQ(px(322, 149)[3], 139);
    // Outside the disc and outside its rows nothing is drawn.
    EXPECT_EQ(px(315, 150)[3], 0);
    EXPECT_EQ(px(459, 5)[3], 0);
    EXPECT_EQ(px(0, 150)[3], 0);
    // The outermost ring is scaled by its coverage.
    const std::uint8_t* edge = px(316, 149);  // r = 0.5: 0.5 x (122 + 7.5 x 11.875)
    EXPECT_EQ(edge[3], static_cast<int>(0.5f * (122 + 7.5f * 0.125f * 95)));

    // No area, or no room for the disc: nothing at all.
    std::vector<std::uint8_t> tiny(std::size_t(w) * 10 * 4, 0);
    draw_gallery_backdrop(tiny.data(), std::size_t(w) * 4, w, 10, 5.0f);
    EXPECT_EQ(std::count(tiny.begin(), tiny.end(), 0), std::ptrdiff_t(tiny.size()));
}

}  // namespace
}  // namespace zorvek
