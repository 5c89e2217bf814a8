// The Extractor dialog driven as the user drives it: names, dragging items between the lists, the
// exports with their progress and the refusals, with message boxes answered by scripted prompts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QKeyEvent>
#include <QThread>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "experiments/extractor/ExtractTestSupport.h"
#include "experiments/ui/CExtractDialog.h"
#include "experiments/ui/KSTListCtrlEx.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

// Lets queued calls and posted events run for about ms milliseconds.
void Wait(int ms)
{
    // The sleep gives a worker thread time to run, and its queued calls reach the dialog inside
    // processEvents. The real time can be longer than ms, as handling events is not counted.
    for (int i = 0; i < ms; ++i) {
        QApplication::processEvents();
        QThread::msleep(1);
    }
}

// A key pressed and released on a widget, as the keyboard delivers it.
void Key(QWidget* w, int key, Qt::KeyboardModifiers modifiers = {})
{
    // sendEvent delivers at once and does not take ownership, so the events can live on the stack
    // and the effect can be checked right after the call.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

// Binary mode keeps the \r\n line ends visible to the tests. A file that cannot be opened gives an
// empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A last line without its line feed is not counted, so cut-off rows show up as a lower number.
int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Gives the tests a dialog over a real recording of 1000 frames in a temporary folder. Drag,
// ChooseAll and WaitForTheEnd carry the steps that most exports need: choose items, start, then
// keep the event loop running until the worker is done.
class ExtractDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video = dir.File("Rat01.AVI");
        test::TestRecording plan = test::BodyRecording(1000, 12.0f, 34.0f);
        plan.layout.eventTargets = {0, 2};
        // Replaces the settings that BodyRecording had set, so record 1004 comes first in the
        // file. The two event types, 0 and 2, match the event targets of the layout above.
        plan.settings = [](SettingsMemFile& mem) {
            test::AddViewInfo(mem, 0, 2);
            test::AddEvent(mem, 1083, 0, "In zone", 0);
            test::AddEvent(mem, 1083, 1, "Running", 2);
        };
        std::string error;
        ASSERT_TRUE(test::WriteTestRecording(video, plan, error)) << error;
        source.index = 0;
        source.playsFile = true;
        source.videoPath = video;
        source.trackingMode = 1;
        source.coordScale = 1023.0f / 63.0f; // the recording is 64 pixels wide
        dialog = std::make_unique<CExtractDialog>(source, prompts);
        dialog->show();
        // Lets the posted show and layout events run before item positions are asked for.
        Wait(5);
    }

    template <class W>
    W* Child(const char* name)
    {
        W* w = dialog->findChild<W*>(name);
        // A gtest ASSERT needs a function returning void, so this one reports the missing name and
        // still returns the pointer.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    QPoint CentreOf(KSTListCtrlEx& list, int row)
    {
        return list.viewport()->mapToGlobal(list.visualItemRect(list.topLevelItem(row)).center());
    }

    // Drags the selected items of from, picked up at row, to a point of to's viewport.
    void Drag(KSTListCtrlEx& from, int row, QPoint dropGlobal)
    {
        // BeginDrag takes a point in the viewport of the source list, while DragTo and DropAt take
        // global points, as the target may be the other list.
        dialog->BeginDrag(from, from.visualItemRect(from.topLevelItem(row)).center());
        ASSERT_TRUE(dialog->IsDragging());
        dialog->DragTo(dropGlobal);
        dialog->DropAt(dropGlobal);
    }

    // Five pixels above the lower edge is below the last row as long as the list is not full;
    // dropping there appends.
    QPoint EmptyPartOf(KSTListCtrlEx& list) { return list.viewport()->mapToGlobal(QPoint(10, list.viewport()->height() - 5)); }

    void ChooseAll()
    {
        KSTListCtrlEx& a = dialog->AvailableList();
        a.SelectAll();
        Drag(a, 0, EmptyPartOf(dialog->ChosenList()));
    }

    void WaitForTheEnd()
    {
        // Waits in steps of 10 ms, about 30 seconds or more in the worst case, before the export
        // counts as hung.
        for (int i = 0; i < 3000 && dialog->IsExporting(); ++i) Wait(10);
        ASSERT_FALSE(dialog->IsExporting());
    }

    test::TempFolder dir{"kst-extract-dialog"};
    std::string video;
    test::ScriptedUserPrompts prompts;
    ExtractSource source;
    // Declared last and so destroyed first, while the prompts, the source and the folder still
    // exist.
    std::unique_ptr<CExtractDialog> dialog;
};

TEST_F(ExtractDialogTest, ProposesNamesBesideTheVideoAndTheDvtNameFollowsTheDataName)
{
    EXPECT_EQ(dialog->windowTitle(), "Extractor");
    EXPECT_EQ(Child<QLineEdit>("videoPath")->text().toStdString(), video);
    // The upper-case extension .AVI is removed as well before Set.txt is added.
    EXPECT_EQ(Child<QLineEdit>("settingsName")->text().toStdString(), dir.File("Rat01Set.txt"));
    EXPECT_EQ(Child<QLineEdit>("dataName")->text().toStdString(), dir.File("Rat01Dat.csv"));
    EXPECT_EQ(dialog->Controller().DvtName(), dir.File("Rat01Dat.dvt"));
    QLineEdit* data = Child<QLineEdit>("dataName");
    data->selectAll();
    // The inserted text replaces the selected name. The DVT name then takes over the bare x
    // without adding the video's folder.
    data->insert("x.csv"); // as typed: the edit's change reaches the dialog
    EXPECT_EQ(dialog->Controller().DvtName(), "x.dvt");
    EXPECT_FALSE(Child<QPushButton>("extractData")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>("extractSettings")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>("stop")->isEnabled());
    EXPECT_FALSE(Child<QProgressBar>("progress")->isVisible());
}

TEST_F(ExtractDialogTest, DraggingMovesItemsBetweenTheListsAndMarksTheTakenOnes)
{
    KSTListCtrlEx& a = dialog->AvailableList();
    KSTListCtrlEx& b = dialog->ChosenList();
    // Time stamp, frame number, body position and the two events, in that order; rows 3 and 4 used
    // below are the zone and the speed event.
    ASSERT_EQ(a.ItemCount(), 5);
    EXPECT_EQ(a.ItemTexts(3).value(0), "EV1.1, Zone Event");

    // Available Data onto itself is refused.
    a.topLevelItem(0)->setSelected(true);
    dialog->BeginDrag(a, a.visualItemRect(a.topLevelItem(0)).center());
    EXPECT_TRUE(dialog->DropRefusedAt(CentreOf(a, 2)));
    EXPECT_FALSE(dialog->DropRefusedAt(EmptyPartOf(b)));
    // Dropping at the refused place all the same must leave both lists as they were.
    dialog->DropAt(CentreOf(a, 2));
    EXPECT_EQ(b.ItemCount(), 0);
    EXPECT_EQ(a.ItemTexts(0).value(0), "Timestamp");

    // Timestamp and the speed event go over; the second drop of Timestamp adds nothing.
    a.DeselectAll();
    a.topLevelItem(0)->setSelected(true);
    a.topLevelItem(4)->setSelected(true);
    Drag(a, 0, EmptyPartOf(b));
    ASSERT_EQ(b.ItemCount(), 2);
    EXPECT_EQ(b.ItemTexts(1).value(0), "EV1.2, Speed Event");
    EXPECT_TRUE(a.IsDrawnTaken(0));
    EXPECT_TRUE(a.IsDrawnTaken(4));
    EXPECT_FALSE(b.IsDrawnTaken(0));
    EXPECT_TRUE(Child<QPushButton>("extractData")->isEnabled());
    a.topLevelItem(0)->setSelected(true);
    Drag(a, 0, EmptyPartOf(b));
    EXPECT_EQ(b.ItemCount(), 2);
    EXPECT_TRUE(a.IsDrawnTaken(0));

    // Reordering within Data to Extract: the speed event before the time stamp.
    b.topLevelItem(1)->setSelected(true);
    // Dropping on row 0 puts the dragged item before it.
    Drag(b, 1, CentreOf(b, 0));
    EXPECT_EQ(b.ItemTexts(0).value(0), "EV1.2, Speed Event");
    EXPECT_EQ(b.ItemTexts(1).value(0), "Timestamp");

    // Back to Available Data: removed, no longer grey.
    b.topLevelItem(0)->setSelected(true);
    Drag(b, 0, CentreOf(a, 1));
    EXPECT_EQ(b.ItemCount(), 1);
    EXPECT_FALSE(a.IsDrawnTaken(4));

    // Delete on the last item disables Extract Data; Ctrl+A selects a whole list.
    b.setFocus();
    b.topLevelItem(0)->setSelected(true);
    // Delete removes the item and also gives its entry in Available Data its normal look back.
    Key(&b, Qt::Key_Delete);
    EXPECT_EQ(b.ItemCount(), 0);
    EXPECT_FALSE(a.IsDrawnTaken(0));
    EXPECT_FALSE(Child<QPushButton>("extractData")->isEnabled());
    a.setFocus();
    Key(&a, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(a.SelectedIndexes().size(), 5);
}

TEST_F(ExtractDialogTest, AnExportShowsItsProgressKeepsTheListsAndCannotBeClosed)
{
    ChooseAll();
    ASSERT_EQ(dialog->ChosenList().ItemCount(), 5);
    QProgressBar* bar = Child<QProgressBar>("progress");
    std::vector<int> shown;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) {
        // Leaves out the reset to 0 at the end, which would otherwise be the last value recorded.
        if (v > 0) shown.push_back(v);
    });
    Child<QPushButton>("extractData")->click();
    // click() returns while the export is still running, so the checks up to WaitForTheEnd see the
    // dialog in its busy state.
    ASSERT_TRUE(dialog->IsExporting());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(Child<QPushButton>("close")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>("stop")->isEnabled());
    // While it runs the lists stay as the export found them and the dialog stays open.
    KSTListCtrlEx& b = dialog->ChosenList();
    b.setFocus();
    b.SelectAll();
    Key(&b, Qt::Key_Delete);
    EXPECT_EQ(b.ItemCount(), 5);
    dialog->BeginDrag(b, b.visualItemRect(b.topLevelItem(0)).center());
    EXPECT_FALSE(dialog->IsDragging());
    dialog->reject();
    EXPECT_TRUE(dialog->isVisible());
    WaitForTheEnd();

    ASSERT_FALSE(shown.empty());
    // Whole percents of 1000 frames: frame index 99 gives 9 and the last index, 999, gives 99. The
    // bar is not expected to reach 100.
    EXPECT_EQ(shown.front(), 9);
    EXPECT_EQ(shown.back(), 99);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(Child<QPushButton>("close")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>("stop")->isEnabled());
    const std::string csv = ReadText(dir.File("Rat01Dat.csv"));
    // The header and 1000 rows.
    EXPECT_EQ(Lines(csv), 1001);
    EXPECT_EQ(csv.rfind("#,Timestamp,Frame_Number,X_pix,Y_pix,EV1.1,EV1.1_Track_Length_pix,EV1.2,EV1.2_Track_Length_pix,"
                        "EV1.2_Speed_pix/s\r\n1,0.000000,1,12.00,34.00,0,0.00,0,0.00,0.00\r\n",
                        0),
              0u);
}

TEST_F(ExtractDialogTest, StopLeavesCompleteRowsAndTheDvtFileIsMadeTheSameWay)
{
    // Stop as soon as the bar shows 29 % (the worker may have gone on a little meanwhile).
    QProgressBar* bar = Child<QProgressBar>("progress");
    // Runs inside the bar's own signal, so Stop is pressed while the event loop is waiting in
    // WaitForTheEnd.
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) {
        if (v >= 29) Child<QPushButton>("stop")->click();
    });
    Child<QPushButton>("makeDvt")->click();
    ASSERT_TRUE(dialog->IsExporting());
    WaitForTheEnd();
    const std::string dvt = ReadText(dir.File("Rat01Dat.dvt"));
    ASSERT_FALSE(dvt.empty());
    EXPECT_EQ(dvt.back(), '\n');
    const int lines = Lines(dvt);
    // 29 % stands for frame index 299, so at least 300 lines were written. The upper limit allows
    // for a worker that finished before the stop reached it.
    EXPECT_GE(lines, 300);
    EXPECT_LE(lines, 1000);
    // The search starts before the closing line feed and so finds the end of the line before the
    // last. If there is none, npos + 1 wraps to 0, the start of the text.
    const size_t lastLine = dvt.rfind('\n', dvt.size() - 2) + 1;
    // The number in the last line equals the number of lines, so no frame is missing or doubled.
    EXPECT_EQ(dvt.substr(lastLine, dvt.find(',', lastLine) - lastLine), std::to_string(lines));
    // 12 * 1023 / 63 is 194.9 and 34 * 1023 / 63 is 552.1, both cut to whole numbers.
    EXPECT_EQ(dvt.rfind("1,0.000000,194,552\r\n", 0), 0u);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_TRUE(Child<QPushButton>("makeDvt")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>("stop")->isEnabled());
}

TEST_F(ExtractDialogTest, PrecisionAndRefusedTargets)
{
    ChooseAll();
    // Index 1 selects three decimals, as the row from three.csv shows further down.
    Child<QComboBox>("precision")->setCurrentIndex(1);
    // A read-only data file: the warning, and nothing starts.
    const std::string locked = dir.Write("locked.csv", "keep\r\n");
    // The mode stops an ordinary user from writing; root could still write to the file.
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    QLineEdit* data = Child<QLineEdit>("dataName");
    data->setText(QString::fromStdString(locked));
    // Answers the first of the two boxes; the second is the warning checked below.
    prompts.answers = {PromptAnswer::Yes};
    Child<QPushButton>("extractData")->click();
    EXPECT_FALSE(dialog->IsExporting());
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[1].text.rfind("C995 Cannot write to the file.", 0), 0u);
    EXPECT_TRUE(Child<QPushButton>("close")->isEnabled());

    data->setText(QString::fromStdString(dir.File("three.csv")));
    Child<QPushButton>("extractData")->click();
    WaitForTheEnd();
    const std::string csv = ReadText(dir.File("three.csv"));
    // The line end in front ties the match to a whole row, here the first one after the header.
    EXPECT_NE(csv.find("\r\n1,0.000000,1,12.000,34.000,0,0.000,0,0.000,0.000\r\n"), std::string::npos);

    // An empty settings name is refused with a box.
    Child<QLineEdit>("settingsName")->clear();
    Child<QPushButton>("extractSettings")->click();
    EXPECT_EQ(prompts.messages.back().text, "Bad file name.");
    Child<QLineEdit>("settingsName")->setText(QString::fromStdString(dir.File("s.txt")));
    Child<QPushButton>("extractSettings")->click();
    // The settings are written within the click, so there is nothing to wait for.
    EXPECT_EQ(ReadText(dir.File("s.txt")).rfind("KST_1004\t//View info\r\n", 0), 0u);
}

} // namespace
} // namespace kst
