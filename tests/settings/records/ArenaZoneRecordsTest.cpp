/*
 * Checks that arenas, their zones and their shapes survive storage as text blocks, as binary
 * blocks and as a record set. Most tests fill a fake host, write it through the registered
 * writers, clear the host, load the bytes back and compare it with a second host built the same
 * way. The others feed hand-made input, to pin down how older zone records are converted, how
 * zones are named and what happens to blocks that cannot be applied. A fixture for each form keeps
 * the host, the record family and its readers or writers together. The family's switches have to
 * be turned on before a load, otherwise the blocks are read but change nothing.
 */
#include "settings/records/ArenaZoneRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "../SettingsStandIns.h"
#include "RecordsStandIns.h"
#include "settings/SettingsBinaryFile.h"
#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsChunkIndex.h"
#include "settings/SettingsFileOrder.h"
#include "settings/SettingsRecordSet.h"
#include "settings/SettingsTextReader.h"
#include "settings/SettingsTextWriter.h"
#include "zones/Shape.h"

namespace kst {
namespace {

using test::FakeRecordsHost;
using test::FakeSettingsEnvironment;
using test::FilePtr;
using test::HostLayout;
using test::TempFolder;

// Adds all the points first and builds the outline last, because the outline is made from the
// points added so far. A failed build is reported as a test failure, but the shape is still
// returned, so the test that asked for it runs on.
std::unique_ptr<KST_FreehandShape> Polygon(const std::vector<std::pair<float, float>>& pts, float angle, int op) {
    auto f = std::make_unique<KST_FreehandShape>(0, angle, op);
    for (auto [x, y] : pts) f->AddPoint(x, y);
    EXPECT_TRUE(f->BuildOutline());
    return f;
}

// No two corners share an x or a y value except 190 and 260, which occur once on each axis, so a
// lost, swapped or reordered point shows up in the vertex comparison. The binary size check also
// counts on there being five of them.
const std::vector<std::pair<float, float>> kFivePoints = {{200, 200}, {260, 190}, {300, 240}, {250, 300}, {190, 260}};

// The arena of the example: two arena shapes, a static zone with a circle and a dynamic zone with a
// five-point polygon.
void BuildExample(FakeRecordsHost& host, int source = 0) {
    // The values differ from field to field where the type allows it, so that two fields exchanged
    // by a reader or writer are noticed. Tests call this twice, once for the host that is written
    // and once for a separate host that serves as the expected result.
    KST_Arena& a = host.Arena(source);
    a.id = 3;
    a.name = "Open field";
    a.outlineOn = true;
    a.fillOn = true;
    a.grouped = true;
    a.transparency = 0.25f;
    a.SetOutlineColor(ZoneColor::FromRgb(200, 100, 50));
    a.SetFillColor(ZoneColor::FromRgb(20, 40, 60));
    a.AddShape(std::make_unique<KST_RectangleShape>(source, 320.0f, 240.0f, 300.0f, 200.0f, 0.0f, 3));
    a.AddShape(std::make_unique<KST_EllipseShape>(source, 320.0f, 240.0f, 100.0f, 50.0f, 0.3f, 0));

    // The short name and label follow the rule the readers use to make them: source number and
    // zone number, both counted from 1. Source 0 with id 0 gives "ZS1.1" and "Zone 1". They have
    // to match that rule here, since the comparison after a load expects the same strings.
    auto zs = std::make_unique<KST_BasicZOI>(source);
    zs->id = 0;
    zs->name = "left corner";
    zs->shortName = "ZS" + std::to_string(source + 1) + ".1";
    zs->labelName = "Zone 1";
    zs->outlineOn = true;
    zs->fillOn = false;
    zs->SetOutlineColor(ZoneColor::FromRgb(10, 20, 30));
    zs->SetFillColor(ZoneColor::FromRgb(40, 50, 60));
    // The text block of a static zone has a hidden line and a grouped line, while that of a
    // dynamic zone has neither. That is why this flag is set here and left at its default on the
    // dynamic zone below.
    zs->hidden = true;
    zs->timeThreshold = 12;
    // Equal to the arena's transparency on purpose: after a load a zone is expected to have the
    // transparency of the arena it belongs to.
    zs->transparency = 0.25f;
    zs->AddShape(std::make_unique<KST_CircleShape>(source, 100.0f, 120.0f, 40.0f, 40.0f, 0.0f, 3));
    a.AddZone(std::move(zs));

    auto zd = std::make_unique<KST_DynamicZOI>(source);
    zd->id = 1;
    zd->name = "head";
    zd->shortName = "ZD" + std::to_string(source + 1) + ".2";
    zd->labelName = "Zone 2";
    zd->outlineOn = false;
    zd->fillOn = true;
    zd->SetOutlineColor(ZoneColor::FromRgb(1, 2, 3));
    zd->SetFillColor(ZoneColor::FromRgb(4, 5, 6));
    zd->timeThreshold = 5;
    // LED and marker numbers are set on the dynamic zone alone, as the static zone's block has no
    // lines for them.
    zd->ledIndex = 1;
    zd->markerIndex = 7;
    zd->transparency = 0.25f;
    zd->AddShape(Polygon(kFivePoints, 0.5f, 2));
    a.AddZone(std::move(zd));
}

// A freehand shape is judged by its angle and contour, so its centre and half sizes are left out.
// The contour gets the wider tolerance of 2e-3, as its vertices are computed from rounded numbers.
void ExpectSameShape(const KST_Shape& want, const KST_Shape& got) {
    EXPECT_EQ(want.Type(), got.Type());
    EXPECT_EQ(want.operation, got.operation);
    EXPECT_NEAR(want.angle, got.angle, 1e-5);
    if (want.Type() != kShapeFreehand) {
        EXPECT_NEAR(want.x, got.x, 1e-4);
        EXPECT_NEAR(want.y, got.y, 1e-4);
        EXPECT_NEAR(want.halfWidth, got.halfWidth, 1e-4);
        EXPECT_NEAR(want.halfHeight, got.halfHeight, 1e-4);
    }
    // Guards the loop below, which indexes both contours with the same counter. A failed ASSERT
    // leaves just this helper; the calling test goes on with its next statement.
    ASSERT_EQ(want.VertexCount(), got.VertexCount());
    for (int i = 0; i < want.VertexCount(); ++i) {
        EXPECT_NEAR(want.Contour().vertices[i].x, got.Contour().vertices[i].x, 2e-3) << "vertex " << i;
        EXPECT_NEAR(want.Contour().vertices[i].y, got.Contour().vertices[i].y, 2e-3) << "vertex " << i;
    }
}

// The arena name is passed separately because the forms differ: the text reader keeps the first
// word, "Open", while binary and record set bring back "Open field". The other fields are compared
// with the expected arena.
void ExpectSameArena(const KST_Arena& want, const KST_Arena& got, const std::string& arenaName) {
    EXPECT_EQ(want.id, got.id);
    EXPECT_EQ(arenaName, got.name);
    EXPECT_EQ(want.outlineOn, got.outlineOn);
    EXPECT_EQ(want.fillOn, got.fillOn);
    EXPECT_EQ(want.grouped, got.grouped);
    EXPECT_EQ(want.OutlineColor(), got.OutlineColor());
    EXPECT_EQ(want.FillColor(), got.FillColor());
    ASSERT_EQ(want.ShapeCount(), got.ShapeCount());
    for (int i = 0; i < want.ShapeCount(); ++i) ExpectSameShape(*want.ShapeAt(i), *got.ShapeAt(i));
    // Zones are compared by position, so their order counts as well. The count must agree first,
    // because the loop fetches the same position from both arenas.
    ASSERT_EQ(want.ZoneCount(), got.ZoneCount());
    for (int z = 0; z < want.ZoneCount(); ++z) {
        SCOPED_TRACE("zone " + std::to_string(z));
        const KST_BasicZOI& w = *want.ZoneAt(z);
        const KST_BasicZOI& g = *got.ZoneAt(z);
        EXPECT_EQ(w.Kind(), g.Kind());
        EXPECT_EQ(w.id, g.id);
        EXPECT_EQ(w.name, g.name);
        EXPECT_EQ(w.shortName, g.shortName);
        EXPECT_EQ(w.labelName, g.labelName);
        EXPECT_EQ(w.outlineOn, g.outlineOn);
        EXPECT_EQ(w.fillOn, g.fillOn);
        EXPECT_EQ(w.OutlineColor(), g.OutlineColor());
        EXPECT_EQ(w.FillColor(), g.FillColor());
        EXPECT_EQ(w.grouped, g.grouped);
        EXPECT_EQ(w.hidden, g.hidden);
        EXPECT_EQ(w.timeThreshold, g.timeThreshold);
        EXPECT_EQ(w.ledIndex, g.ledIndex);
        EXPECT_EQ(w.markerIndex, g.markerIndex);
        // Compares the loaded zone with the loaded arena, not with the expected zone: the zone's
        // transparency has to follow its arena.
        EXPECT_FLOAT_EQ(got.transparency, g.transparency);
        ASSERT_EQ(w.ShapeCount(), g.ShapeCount());
        for (int i = 0; i < w.ShapeCount(); ++i) ExpectSameShape(*w.ShapeAt(i), *g.ShapeAt(i));
        // Compares how many contours the zone's combined outline has, which shows that the outline
        // was rebuilt after the shapes were added. The vertices themselves were compared shape by
        // shape above.
        EXPECT_EQ(w.Outline().contours.size(), g.Outline().contours.size());
    }
}

// A newline at the very end gives no extra empty entry, since getline finds nothing after it. The
// exact line count in the block sequence test relies on that.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The member order matters: the record family is built on the host and the reader on the
// environment, so both must exist before them. The constructor then registers the family, without
// which the reader and writer would not know its blocks.
struct TextFixture {
    FakeSettingsEnvironment env;
    FakeRecordsHost host;
    ArenaZoneRecords records{host};
    SettingsTextReader reader{env};
    SettingsTextWriter writer;
    TempFolder folder;

    TextFixture() { records.Register(reader, writer); }

    // The list of blocks is worked out from the host's contents at the time of the call, so a test
    // must finish filling the host before it writes. A second call writes to the same path.
    std::string Write() {
        const std::string path = folder.File("a.vqst");
        EXPECT_TRUE(WriteWholeTextFile(path, TextFileOrder(HostLayout(host)), writer));
        return test::ReadTextFile(path);
    }
    void Read(const std::string& text) {
        FilePtr f = test::MemoryStream(text);
        records.textSwitches.On();
        reader.ReadAll(f.get());
    }
};

TEST(ArenaZoneTextRecords, ExampleFileHasTheBlockSequenceAndReadsBackEveryField) {
    TextFixture t;
    BuildExample(t.host);
    const std::string text = t.Write();
    const std::vector<std::string> lines = Lines(text);
    // The order is the arena, its own shapes, then each zone followed directly by that zone's
    // shapes. The line after a shape's tag tells the owner, 0 for the arena and 1 for a zone; a
    // zone shape names no zone number, so it belongs to the zone block before it.
    const std::vector<std::string> head = {
        "KST_1022\t//Arena", "3\t//Arena index", "Open field\t//Arena name", "1\t//Arena outline", "1\t//Arena fill",
        "200\t100\t50\t//Arena outline color", "20\t40\t60\t//Arena fill color", "1\t//Arena grouped",
        "2\t//Num shapes in arena", "2\t//Num zones in arena",
        "KST_1027\t//Rect shape", "0\t//for arena", "3\t//Operation",
        "320.000000\t240.000000\t300.000000\t200.000000\t0.000000",
        "KST_1026\t//Ellipse shape", "0\t//for arena", "0\t//Operation",
        "320.000000\t240.000000\t100.000000\t50.000000\t0.300000",
        "KST_1076\t//Zone ZS1.1", "0\t//Zone ZS1.1 index", "left corner\t//Zone ZS1.1 name",
        "1\t//Zone ZS1.1 outline", "0\t//Zone ZS1.1 fill", "10\t20\t30\t//Zone ZS1.1 outline color",
        "40\t50\t60\t//Zone ZS1.1 fill color", "0\t//Zone ZS1.1 grouped", "1\t//Zone ZS1.1 hidden",
        "12\t//Zone ZS1.1 threshold", "1\t//Num shapes in zone ZS1.1",
        "KST_1025\t//Circle shape", "1\t//for zone", "3\t//Operation",
        "100.000000\t120.000000\t40.000000\t40.000000\t0.000000",
        "KST_1077\tZone ZD1.2", "1\t//Zone ZD1.2 index", "head\t//Zone ZD1.2 name", "0\t//Zone ZD1.2 outline",
        "1\t//Zone ZD1.2 fill", "1\t2\t3\t//Zone ZD1.2 outline color", "4\t5\t6\t//Zone ZD1.2 fill color",
        "5\t//Zone ZD1.2 threshold", "1\t//Zone ZD1.2 LED num", "7\t//Zone ZD1.2 Marker num",
        "1\t//Num shapes in zone ZD1.2",
        "KST_1028\t//Freehand shape", "1\t//for zone", "2\t//Operation", "0.500000\t//Angle",
        "KST_1029\t//Points in freehand shape", "5\t//Num point in freehand shape"};
    // The five extra lines are the polygon's points, one line per point. They are counted here,
    // and their values are checked through the outline once the text has been read back.
    ASSERT_EQ(lines.size(), head.size() + 5);
    for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(head[i], lines[i]) << "line " << i;

    FakeRecordsHost want(1);
    BuildExample(want);
    // Empties the host, so whatever the comparison finds must have come from the text and not from
    // the example built above.
    t.host.ClearAll();
    t.Read(text);
    ExpectSameArena(want.Arena(0), t.host.Arena(0), "Open"); // the arena's name is read as its first word
    // one analysis zone event per zone, and both zone elements (source 0 has no earlier sources)
    const auto& anal = t.host.At(0).events->AnalysisEvents();
    ASSERT_EQ(2u, anal.size());
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(kTargetZone, anal[p]->target);
        EXPECT_EQ(p, anal[p]->index);
        EXPECT_EQ(1, anal[p]->useAvCG);
    }
    EXPECT_EQ((std::set<int>{0, 1}), t.host.zoneElems);
}

// Uses a new fixture for each angle, including zero, a negative one and one beyond a quarter turn.
// Saving and loading must leave the corners where they were, so the rotation may be neither lost
// nor applied twice.
TEST(ArenaZoneTextRecords, RotatedPolygonKeepsItsOutlineAcrossSaveAndLoad) {
    for (float angle : {0.0f, 0.5f, 1.2f, -2.0f}) {
        SCOPED_TRACE(angle);
        TextFixture t;
        t.host.Arena(0).AddShape(Polygon(kFivePoints, angle, 3));
        // Copied by value, because clearing the host removes the shape whose contour this is.
        const std::vector<PointD> before = t.host.Arena(0).ShapeAt(0)->Contour().vertices;
        const std::string text = t.Write();
        t.host.ClearAll();
        t.Read(text);
        ASSERT_EQ(1, t.host.Arena(0).ShapeCount());
        const KST_Shape& s = *t.host.Arena(0).ShapeAt(0);
        EXPECT_NEAR(angle, s.angle, 1e-6);
        ASSERT_EQ(before.size(), s.Contour().vertices.size());
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_NEAR(before[i].x, s.Contour().vertices[i].x, 2e-3);
            EXPECT_NEAR(before[i].y, s.Contour().vertices[i].y, 2e-3);
        }
    }
}

TEST(ArenaZoneTextRecords, OlderZonesConvertSecondsColoursAndNames) {
    // source index 1, zone index 2; threshold in seconds; a black colour
    const std::string zone1023 =
        "KST_1023\tx\n2\ti\nnear wall/x\tn\n1\to\n1\tf\n0\t0\t0\toc\n9\t8\t7\tfc\n1\tg\n0\th\n%s\ts\n0\tn\n";
    // The older dynamic block has LED and marker lines but none for grouped or hidden, unlike the
    // older static block above. The %s in both is replaced with the threshold in seconds; here it
    // is the fill that is black, there the outline.
    const std::string zone1024 = "KST_1024\tx\n2\ti\nhead\tn\n1\to\n0\tf\n5\t6\t7\toc\n0\t0\t0\tfc\n%s\tt\n1\tl\n-1\tm\n0\tn\n";
    struct Case {
        const char* seconds;
        int frameRate;
        int frames;
    };
    // Frames are seconds times frame rate, cut to a whole number and limited to 999. At 25 frames
    // per second, 0.5 s is 12.5 and becomes 12, 39.9 s is 997.5 and becomes 997, 39.96 s is just
    // 999, and 50 s would be 1250 and becomes 999.
    const Case cases[] = {{"0.5", 25, 12}, {"50", 25, 999}, {"39.96", 25, 999}, {"39.9", 25, 997}, {"0.5", 30, 15},
                          {"0", 25, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.seconds) + " s at " + std::to_string(c.frameRate));
        // Checks the conversion on its own first, so that a wrong frame count can be told apart
        // from a block that was read wrongly.
        EXPECT_EQ(c.frames, ZoneThresholdFrames(std::atof(c.seconds), c.frameRate));
        TextFixture t;
        // The environment and the host must both know the second source. Blocks for a source that
        // the environment does not count as active are dropped.
        t.env.activeSources = 2;
        t.host.AddSource();
        t.host.frameRate = c.frameRate;
        char buf[512];
        // The view info block selects the source for the blocks after it: the value 1 sends both
        // zones to the second source.
        std::string text = "KST_1004\t//View info\n1\n";
        std::snprintf(buf, sizeof buf, zone1023.c_str(), c.seconds);
        text += buf;
        std::snprintf(buf, sizeof buf, zone1024.c_str(), c.seconds);
        text += buf;
        t.Read(text);
        KST_Arena& a = t.host.Arena(1);
        ASSERT_EQ(2, a.ZoneCount());
        const KST_BasicZOI& s = *a.ZoneAt(0);
        const KST_BasicZOI& d = *a.ZoneAt(1);
        EXPECT_EQ(c.frames, s.timeThreshold);
        EXPECT_EQ(c.frames, d.timeThreshold);
        EXPECT_EQ("near wall", s.name);
        // Source index 1 and zone index 2 are both counted from 1 in names, which gives 2 and 3.
        // The zone name above it loses the part from the slash on, but keeps its space.
        EXPECT_EQ("ZS2.3", s.shortName);
        EXPECT_EQ("Zone 3", s.labelName);
        EXPECT_EQ("ZD2.3", d.shortName);
        EXPECT_EQ("Zone 3", d.labelName);
        // Black is changed to (1, 0, 0) when an older zone is read, for outline and fill alike.
        // Other colours, such as (9, 8, 7), stay as they are.
        EXPECT_EQ(ZoneColor::FromRgb(1, 0, 0), s.OutlineColor());
        EXPECT_EQ(ZoneColor::FromRgb(9, 8, 7), s.FillColor());
        EXPECT_EQ(ZoneColor::FromRgb(1, 0, 0), d.FillColor());
        EXPECT_TRUE(s.grouped);
        EXPECT_EQ(1, d.ledIndex);
        // The first source must stay empty, which shows that the selected source was used for both
        // blocks.
        EXPECT_EQ(0, t.host.Arena(0).ZoneCount());
    }
}

TEST(ArenaZoneTextRecords, SwitchesInactiveSourcesAndDamagedBlocksApplyNothingAndStayInStep) {
    // The 1 after the tag says that the circle belongs to a zone, so what becomes of it depends on
    // whether a zone was read before it.
    const std::string circle = "KST_1025\tc\n1\tz\n3\to\n10\t10\t5\t5\t0\n";
    const std::string zone = "KST_1076\t//Zone ZS1.1\n0\ti\nz\tn\n1\to\n0\tf\n1\t1\t1\toc\n2\t2\t2\tfc\n0\tg\n0\th\n4\tt\n1\tn\n";
    // Placed after the blocks under test as a marker. If one of them took too many or too few
    // lines, this arena's tag or values would be missed and its name and id would not arrive.
    const std::string tail = "KST_1022\t//Arena\n7\ti\nArena2\tn\n1\to\n0\tf\n1\t2\t3\toc\n4\t5\t6\tfc\n0\tg\n0\ts\n0\tz\n";
    struct Case {
        const char* what;
        std::string text;
        bool switchesOn;
        int zones;
        int zoneShapes;
    };
    // A zone shape with no zone before it is dropped, and the zone that follows stays without
    // shapes although its block announces one. In the inactive case, source 4 is selected for the
    // zone and circle and source 0 again for the arena. The last case promises 2000000000 points
    // and supplies two; it has no arena block at the end, so the default name must remain.
    const Case cases[] = {
        {"all applied", zone + circle + tail, true, 1, 1},
        {"switches off", zone + circle + tail, false, 0, 0},
        {"shape before any zone", circle + zone + tail, true, 1, 0},
        {"inactive source", "KST_1004\tv\n4\n" + zone + circle + "KST_1004\tv\n0\n" + tail, true, 0, 0},
        {"polygon without points tag", "KST_1028\tf\n0\ta\n3\to\n0.1\tangle\nKST_1099\tx\n4\tn\n" + zone + tail, true,
         1, 0},
        {"polygon with a huge count", "KST_1028\tf\n1\tz\n3\to\n0\ta\nKST_1029\tp\n2000000000\tn\n1\t1\n2\t2\n", true,
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextFixture t;
        FilePtr f = test::MemoryStream(c.text);
        // Does not use the fixture's Read, because that turns the switches on itself and the
        // "switches off" case needs them untouched.
        if (c.switchesOn) t.records.textSwitches.On();
        t.reader.ReadAll(f.get());
        KST_Arena& a = t.host.Arena(0);
        EXPECT_EQ(c.zones, a.ZoneCount());
        if (c.zones > 0) {
            EXPECT_EQ(c.zoneShapes, a.ZoneAt(0)->ShapeCount());
        }
        // the arena block after the others was reached and read in step
        if (c.switchesOn && c.text.find("Arena2") != std::string::npos) {
            EXPECT_EQ("Arena2", a.name);
            EXPECT_EQ(7, a.id);
        } else {
            // The name the host gives its arena before any load, which shows that no arena block
            // was applied.
            EXPECT_EQ("Arena", a.name);
        }
    }
}

TEST(ArenaZoneTextRecords, AnalysisZoneElementsOnlyForZonesEveryEarlierSourceHas) {
    TextFixture t;
    t.env.activeSources = 2;
    t.host.AddSource();
    // The first source gets a single zone, while the text gives the second source three. Only zone
    // position 0 therefore exists in both.
    t.host.Arena(0).AddZone(std::make_unique<KST_BasicZOI>(0));
    std::string text = "KST_1004\tv\n1\n";
    for (int i = 0; i < 3; ++i)
        text += "KST_1076\tz\n" + std::to_string(i) + "\ti\nz\tn\n1\to\n0\tf\n1\t1\t1\toc\n2\t2\t2\tfc\n0\tg\n0\th\n4\tt\n0\tn\n";
    t.Read(text);
    // Each of the three zones gets its analysis event, whatever the other source holds. The zone
    // elements are stricter: positions 1 and 2 are missing in the first source, so just position 0
    // gets one.
    EXPECT_EQ(3u, t.host.At(1).events->AnalysisEvents().size());
    EXPECT_EQ((std::set<int>{0}), t.host.zoneElems);
}

TEST(ArenaZoneTextRecords, DynamicZoneCircleIsStoredWithoutItsCentre) {
    TextFixture t;
    auto zd = std::make_unique<KST_DynamicZOI>(0);
    zd->shortName = "ZD1.1";
    // Centre and angle are given values other than zero so that their loss can be seen. The text
    // keeps the half sizes of 12 but stores 0 for x, y and angle.
    zd->AddShape(std::make_unique<KST_CircleShape>(0, 50.0f, 60.0f, 12.0f, 12.0f, 0.7f, 3));
    t.host.Arena(0).AddZone(std::move(zd));
    const std::string text = t.Write();
    EXPECT_NE(std::string::npos, text.find("KST_1025\t//Circle shape\n1\t//for zone\n3\t//Operation\n"
                                           "0.000000\t0.000000\t12.000000\t12.000000\t0.000000\n"));
}

// ------------------------------------------------------------------ binary form

struct BinaryFixture {
    FakeSettingsEnvironment env;
    FakeRecordsHost host;
    ArenaZoneRecords records{host};
    // Writing and reading have an index each, so a lookup in the read index proves that the reader
    // itself met the block.
    SettingsChunkIndex writeIndex, readIndex;
    SettingsBinaryReader reader{env, readIndex};
    SettingsBinaryWriter writer{writeIndex};
    TempFolder folder;
    // Must come after the folder, since its initial value is made from it.
    std::string path = folder.File("b.vqst");

    BinaryFixture() { records.Register(reader, writer); }

    // Header and the blocks of this family in file order.
    void Write() {
        // The file is closed when this function returns, which puts the buffered blocks on disk
        // before Read opens the same path.
        FilePtr f(std::fopen(path.c_str(), "wb"));
        settings_binary::WriteFileHeader(f.get());
        // The file order lists blocks of other families too. The writer knows only the family
        // registered here, so the condition picks out its numbers.
        for (const SettingsBlockRequest& r : BinaryFileOrder(HostLayout(host)))
            if ((r.number >= 10022 && r.number <= 10028) || r.number == 10076 || r.number == 10077)
                writer.WriteBlock(f.get(), static_cast<uint16_t>(r.number), r.source, r.item, r.subItem);
    }
    bool Read() {
        records.binarySwitches.On();
        FilePtr f(std::fopen(path.c_str(), "rb"));
        // The reader expects to start at the first block, so the file header has to be skipped
        // here.
        std::fseek(f.get(), static_cast<long>(settings_binary::kHeaderSize), SEEK_SET);
        return reader.ReadAll(f.get());
    }
};

TEST(ArenaZoneBinaryRecords, WholeFileRoundTripWithStructSizesAndKeys) {
    BinaryFixture b;
    BuildExample(b.host);
    auto& zd = *b.host.Arena(0).ZoneAt(1);
    zd.AddShape(std::make_unique<KST_CircleShape>(0, 50.0f, 60.0f, 12.0f, 12.0f, 0.0f, 3)); // kept whole in binary
    b.Write();
    FakeRecordsHost want(1);
    BuildExample(want);
    want.Arena(0).ZoneAt(1)->AddShape(std::make_unique<KST_CircleShape>(0, 50.0f, 60.0f, 12.0f, 12.0f, 0.0f, 3));
    b.host.ClearAll();
    ASSERT_TRUE(b.Read());
    ExpectSameArena(want.Arena(0), b.host.Arena(0), "Open field");
    // Both counts come from reading the file. The circle added to the dynamic zone does not change
    // them, as it is neither an arena shape nor a zone.
    EXPECT_EQ(2, b.records.binaryArenaShapeCount);
    EXPECT_EQ(2, b.records.binaryZoneCount);

    // The key is source, zone position and shape index, with -1 where a part does not apply. An
    // arena shape, for example, has -1 as its zone.
    struct Entry {
        uint16_t id;
        int a, b, c;
        int64_t size;
    };
    // A plain shape is four 4-byte integers and five floats, 36 bytes. The polygon has a 36-byte
    // fixed part followed by 8 bytes per point, so five points make 76.
    const Entry entries[] = {{10022, 0, -1, -1, 80}, {10027, 0, -1, 0, 36}, {10026, 0, -1, 1, 36},
                             {10076, 0, 0, -1, 84},  {10025, 0, 0, 0, 36},  {10077, 0, 1, -1, 88},
                             {10028, 0, 1, 0, 36 + 5 * 8}, {10025, 0, 1, 1, 36}};
    // Walks through the file in step with the table. Each block has 6 bytes in front of its data,
    // and the index holds the position of the data. The eight blocks take 472 bytes of data and 48
    // bytes of block headers.
    int64_t position = settings_binary::kHeaderSize;
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.id);
        const ChunkIndexEntry* found = b.readIndex.Find(e.id, e.a, e.b, e.c);
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(e.size, found->size);
        EXPECT_EQ(position + 6, found->position);
        position += 6 + e.size;
    }
    // The last block must end exactly at the end of the file, so there are no bytes the table does
    // not account for.
    EXPECT_EQ(position, static_cast<int64_t>(test::ReadFileBytes(b.path).size()));
}

TEST(ArenaZoneBinaryRecords, OutOfRangeShapesAndInactiveSourcesAreIndexedAndDropped) {
    BinaryFixture b;
    for (int i = 0; i < 3; ++i) b.host.Arena(0).AddZone(std::make_unique<KST_BasicZOI>(0));
    FilePtr f(std::fopen(b.path.c_str(), "wb"));
    settings_binary::WriteFileHeader(f.get());
    auto block = [&](uint16_t id, std::vector<uint8_t> s) {
        settings_binary::WriteBlockHeader(f.get(), id);
        std::fwrite(s.data(), 1, s.size(), f.get());
    };
    // Builds a shape's data by hand. A negative n gives a plain shape with five floats. Otherwise
    // it is a polygon, which repeats source, zone and index before its point count; n must then be
    // 5, because all five example points are written.
    auto shape = [](int source, int zone, int index, int n) {
        ByteWriter w;
        w.I32(source);
        w.I32(zone);
        w.I32(index);
        w.I32(3);
        if (n < 0) {
            for (float v : {10.0f, 20.0f, 5.0f, 4.0f, 0.0f}) w.F32(v);
        } else {
            w.F32(0.0f);
            w.I32(source);
            w.I32(zone);
            w.I32(index);
            w.I32(n);
            for (auto [x, y] : kFivePoints) {
                w.F32(x);
                w.F32(y);
            }
        }
        return w.Take();
    };
    block(10026, shape(0, 5, 0, -1));  // zone position 5 of 3 zones
    block(10028, shape(4, 0, 0, 5));   // source 4 is not active
    block(10026, shape(0, 2, 0, -1));  // applied
    block(10028, shape(0, -1, 0, 5));  // applied to the arena
    // Closes the file, so that the blocks are on disk before they are read.
    f.reset();
    ASSERT_TRUE(b.Read());
    EXPECT_EQ(0, b.host.Arena(0).ZoneAt(0)->ShapeCount());
    EXPECT_EQ(1, b.host.Arena(0).ZoneAt(2)->ShapeCount());
    // Zone -1 stands for the arena itself, so the last polygon lands here and not in a zone.
    ASSERT_EQ(1, b.host.Arena(0).ShapeCount());
    EXPECT_EQ(5, b.host.Arena(0).ShapeAt(0)->VertexCount());
    // Blocks that were not applied still have to be in the index, under the keys they were stored
    // with.
    EXPECT_NE(nullptr, b.readIndex.Find(10026, 0, 5, 0));
    EXPECT_NE(nullptr, b.readIndex.Find(10028, 4, 0, 0));
}

TEST(ArenaZoneBinaryRecords, ZoneNamesAndFibresFollowTheSourceKind) {
    struct Case {
        bool tracking, photometry;
        const char* shortName;
        const char* label;
        size_t analysis, fibres;
    };
    // A tracking source names the zone and gets an analysis event, a photometry source names a
    // fibre and gets a fibre entry, and a source of neither kind gets empty names and no entries.
    // Id 2 gives the number 3.
    const Case cases[] = {{true, false, "ZS1.3", "Zone 3", 1, 0},
                          {false, true, "F3", "Fiber 3", 0, 1},
                          {false, false, "", "", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortName);
        BinaryFixture b;
        auto z = std::make_unique<KST_BasicZOI>(0);
        z->id = 2;
        z->name = std::string(70, 'n'); // longer than the field
        b.host.Arena(0).AddZone(std::move(z));
        b.Write();
        b.host.ClearAll();
        // Set after the file was written and the host cleared, so these flags affect the reading
        // alone.
        b.host.At(0).tracking = c.tracking;
        b.host.At(0).photometry = c.photometry;
        ASSERT_TRUE(b.Read());
        const KST_BasicZOI& got = *b.host.Arena(0).ZoneAt(0);
        EXPECT_EQ(c.shortName, got.shortName);
        EXPECT_EQ(c.label, got.labelName);
        // Of the 70 characters, 51 come back; the rest is cut off without spilling into the fields
        // behind the name.
        EXPECT_EQ(std::string(51, 'n'), got.name);
        EXPECT_EQ(c.analysis, b.host.At(0).events->AnalysisEvents().size());
        EXPECT_EQ(c.fibres, b.host.At(0).fibres.size());
    }
}

// ------------------------------------------------------------------ record set

struct RecordFixture {
    FakeRecordsHost host;
    ArenaZoneRecords records{host};
    SettingsRecordWriter writer;
    RecordFixture() { records.Register(writer); }

    // Writes the arena, its shapes and its zones one after the other into memory, then parses the
    // result. Without the seek, reading would begin at the end of what was just written.
    SettingsRecordSet WriteSet() {
        SettingsMemFile file;
        writer.WriteRecord(file, 1022, 0);
        records.WriteArenaShapes(file, 0);
        records.WriteZones(file, 0);
        file.Seek(0);
        SettingsRecordSet set;
        set.ReadAll(file);
        return set;
    }
    // The arena is applied before its zones, with the same record reader for both, and the
    // switches go on first as in the other forms.
    void Apply(const SettingsRecordSet& set) {
        SettingsRecordReader r;
        r.Reset();
        records.recordSwitches.On();
        records.ApplyArena(r, 0, set);
        records.ApplyZones(r, 0, set);
    }
};

TEST(ArenaZoneRecordSet, RoundTripOfEveryRecord) {
    RecordFixture t;
    BuildExample(t.host);
    const SettingsRecordSet set = t.WriteSet();
    std::vector<int> ids;
    for (const auto& r : set.InFileOrder()) ids.push_back(r->Id());
    // A polygon takes two records here, 1028 for the shape and 1029 for its points, whereas the
    // binary form keeps both in one block.
    EXPECT_EQ((std::vector<int>{1022, 1027, 1026, 1076, 1025, 1077, 1028, 1029}), ids);
    FakeRecordsHost want(1);
    BuildExample(want);
    t.host.ClearAll();
    t.Apply(set);
    ExpectSameArena(want.Arena(0), t.host.Arena(0), "Open field");
    EXPECT_TRUE(t.host.At(0).events->AnalysisEvents().empty()); // the record set keeps no analysis
}

TEST(ArenaZoneRecordSet, MissingShapeRecordLeavesItsZoneWithoutShapes) {
    RecordFixture t;
    BuildExample(t.host);
    SettingsRecordSet full = t.WriteSet();
    // the same set without the static zone's circle
    SettingsRecordSet set;
    // Copies the set record by record through a small memory file. Leaving out 1025 removes one
    // shape, because the example has a single circle.
    for (const auto& r : full.InFileOrder()) {
        if (r->Id() == 1025) continue;
        SettingsMemFile f;
        r->Write(f);
        f.Seek(0);
        set.AddRecord(SettingsRecordSet::ReadSet(f));
    }
    t.host.ClearAll();
    t.Apply(set);
    KST_Arena& a = t.host.Arena(0);
    ASSERT_EQ(2, a.ZoneCount());
    // The zone still announces a shape but must end up without one. The polygon has to stay with
    // the second zone and not move up to fill the gap.
    EXPECT_EQ(0, a.ZoneAt(0)->ShapeCount());
    ASSERT_EQ(1, a.ZoneAt(1)->ShapeCount());
    EXPECT_EQ(kShapeFreehand, a.ZoneAt(1)->ShapeAt(0)->Type());
    EXPECT_EQ(5, a.ZoneAt(1)->ShapeAt(0)->VertexCount());
}

TEST(ArenaZoneRecordSet, OlderZoneRecordsComeFirstAndConvertSeconds) {
    RecordFixture t;
    SettingsRecordSet set;
    auto arena = SettingsRecord::MakeFixed(1022);
    ByteWriter aw;
    // The zone count sits behind 68 bytes that stay zero. It says one zone although two zone
    // records follow, so the result shows which record is taken first.
    aw.Zeros(68);
    aw.I32(1); // one zone
    arena->Payload() = aw.Take();
    set.AddRecord(std::move(arena));
    // Added before the older record, yet the older one must win: order in the set does not decide.
    auto z1076 = SettingsRecord::MakeFixed(1076);
    set.AddRecord(std::move(z1076));
    auto z1024 = SettingsRecord::MakeFixed(1024);
    // Id 4, then 60 zero bytes that leave the name empty and the colours black, then the threshold
    // in seconds, LED number, marker number and shape count. At 30 frames per second, 0.5 s
    // becomes 15 frames, and id 4 gives "ZD1.5".
    ByteWriter zw;
    zw.I32(4);
    zw.Zeros(60);
    zw.F32(0.5f);
    zw.I32(2);
    zw.I32(-1);
    zw.I32(0);
    z1024->Payload() = zw.Take();
    set.AddRecord(std::move(z1024));
    t.host.frameRate = 30;
    t.Apply(set);
    KST_Arena& a = t.host.Arena(0);
    ASSERT_EQ(1, a.ZoneCount());
    EXPECT_EQ(kZoneDynamic, a.ZoneAt(0)->Kind());
    EXPECT_EQ(15, a.ZoneAt(0)->timeThreshold);
    EXPECT_EQ("ZD1.5", a.ZoneAt(0)->shortName);
    EXPECT_EQ(2, a.ZoneAt(0)->ledIndex);
    EXPECT_EQ(ZoneColor::FromRgb(1, 0, 0), a.ZoneAt(0)->OutlineColor());
}

} // namespace
} // namespace kst
