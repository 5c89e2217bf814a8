/*
 * Drives the 3D property window the way a user does, by selecting rows, clicking swatches and
 * buttons and picking list entries, then checks both the rows and the calibration and
 * triangulation objects behind them. Rows are addressed by a numeric code plus an index for
 * repeated rows. The layout depends on the process-wide VideoConfig and CameraSlotInUse, so a test
 * sets these through Build before it touches a row. File and message prompts are answered and
 * recorded by a script, so no dialog waits for input.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSlider>
#include <QTreeWidget>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "engine/SourceSlots.h"
#include "engine/VisualizStruct.h"
#include "foundation/PackedItemIds.h"
#include "foundation/ui/CKSTCustomGridItem.h"
#include "foundation/ui/CKSTCustomSliderItem.h"
#include "foundation/ui/CKSTInplaceButton.h"
#include "foundation/ui/PropertyGrid.h"
#include "shell/MainFrameCore.h"
#include "shell/MainFrameThreeD.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"
#include "threed/CMetr3D.h"
#include "threed/CVistrel.h"
#include "threed/ui/CPropWndVistrel.h"

namespace kst {
namespace {

// Several short rounds, not one, so that events posted while handling earlier ones, or a moment
// later, are also delivered before a test looks at the result.
void Pump() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Keeps only the low part of the packed id, the part that compares with codes such as 1508 that
// tests pass to Item().
int Code(const PropertyGridItem* i) { return static_cast<int>(PairItemIdLow(i->GetID())); }

// Visits the parent before its children and filters nothing, so callers test IsShown or TakesInput
// themselves.
void Walk(PropertyGridItem* item, const std::function<void(PropertyGridItem*)>& f) {
    f(item);
    for (int k = 0; k < item->ChildCount(); ++k) Walk(item->Child(k), f);
}

// Rows the user can change (groups and plain texts take no input of their own).
bool TakesInput(PropertyGridItem* i) {
    return (dynamic_cast<CKSTCustomGridItem*>(i) != nullptr || dynamic_cast<CKSTCustomEnumItem*>(i) != nullptr) &&
           i->AcceptsInput();
}

class PropWndVistrelTest : public ::testing::Test {
protected:
    // The globals are saved before the window exists, because Build and some tests overwrite them
    // and later tests in the process would inherit the values.
    void SetUp() override {
        savedConfig = VideoConfig;
        savedCamera = CameraSlotInUse[0];
        savedCamera2 = CameraSlotInUse[1];
        wnd = std::make_unique<CPropWndVistrel>(core);
        wnd->resize(360, 1100);
        wnd->show();
    }
    // The window goes first, so it never runs against the restored globals; the last Pump handles
    // what is still queued while core is alive.
    void TearDown() override {
        wnd.reset();
        VideoConfig = savedConfig;
        CameraSlotInUse[0] = savedCamera;
        CameraSlotInUse[1] = savedCamera2;
        Pump();
    }
    // The globals must be set before BuildGrid, which lays out rows from them. Only slot 0 is
    // written here; slot 1 keeps whatever the test or the process left in it.
    void Build(KST_VIDEO_SRC_CONFIG config, bool camera = false) {
        VideoConfig = config;
        CameraSlotInUse[0] = camera ? 1 : 0;
        wnd->BuildGrid();
        Pump();
        wnd->Grid().LayoutInplaceWindows();
    }
    // Gives null when no such row exists, as for the last index after a connection is removed, so
    // check rows that may be absent before using them.
    PropertyGridItem* Item(int code, int index = 0) const { return wnd->Item(code, index); }
    // The codes shown in a top category (0 calibration, 1 settings).
    std::set<int> Shown(int category) const {
        std::set<int> out;
        Walk(wnd->Grid().TopLevel(category), [&](PropertyGridItem* i) {
            if (i->IsShown()) out.insert(Code(i));
        });
        return out;
    }
    // A press of a swatch button, where a person clicks it.
    void Press(int code, int index = 0) {
        // A failed ASSERT in these helpers leaves only the helper; the calling test carries on
        // with its next line.
        auto* s = dynamic_cast<CKSTCustomColorCheckBoxItem*>(Item(code, index));
        ASSERT_NE(s, nullptr) << code;
        s->Select();
        Pump();
        const QRect value = s->ValueRect();
        ASSERT_FALSE(value.isEmpty()) << code;
        // ClickValue takes a point relative to the value cell, while the swatch rectangle shares
        // the cell's own coordinates. With a cell at (100, 40) and a swatch centre at (110, 50),
        // the click goes to (10, 10).
        wnd->Grid().ClickValue(s, s->SwatchRectFor(value).center() - value.topLeft());
        Pump();
    }
    // The row is selected and laid out before its button is fetched. On row 1541 button 1 adds a
    // connection and button 2 removes the selected one.
    void PressButton(int code, int button) {
        auto* b = dynamic_cast<CKSTCustom3ButtonBoxItem*>(Item(code));
        ASSERT_NE(b, nullptr) << code;
        b->Select();
        wnd->Grid().LayoutInplaceWindows();
        Pump();
        ASSERT_NE(b->Button(button), nullptr) << code;
        b->Button(button)->click();
        Pump();
    }
    // The entry is a position in the list counted from 0, which differs from the value GetEnum
    // returns: position 1 of row 1523 reads back as 2.
    void Pick(int code, int entry, int index = 0) {
        auto* e = dynamic_cast<PropertyGridEnumItem*>(Item(code, index));
        ASSERT_NE(e, nullptr) << code;
        ASSERT_TRUE(wnd->Grid().PickChoice(e, entry)) << code;
        Pump();
    }

    // Must stay declared before scoped, which refers to it, so that it is also destroyed after it.
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped{prompts};
    test::TempFolder dir{"kst-vistrel"};
    // Must precede m, t and wnd: the references bind to objects inside core, and the window is
    // built on it.
    MainFrameCore core;
    CVistrel& m = core.ThreeD().Calibration();
    CMetr3D& t = core.ThreeD().Triangulation();
    std::unique_ptr<CPropWndVistrel> wnd;
    KST_VIDEO_SRC_CONFIG savedConfig{};
    uint8_t savedCamera = 0, savedCamera2 = 0;
};

TEST_F(PropWndVistrelTest, TheLayoutsShowWhatEachModeUses) {
    Build(kConfigFiles);
    // Type as text, Load/Save ZKL, Status, Reference Frame with Grid is Vertical, Camera
    // Calibration with Pairwise Calibration.
    EXPECT_EQ(Shown(0), (std::set<int>{1500, 1502, 1505, 1506, 1508, 1509, 1511, 1515, 1518}));
    EXPECT_EQ(Item(1502)->Value(), QStringLiteral("Single-Ref"));
    EXPECT_TRUE(Item(1526)->IsShown());
    EXPECT_FALSE(Item(1533)->IsShown());
    // Cameras: multi-reference hides the sides and shows the switch with one of its two followers.
    Build(kConfigCameras, true);
    EXPECT_TRUE(Item(1507)->IsShown());
    EXPECT_TRUE(Item(1523, 0)->IsShown());
    EXPECT_FALSE(Item(1502)->IsShown());
    Pick(1501, 1);
    EXPECT_TRUE(m.IsMultiRef());
    EXPECT_FALSE(Item(1522)->IsShown());
    EXPECT_TRUE(Item(1512)->IsShown());
    // Exactly one of the two followers is visible, whichever way the switch starts out; the pick
    // below then fixes which.
    EXPECT_NE(Item(1513)->IsShown(), Item(1514)->IsShown());
    Pick(1512, 1); // by the user
    EXPECT_FALSE(Item(1513)->IsShown());
    EXPECT_TRUE(Item(1514)->IsShown());
    EXPECT_FALSE(m.GetPairTrialsByNumber());
    const QString dirName = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    std::filesystem::create_directories(dirName.toStdString());
    EXPECT_TRUE(wnd->grab().save(dirName + QStringLiteral("/threed_property_window.png")));
}

TEST_F(PropWndVistrelTest, WhileCalibratingOnlyStopAndTheNextPairButtonsTakeInput) {
    Build(kConfigCameras, true);
    const std::string zkl = dir.File("run.zkl");
    // The answer is queued before Start is pressed, because the save request is made during that
    // press.
    prompts.files.push_back(zkl);
    Press(1507);
    ASSERT_TRUE(m.IsCalibrating());
    ASSERT_EQ(prompts.saveRequests.size(), 1u);
    EXPECT_EQ(prompts.saveRequests[0].filter, "Morvane 3D Calib Files (*.zkl)|*.zkl||");
    EXPECT_EQ(prompts.saveRequests[0].defaultExtension, "zkl");
    // This pointer is read again after Stop, so the test relies on the press updating the row in
    // place, not rebuilding the grid.
    auto* start = dynamic_cast<CKSTCustomColorCheckBoxItem*>(Item(1507));
    EXPECT_EQ(start->ColorText(), QStringLiteral("Stop"));
    std::set<int> open;
    Walk(wnd->Grid().TopLevel(0), [&](PropertyGridItem* i) {
        if (TakesInput(i)) open.insert(Code(i));
    });
    EXPECT_EQ(open, (std::set<int>{1507, 1514, 1521}));
    // Stop: the procedure ends and every item takes input again.
    Press(1507);
    EXPECT_FALSE(m.IsCalibrating());
    EXPECT_EQ(start->ColorText(), QStringLiteral("Start"));
    EXPECT_EQ(Item(1508)->Value(), QStringLiteral("Uncalibrated"));
    EXPECT_TRUE(Item(1503)->AcceptsInput());
    EXPECT_TRUE(Item(1523, 0)->AcceptsInput());
}

TEST_F(PropWndVistrelTest, TheBoardSetsTheToleranceRange) {
    Build(kConfigCameras, true);
    struct Case {
        int entry; // position in "Grid in Use"
        float squareMm;
        int top;        // the slider's last position
        float kept;     // what a tolerance of 60 becomes
    } cases[] = {{6, 101.63f, 80, 60.0f}, {5, 50.63f, 40, 40.0f}, {4, 24.88f, 15, 15.0f}};
    for (const Case& c : cases) {
        // Reset for each board, since the previous pass ended by dragging the slider to its end.
        // From 60, a top of 80 keeps 60, while tops of 40 and 15 cut it to 40 and 15.
        t.SetRayTolerance(60.0);
        Pick(1503, c.entry);
        EXPECT_NEAR(m.GetSquareSize(), c.squareMm, 1e-4) << c.entry;
        EXPECT_FLOAT_EQ(static_cast<float>(t.GetRayTolerance()), c.kept) << c.entry;
        // Refilled, the entry maps back to itself.
        wnd->Refresh();
        EXPECT_EQ(static_cast<PropertyGridEnumItem*>(Item(1503))->GetEnum(), c.entry + 1);
        auto* tol = dynamic_cast<CKSTCustomSliderItem*>(Item(1529));
        ASSERT_NE(tol, nullptr);
        tol->Select();
        wnd->Grid().LayoutInplaceWindows();
        Pump();
        ASSERT_NE(tol->Slider(), nullptr) << c.entry;
        EXPECT_EQ(tol->Slider()->maximum(), c.top) << c.entry;
        tol->Slider()->setValue(c.top); // the user drags it to its end
        Pump();
        EXPECT_FLOAT_EQ(static_cast<float>(t.GetRayTolerance()), static_cast<float>(c.top)) << c.entry;
    }
}

TEST_F(PropWndVistrelTest, SideBAndGridChangesUncalibrate) {
    Build(kConfigCameras, true);
    // These setters change the model directly, so the rows show the new state only after Refresh.
    m.SetCalibrated(true);
    m.SetHasPairwiseCalib(true);
    m.SetFileName("/data/rig.zkl");
    t.SetUsePairwise(true);
    wnd->Refresh();
    EXPECT_EQ(Item(1508)->Value(), QStringLiteral("Calibrated"));
    EXPECT_EQ(Item(1508)->BackColor(), QColor(0, 255, 0));
    Pick(1523, 1); // camera 1 to side B
    EXPECT_TRUE(m.GetSideB(0));
    // Changing the side also drops pairwise use: row 1529 takes the place of 1530, and 1528 stops
    // taking input.
    EXPECT_FALSE(t.GetUsePairwise());
    EXPECT_FALSE(Item(1529)->IsHidden());
    EXPECT_TRUE(Item(1530)->IsHidden());
    EXPECT_FALSE(Item(1528)->AcceptsInput());
    EXPECT_FALSE(m.IsCalibrated());
    EXPECT_EQ(m.GetFileName(), "");
    EXPECT_EQ(Item(1508)->Value(), QStringLiteral("Uncalibrated"));
    EXPECT_EQ(Item(1505)->Value(), QString());
    // A second camera started: the refresh that follows gives it its side row.
    CameraSlotInUse[1] = 1;
    wnd->Refresh();
    ASSERT_NE(Item(1523, 1), nullptr);
    EXPECT_EQ(Item(1523, 1)->Caption(), QStringLiteral("Camera 2"));
    EXPECT_EQ(static_cast<PropertyGridEnumItem*>(Item(1523, 0))->GetEnum(), 2);
    // Saving (a file-layout command) without a calibration refuses with the warning.
    Build(kConfigFiles);
    PressButton(1506, 1);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "System is uncalibrated. No calibration data to save.");
    // The refusal comes before any file name is asked for.
    EXPECT_TRUE(prompts.saveRequests.empty());
}

TEST_F(PropWndVistrelTest, ConnectionsAddRemoveAndRenameKeepNamesUnique) {
    Build(kConfigFiles);
    for (int k = 0; k < 3; ++k) PressButton(1541, 1);
    CMrkConnect& c = t.Connections();
    ASSERT_EQ(c.GetCount(), 3);
    EXPECT_EQ(Item(1541)->Value(), QStringLiteral("3"));
    // The second one selected and removed: the third keeps its caption, its rows now carry index 1.
    Item(1542, 1)->Select();
    Pump();
    EXPECT_EQ(wnd->SelectedConnection(), 1);
    PressButton(1541, 2);
    ASSERT_EQ(c.GetCount(), 2);
    EXPECT_EQ(Item(1541)->Value(), QStringLiteral("2"));
    ASSERT_NE(Item(1542, 1), nullptr);
    // The caption follows the id, not the index: the remaining row has id 2 and still reads 3,
    // though it now sits at index 1.
    EXPECT_EQ(Item(1542, 1)->Caption(), QStringLiteral("3D Connection 3"));
    EXPECT_EQ(Item(1542, 2), nullptr);
    EXPECT_EQ(wnd->SelectedConnection(), -1);
    // Remove with nothing selected does nothing.
    PressButton(1541, 2);
    EXPECT_EQ(c.GetCount(), 2);
    // A new one: id 3, caption 3D Connection 4, and a name no other connection has.
    PressButton(1541, 1);
    ASSERT_EQ(c.GetCount(), 3);
    EXPECT_EQ(c.GetId(2), 3);
    EXPECT_EQ(Item(1542, 2)->Caption(), QStringLiteral("3D Connection 4"));
    // A set drops duplicates, so a size of 3 proves that the three names differ.
    std::set<std::string> names;
    for (int i = 0; i < c.GetCount(); ++i) names.insert(c.GetName(i));
    EXPECT_EQ(names.size(), 3u);
    // Renaming to another's name is refused and shows the stored name again; its own name is fine.
    const std::string first = c.GetName(0);
    // EnterText returns true even for a refused name, so the refusal is checked through the
    // message and the stored name.
    ASSERT_TRUE(wnd->Grid().EnterText(Item(1542, 1), QString::fromStdString(first)));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Connection name must be unique.");
    EXPECT_EQ(Item(1542, 1)->Value(), QString::fromStdString(c.GetName(1)));
    EXPECT_NE(c.GetName(1), first);
    ASSERT_TRUE(wnd->Grid().EnterText(Item(1542, 0), QStringLiteral("Nose-Tail")));
    EXPECT_EQ(c.GetName(0), "Nose-Tail");
    // Marker entries map to point indexes, "N/A" to none.
    Pick(1544, 3, 0);
    EXPECT_EQ(c.GetFirstPoint(0), 2);
    Pick(1544, 0, 0);
    EXPECT_EQ(c.GetFirstPoint(0), -1);
}

TEST_F(PropWndVistrelTest, OfflineReconstructionRefusesWithoutCalibrationOrTrackingData) {
    Build(kConfigFiles);
    // The first press meets no calibration, the second a calibration without tracking data, so
    // each reaches a different check and leaves its own message in order.
    Press(1531);
    m.SetCalibrated(true);
    Press(1531);
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[0].text, "Calibration data are not available. Cannot start reconstruction.");
    EXPECT_EQ(prompts.messages[1].text, "Not all tracking data are available. Cannot start reconstruction.");
    EXPECT_EQ(prompts.messages[1].icon, PromptIcon::Warning);
    EXPECT_TRUE(prompts.saveRequests.empty());
    EXPECT_FALSE(t.Has3DData());
}

TEST_F(PropWndVistrelTest, PointRadiusLevelsSetTheViewsSphere) {
    Build(kConfigFiles);
    auto* radius = dynamic_cast<CKSTCustomSliderItem*>(Item(1537));
    ASSERT_NE(radius, nullptr);
    radius->Select();
    wnd->Grid().LayoutInplaceWindows();
    Pump();
    ASSERT_NE(radius->Slider(), nullptr);
    // Positions are not proportional to the radius: 20 gives 0.1, but 1 gives 0.001, not a
    // twentieth of it. The row's text is the radius times 1000.
    radius->Slider()->setValue(20);
    Pump();
    EXPECT_NEAR(VisualizRecord3D().pointSize, 0.1f, 1e-6);
    EXPECT_EQ(radius->Value(), QStringLiteral("100"));
    radius->Slider()->setValue(1);
    Pump();
    EXPECT_NEAR(VisualizRecord3D().pointSize, 0.001f, 1e-7);
    EXPECT_EQ(radius->Value(), QStringLiteral("1"));
}

} // namespace
} // namespace kst
