#include "settings/SettingsFileOrder.h"

#include <gtest/gtest.h>

namespace kst {
namespace {

// Source 0: a tracking source with a GuppyPro camera, one LED connection, an arena with a freehand
// shape, one zone with a circle, a sequence of two steps and one event. Source 1: the photometry
// source, a video file, with an empty arena and two fibres. One global combination, one input event.
class FakeLayout : public SettingsLayoutQuery {
public:
    int GetActiveSourceCount() const override { return 2; }
    int GetCameraRecord(int s) const override { return s == 0 ? 1094 : 0; }
    bool IsTrackingSource(int s) const override { return s == 0; }
    bool IsPhotometrySource(int s) const override { return s == 1; }
    int GetLEDConnectionCount(int s) const override { return s == 0 ? 1 : 0; }
    int GetMarkerConnectionCount(int) const override { return 0; }
    bool HasArena(int) const override { return true; }
    int GetZoneCount(int s) const override { return s == 0 ? 1 : 0; }
    int GetShapeCount(int s, int) const override { return s == 0 ? 1 : 0; }
    int GetShapeRecord(int, int zone, int) const override { return zone == -1 ? 1028 : 1025; }
    int GetZoneRecord(int, int) const override { return 1077; }
    int GetFibreCount(int s) const override { return s == 1 ? 2 : 0; }
    int GetZoneSequenceCount(int s) const override { return s == 0 ? 1 : 0; }
    int GetSequenceStepCount(int, int) const override { return 2; }
    int GetEventCount(int s) const override { return s == 0 ? 1 : 0; }
    int GetSourceCombinationCount(int) const override { return 0; }
    int GetGlobalCombinationCount() const override { return 1; }
    int GetInputEventCount() const override { return 1; }
    int Get3DConnectionCount() const override { return 0; }
    bool HasExternalDataSender() const override { return false; }
};

TEST(SettingsFileOrder, BinaryWholeFile) {
    const std::vector<SettingsBlockRequest> expected = {
        {10000}, {10095}, {10037}, {10039}, {10003}, {10094}, {10085},
        {10004, 0}, {10096, 0}, {10008, 0}, {10009, 0}, {10041, 0}, {10010, 0}, {10011, 0}, {10012, 0}, {10087, 0},
        {10072, 0}, {10034, 0}, {10073, 0}, {10016, 0}, {10032, 0}, {10063, 0, 0}, {10092, 0}, {10018, 0}, {10043, 0},
        {10065, 0}, {10093, 0}, {10033, 0}, {10102, 0}, {10020, 0}, {10021, 0}, {10022, 0}, {10028, 0, -1, 0},
        {10077, 0, 0}, {10025, 0, 0, 0}, {10030, 0, 0}, {10090, 0, 0, 0}, {10090, 0, 0, 1}, {10083, 0, 0},
        {10004, 1}, {10008, 1}, {10009, 1}, {10022, 1}, {10098, 1, 0}, {10098, 1, 1}, {10099, 1},
        {10101, -1, 0}, {10086, -1, 0}, {10091},
    };
    EXPECT_EQ(BinaryFileOrder(FakeLayout()), expected);
}

TEST(SettingsFileOrder, TextWholeFile) {
    const std::vector<SettingsBlockRequest> expected = {
        {1000}, {1093}, {1003}, {1080}, {1085},
        {1004, 0}, {1094, 0}, {1008, 0}, {1009, 0}, {1041, 0}, {1010, 0}, {1011, 0}, {1012, 0}, {1087, 0},
        {1072, 0}, {1034, 0}, {1073, 0}, {1016, 0}, {1032, 0}, {1063, 0, 0}, {1088, 0}, {1018, 0}, {1043, 0},
        {1065, 0}, {1089, 0}, {1033, 0}, {1100, 0}, {1020, 0}, {1021, 0}, {1022, 0}, {1028, 0, -1, 0},
        {1029, 0, -1, 0}, {1077, 0, 0}, {1025, 0, 0, 0}, {1030, 0, 0}, {1083, 0, 0},
        {1004, 1}, {1008, 1}, {1009, 1}, // not a tracking source: only its first blocks
        {1098, -1, 0}, {1037}, {1039}, {1071}, {1092}, {10091},
    };
    EXPECT_EQ(TextFileOrder(FakeLayout()), expected);
}

} // namespace
} // namespace kst
