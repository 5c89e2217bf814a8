/*
 * Checks how a source engine saves, restores, rescales and draws its arena, and how its background
 * image travels through files, recording records and frame size changes. The fixture builds one
 * 640 x 480 source with a real arena; the tests change that arena or write background pixels
 * directly, call the engine, then read both back. Pixel patterns carry their own coordinates, so a
 * wrong row or column shows. Several checks follow the data on into the half-size copies.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "../EngineStandIns.h"
#include "engine/VisualizStruct.h"
#include "engine/ZonesArena.h"
#include "platform/FileAttributes.h"
#include "zones/Shape.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

// Gives each test one source with an arena and a temporary directory of its own. The factory is a
// member that the global services point to, so it has to be registered before CreateArena and
// taken out again before the fixture dies.
class ArenaAndBackgroundTest : public ::testing::Test {
protected:
    test::StandInWorld world;
    ZonesArenaFactory arenas;
    SourceEngine* e = nullptr;
    fs::path dir;
    void SetUp() override
    {
        Services().arenas = &arenas;
        SourceCount = 1;
        CreateSourceSlot(0, 0, 0, 640, 480);
        e = EngineOf(0);
        e->CreateArena();
        // The random suffix keeps test processes running at the same time out of each other's
        // directory.
        dir = fs::temp_directory_path() / ("kst_bg_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // Saved backgrounds are left read-only, and on Windows such files can't be deleted until
        // the attribute is cleared.
        for (const auto& f : fs::directory_iterator(dir)) {
            platform::SetReadOnly(f.path().string(), false);
        }
        fs::remove_all(dir);
        Services().arenas = nullptr;
    }
    // The cast holds only because SetUp registered the ZonesArena factory; with another arena type
    // it gives null, and the dereference fails.
    KST_Arena& Live() { return dynamic_cast<ZonesArena*>(e->Arena())->Arena(); }
    cv::Mat& Background() { return e->Tools().fullSet.background.mat; }
    static std::vector<uint8_t> Bytes(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(ArenaAndBackgroundTest, SavedArenaHoldsShapesAndZonesAndComesBack)
{
    KST_Arena& live = Live();
    ASSERT_TRUE(live.AddShape(std::make_unique<KST_CircleShape>(0, 100.0f, 100.0f, 30.0f, 30.0f, 0.0f, 3)));
    ASSERT_TRUE(live.AddShape(std::make_unique<KST_CircleShape>(0, 300.0f, 200.0f, 50.0f, 50.0f, 0.0f, 3)));
    auto zone = std::make_unique<KST_DynamicZOI>(0);
    ASSERT_TRUE(zone->AddShape(std::make_unique<KST_RectangleShape>(0, 200.0f, 150.0f, 20.0f, 10.0f, 0.0f, 3)));
    ASSERT_TRUE(live.AddZone(std::move(zone)));

    e->SaveArena();
    KST_Arena* saved = e->SavedArena();
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->ShapeCount(), 2);
    EXPECT_EQ(saved->ShapeAt(0)->Type(), kShapeCircle);
    // The shapes were built without an index; their position in the arena sets it.
    EXPECT_EQ(saved->ShapeAt(1)->shapeIndex, 1);
    EXPECT_FLOAT_EQ(saved->ShapeAt(1)->x, 300.0f);
    ASSERT_EQ(saved->ZoneCount(), 1);
    EXPECT_EQ(saved->ZoneAt(0)->Kind(), kZoneDynamic);
    ASSERT_EQ(saved->ZoneAt(0)->ShapeCount(), 1);
    EXPECT_EQ(saved->ZoneAt(0)->ShapeAt(0)->Type(), kShapeRectangle);

    // The live arena changes; the restore brings back the saved shapes into the live zones.
    live.RemoveAllShapes();
    live.ZoneAt(0)->RemoveAllShapes();
    // This second live zone has no counterpart in the saved arena, which holds one zone.
    ASSERT_TRUE(live.AddZone(std::make_unique<KST_BasicZOI>(0)));
    ASSERT_TRUE(live.ZoneAt(1)->AddShape(std::make_unique<KST_CircleShape>(0, 50.0f, 50.0f, 5.0f, 5.0f, 0.0f, 3)));
    // Zones are paired by position: live zone 0 gets the saved rectangle back, and live zone 1
    // loses its circle. Zones are neither added nor removed, only their shapes change.
    e->RestoreArena();
    EXPECT_EQ(live.ShapeCount(), 2);
    EXPECT_TRUE(live.ContainsPoint(300, 200));
    EXPECT_EQ(live.ZoneCount(), 2); // the live zones stay
    EXPECT_EQ(live.ZoneAt(0)->ShapeCount(), 1);
    EXPECT_EQ(live.ZoneAt(1)->ShapeCount(), 0); // emptied, no saved partner
}

TEST_F(ArenaAndBackgroundTest, RestoreWithMoreSavedZonesThanLiveOnes)
{
    KST_Arena& live = Live();
    for (int k = 0; k < 3; ++k) {
        auto z = std::make_unique<KST_BasicZOI>(0);
        ASSERT_TRUE(z->AddShape(std::make_unique<KST_CircleShape>(0, 100.0f + 50 * k, 100.0f, 10.0f, 10.0f, 0.0f, 3)));
        ASSERT_TRUE(live.AddZone(std::move(z)));
    }
    e->SaveArena();
    live.DeleteAllZones();
    ASSERT_TRUE(live.AddZone(std::make_unique<KST_BasicZOI>(0)));
    // Three zones are saved but one is live. The restore fills that one and drops the other two,
    // instead of creating zones or reaching past the end of the live list.
    e->RestoreArena();
    ASSERT_EQ(live.ZoneCount(), 1);
    EXPECT_EQ(live.ZoneAt(0)->ShapeCount(), 1);
}

TEST_F(ArenaAndBackgroundTest, RescaleGuardsAndHandleSizes)
{
    KST_Arena& live = Live();
    ASSERT_TRUE(live.AddShape(std::make_unique<KST_CircleShape>(0, 200.0f, 100.0f, 40.0f, 40.0f, 0.0f, 3)));
    e->ResetCalibration();
    // The new size comes first, then the old one: 320 / 640 = 0.5, so x goes from 200 to 100 and
    // the half width from 40 to 20. The calibration bar follows, from 160 and 480 to 80 and 240.
    e->RescaleArena(320, 240, 640, 480);
    EXPECT_FLOAT_EQ(live.ShapeAt(0)->x, 100.0f);
    EXPECT_FLOAT_EQ(live.ShapeAt(0)->halfWidth, 20.0f);
    int x1, y1, x2, y2;
    e->GetCalibHorizBarEnds(x1, y1, x2, y2);
    EXPECT_EQ(x1, 80);
    EXPECT_EQ(x2, 240);
    e->RescaleArena(320, 240, 0, 480); // no scale from a size of 0
    EXPECT_FLOAT_EQ(live.ShapeAt(0)->x, 100.0f);
    EXPECT_TRUE(std::isfinite(e->GetMeanScale()));

    ASSERT_TRUE(live.AddZone(std::make_unique<KST_BasicZOI>(0)));
    struct Case {
        int kind, width, line, margin;
    };
    // With kind 0, width 320 still gets the thin line and 321 the thick one. Kind 6 stays thin at
    // 376, well above that limit, and kind 7 is thick at 377.
    for (const Case c : {Case{0, 320, 2, 3}, Case{0, 321, 3, 4}, Case{6, 376, 2, 3}, Case{7, 377, 3, 4}}) {
        e->hardwareKind = c.kind;
        e->SetArenaHandleSize(c.width);
        EXPECT_EQ(live.ZoneAt(0)->LineWidth(), c.line) << c.width;
        EXPECT_EQ(live.ZoneAt(0)->HandleMargin(), c.margin) << c.width;
    }
    e->hardwareKind = 0;

    // The value has to reach both the source's visualization record and the zones already in the
    // arena.
    e->SetZoneTransparency(0.25f);
    EXPECT_FLOAT_EQ(VisualizRecord(0).zoneTransparency, 0.25f);
    EXPECT_FLOAT_EQ(live.ZoneAt(0)->transparency, 0.25f);
}

TEST_F(ArenaAndBackgroundTest, BackgroundFileRoundTripAndRefusals)
{
    ASSERT_EQ(Background().cols, 640);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            auto* p = Background().ptr<uint8_t>(y) + 4 * x;
            // Bytes 0 and 1 hold x and y, wrapped at 256, so pixel (5, 3) must read 5 and 3 after
            // any round trip.
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 7;
            p[3] = 0;
        }
    }
    const fs::path file = dir / "bg.vqbg";
    ASSERT_TRUE(e->SaveBackgroundImage(file.string()));
    const std::vector<uint8_t> bytes = Bytes(file);
    // 640 x 480 x 4 = 1,228,800 pixel bytes, plus 8 bytes of size words in front.
    ASSERT_EQ(bytes.size(), 1228808u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{0x80, 0x02, 0x00, 0x00, 0xE0, 0x01, 0x00, 0x00}));
    EXPECT_TRUE(platform::IsReadOnly(file.string()));
    ASSERT_TRUE(e->SaveBackgroundImage(file.string())); // writable again for the new save

    // Clearing the image first proves that the load writes the pixels, since the old ones would
    // pass the checks too.
    Background().setTo(cv::Scalar::all(0));
    ASSERT_TRUE(e->LoadBackgroundFromSettingsFile(file.string()));
    EXPECT_EQ(Background().ptr<uint8_t>(3)[4 * 5], 5);
    EXPECT_EQ(Background().ptr<uint8_t>(3)[4 * 5 + 1], 3);
    EXPECT_EQ(e->GetBackgroundWidth(), 640);
    // The half background takes every second pixel of every second row.
    const cv::Mat& half = e->Tools().halfSet.background.mat;
    if (!half.empty()) {
        EXPECT_EQ(half.ptr<uint8_t>(2)[4 * 3], 6);
        EXPECT_EQ(half.ptr<uint8_t>(2)[4 * 3 + 1], 4);
    }

    // A 320 x 240 file, a short file and a missing one: refused, the pixels stay.
    const fs::path small = dir / "small.vqbg";
    {
        std::ofstream out(small, std::ios::binary);
        const uint8_t header[8] = {0x40, 0x01, 0, 0, 0xF0, 0, 0, 0};
        out.write(reinterpret_cast<const char*>(header), 8);
        out.write(std::string(320 * 240 * 4, '\x11').data(), 320 * 240 * 4);
    }
    const fs::path shortFile = dir / "short.vqbg";
    {
        // The first 1000 bytes keep the right size words, so this file can be refused only for its
        // missing pixels.
        std::ofstream out(shortFile, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), 1000);
    }
    for (const fs::path& p : {small, shortFile, dir / "missing.vqbg"}) {
        EXPECT_FALSE(e->LoadBackgroundFromSettingsFile(p.string())) << p;
        EXPECT_EQ(Background().ptr<uint8_t>(3)[4 * 5], 5) << p;
        // A refused load leaves the pixels alone but no longer counts the background as present,
        // so its width reads -1.
        EXPECT_EQ(e->GetBackgroundWidth(), -1);
    }
    // Older experiments skip the size words, but a full image is still required.
    EXPECT_FALSE(e->LoadBackgroundImage(small.string(), 0));
    EXPECT_TRUE(e->LoadBackgroundImage(file.string(), 0));
}

TEST_F(ArenaAndBackgroundTest, SmallerFrameResamplesThePresentBackground)
{
    // One flat colour comes out of resampling unchanged, so the checks don't depend on how pixels
    // are picked or averaged.
    Background().setTo(cv::Scalar(40, 80, 120, 0));
    e->SetBackgroundImagePresent(true);
    e->ResizeWorkingImages(320, 240);
    ASSERT_EQ(Background().cols, 320);
    ASSERT_EQ(Background().rows, 240);
    EXPECT_EQ(Background().ptr<uint8_t>(100)[4 * 100 + 2], 120);
    const cv::Mat& half = e->Tools().halfSet.background.mat;
    ASSERT_EQ(half.cols, 160);
    EXPECT_EQ(half.ptr<uint8_t>(50)[4 * 50 + 1], 80);
}

// The background travels in a recording's settings records: stored as frame width, height, 4
// bytes per pixel and the pixels; taken back only at the source's size and with every pixel byte.
TEST_F(ArenaAndBackgroundTest, BackgroundInAVideoRecord)
{
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            auto* p = Background().ptr<uint8_t>(y) + 4 * x;
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 9;
            p[3] = 0;
        }
    }
    SourceEngine::BackgroundRecord record;
    ASSERT_TRUE(e->StoreBackgroundInRecord(record));
    EXPECT_EQ(record.width, 640);
    EXPECT_EQ(record.height, 480);
    EXPECT_EQ(record.bytesPerPixel, 4);
    ASSERT_EQ(record.pixels.size(), 640u * 480u * 4u);
    // Rows are packed without padding: pixel (5, 3) starts at (3 x 640 + 5) x 4 = 7700, and the
    // next byte holds its y.
    EXPECT_EQ(record.pixels[(3 * 640 + 5) * 4 + 1], 3);

    Background().setTo(cv::Scalar::all(0));
    ASSERT_TRUE(e->LoadBackgroundFromRecord(record.width, record.height, record.pixels));
    EXPECT_EQ(Background().ptr<uint8_t>(3)[4 * 5], 5);
    EXPECT_EQ(e->GetBackgroundWidth(), 640);
    const cv::Mat& half = e->Tools().halfSet.background.mat;
    ASSERT_EQ(half.cols, 320);
    EXPECT_EQ(half.ptr<uint8_t>(2)[4 * 3], 6);

    const std::vector<uint8_t> small(320 * 240 * 4, 1);
    const std::span<const uint8_t> shortBlock(record.pixels.data(), record.pixels.size() - 1);
    // One case per reason: a complete image of the wrong size, the right size with one byte
    // missing, and the right size with no pixels. The spans only point into small and
    // record.pixels, so both must stay unchanged while the loop runs.
    const struct {
        int w, h;
        std::span<const uint8_t> pixels;
    } refused[] = {{320, 240, small}, {640, 480, shortBlock}, {640, 480, {}}};
    for (const auto& r : refused) {
        // Set again each round, so that the -1 below comes from this refusal and not from the one
        // before.
        e->SetBackgroundImagePresent(true);
        EXPECT_FALSE(e->LoadBackgroundFromRecord(r.w, r.h, r.pixels)) << r.w << " " << r.pixels.size();
        EXPECT_EQ(e->GetBackgroundWidth(), -1);
        EXPECT_EQ(Background().ptr<uint8_t>(3)[4 * 5], 5); // the pixels stay
    }
}

TEST_F(ArenaAndBackgroundTest, ArenaLayerAndItsHalfCopy)
{
    KST_Arena& live = Live();
    ASSERT_TRUE(live.AddShape(std::make_unique<KST_CircleShape>(0, 101.0f, 99.0f, 40.0f, 40.0f, 0.0f, 3)));
    auto zone = std::make_unique<KST_BasicZOI>(0);
    ASSERT_TRUE(zone->AddShape(std::make_unique<KST_CircleShape>(0, 101.0f, 99.0f, 20.0f, 20.0f, 0.0f, 3)));
    ASSERT_TRUE(live.AddZone(std::move(zone)));
    live.ComputeBounds(640, 480);
    e->RedrawArenaLayer();
    const cv::Mat& full = e->Tools().fullSet.arenaMask.mat;
    const cv::Mat& half = e->Tools().halfSet.arenaMask.mat;
    ASSERT_EQ(full.type(), CV_8UC1);
    ASSERT_EQ(half.cols, 320);
    EXPECT_GT(cv::countNonZero(full), 0);
    // Column 600, row 400 lies far outside both circles, so the layer must be empty there.
    EXPECT_EQ(full.at<uint8_t>(400, 600), 0);
    // Counting gives one failure with a total instead of one for each differing pixel.
    int mismatches = 0;
    for (int y = 0; y < half.rows; ++y) {
        for (int x = 0; x < half.cols; ++x) {
            mismatches += half.at<uint8_t>(y, x) != full.at<uint8_t>(2 * y, 2 * x);
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Two empty masks would also match, so the half copy must hold drawn pixels of its own.
    EXPECT_GT(cv::countNonZero(half), 0);
}

TEST(HalfBackgroundTest, EverySecondPixelOfEverySecondRow)
{
    std::vector<uint8_t> full(6 * 4 * 4), half(3 * 2 * 4, 0);
    for (size_t i = 0; i < full.size(); ++i) {
        full[i] = static_cast<uint8_t>(i);
    }
    // The size given is that of the half image; the last argument is the length of a full row in
    // bytes, 6 x 4 = 24. All 96 source bytes differ, so each check names one exact origin: half
    // byte 23 must come from full byte 48 + 16 + 3 = 67.
    SourceEngine::MakeHalfBackground(half.data(), 3, 2, full.data(), 6 * 4);
    EXPECT_EQ(half[0], full[0]);
    EXPECT_EQ(half[4 * 1 + 2], full[4 * 2 + 2]);        // (1, 0) from (2, 0)
    EXPECT_EQ(half[12 + 4 * 2 + 3], full[2 * 24 + 4 * 4 + 3]); // (2, 1) from (4, 2)
}

} // namespace
} // namespace kst
