// The tracking wizard through the main window's command, with real mouse clicks on its page.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>

#include "foundation/MorvLog.h"
#include "recording/SourceControl.h"
#include "shell/Dvr.h"
#include "views/CWizardView.h"
#include "VideoViewFixture.h"

namespace kst {
namespace {

using V = CWizardView;

// Compared as a whole with the prompt text, so a reworded question must be changed here too.
const char* const kQuestion = "This will change current layout to the default wizard layout. Continue?";

// Tests take a log mark before an action and count codes after it, and they compare whole sets of
// visible control ids, so a control that appears unexpectedly fails as surely as a missing one.
class WizardTest : public VideoViewFixture {
protected:
    int64_t Mark() const { return MorvLog::Instance().GetLastIndex(); }
    // Counts entries with this code logged after the mark. With mark 7 and last index 9 it looks
    // at entries 8 and 9; when nothing was logged since the mark the loop does not run and the
    // result is 0.
    int Count(int64_t mark, const std::string& code) const
    {
        int n = 0;
        for (int64_t i = mark + 1; i <= MorvLog::Instance().GetLastIndex(); ++i) {
            n += MorvLog::Instance().GetCode(i) == code ? 1 : 0;
        }
        return n;
    }
    // The wizard command answered Yes; the view once its pane shows it.
    CWizardView* OpenWizard()
    {
        // The answer has to be queued before the command, because the question is asked while the
        // command runs.
        prompts.answers.push_back(PromptAnswer::Yes);
        frame->ExecuteCommand(cmd::kWizard);
        CWizardView* view = nullptr;
        // A view can exist before its pane has been shown and sized. Clicks and geometry checks
        // depend on real sizes, so the wait also asks for visibility and a width above 50. Callers
        // assert that the result is not null.
        RunUntil([&] {
            view = CWizardView::Current();
            return view != nullptr && view->isVisible() && view->width() > 50;
        });
        return view;
    }
    // Ids of the controls the user can see now. isVisible() is also false when a parent is hidden,
    // so a hidden view gives an empty set. An id without a control is left out just like a hidden
    // one.
    static std::set<int> Shown(const CWizardView& v)
    {
        std::set<int> shown;
        for (const int id : {V::kContour, V::kLed, V::kMarkers, V::kStart, V::kBack, V::kNext, V::kTitle,
                             V::kOptionTitle, V::kDescription, V::kStepBox, V::kResetNote, V::kDone}) {
            if (v.Control(id) != nullptr && v.Control(id)->isVisible()) {
                shown.insert(id);
            }
        }
        return shown;
    }
};

TEST_F(WizardTest, TheCommandAsksThenReplacesTheLayoutWithTheWizardAndFinishesItTheSecondTime)
{
    const int panesBefore = frame->PaneCount();
    // With a single pane at the start, the later count of 1 would not prove that the layout was
    // replaced.
    ASSERT_GT(panesBefore, 1);
    // No: the layout stays, nothing is logged.
    int64_t mark = Mark();
    prompts.answers.push_back(PromptAnswer::No);
    frame->ExecuteCommand(cmd::kWizard);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, kQuestion);
    EXPECT_EQ(prompts.messages[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(frame->PaneCount(), panesBefore);
    EXPECT_EQ(frame->FindPane(cmd::kWizard), nullptr);
    EXPECT_EQ(Count(mark, "C163"), 0);
    EXPECT_FALSE(frame->IsWizardOpen());

    // Yes: the wizard alone.
    mark = Mark();
    CWizardView* view = OpenWizard();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(frame->PaneCount(), 1);
    CMorvPane* pane = frame->FindPane(cmd::kWizard);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->GetTitle(), QStringLiteral("Wizard"));
    EXPECT_EQ(pane->GetDefaultSize(), QSize(350, 200));
    EXPECT_EQ(Count(mark, "C163"), 1);
    // Reads the newest entry, so this also fails if something else is logged after the wizard's
    // own line.
    EXPECT_EQ(MorvLog::Instance().GetMessage(MorvLog::Instance().GetLastIndex()), "Wizard opened");
    EXPECT_TRUE(frame->IsWizardOpen());
    // The core's control reports the same state as the frame; both must change together on opening
    // and on finishing.
    EXPECT_TRUE(frame->Core().DvrControl().IsWizardOpen());

    // The first page.
    EXPECT_EQ(Shown(*view), (std::set<int>{V::kContour, V::kLed, V::kMarkers, V::kDescription, V::kResetNote, V::kStart}));
    auto* contour = qobject_cast<QRadioButton*>(view->Control(V::kContour));
    ASSERT_NE(contour, nullptr);
    EXPECT_TRUE(contour->isChecked());
    EXPECT_TRUE(contour->font().bold());
    EXPECT_FALSE(view->Control(V::kLed)->font().bold());
    // The title is not among the visible controls of this page; Control() hands out hidden
    // controls too.
    EXPECT_TRUE(view->Control(V::kTitle)->font().bold());
    EXPECT_EQ(contour->text(), QStringLiteral("Object Contour Tracking"));
    EXPECT_EQ(qobject_cast<QRadioButton*>(view->Control(V::kMarkers))->text(), QStringLiteral("Reflective Colors Tracking"));
    EXPECT_EQ(view->Description()->toPlainText(),
              QStringLiteral("Select this mode if the center of gravity of the animal's body is to be tracked (no "
                             "LED or color markers)."));
    EXPECT_TRUE(view->Description()->isReadOnly());
    EXPECT_EQ(qobject_cast<QLabel*>(view->Control(V::kResetNote))->text(),
              QStringLiteral("Clicking Start button will reset all of the parameters to their default."));
    SaveScreenshot(*pane->DockingPane(), QStringLiteral("wizard_first_page.png"));

    // The same command again finishes it.
    mark = Mark();
    frame->ExecuteCommand(cmd::kWizard);
    // The list is not cleared in this test: one message from the No run and one from the Yes run,
    // so a total still at 2 means no third question.
    EXPECT_EQ(prompts.messages.size(), 2u) << "finishing asks nothing";
    // Checked without waiting, so the pane and the view must be gone by the time the command
    // returns.
    EXPECT_EQ(frame->FindPane(cmd::kWizard), nullptr);
    EXPECT_EQ(CWizardView::Current(), nullptr);
    EXPECT_EQ(Count(mark, "C164"), 1);
    EXPECT_EQ(MorvLog::Instance().GetMessage(MorvLog::Instance().GetLastIndex()), "Wizard finished");
    EXPECT_FALSE(frame->IsWizardOpen());
    EXPECT_FALSE(frame->Core().DvrControl().IsWizardOpen());
}

TEST_F(WizardTest, ChoosingAModeReplacesTheDescriptionAndStartShowsTheStepPageWhereBackAndNextDoNothing)
{
    CWizardView* view = OpenWizard();
    ASSERT_NE(view, nullptr);
    struct Case {
        int radio;
        const char* text;
    };
    // Contour is already checked when the page opens, so clicking it after the other two makes it
    // a real change. Being last, it is also the chosen mode when Start is clicked, which the
    // expected title "Object Contour Wizard" relies on.
    const Case cases[] = {
        {V::kLed, "Select this mode if LEDs are to be tracked, and they are the brightest objects in the image "
                  "(e.g., tracking of LEDs in darkness)."},
        {V::kMarkers, "Select this mode if color markers or LEDs are to be tracked when the arena is illuminated."},
        {V::kContour, "Select this mode if the center of gravity and outline of the single animal's body is to be "
                      "tracked (no LED or color markers)."},
    };
    const std::set<int> firstPage = Shown(*view);
    for (const Case& c : cases) {
        QWidget* radio = view->Control(c.radio);
        // A radio button reacts only over its indicator and label. The click therefore lands 8
        // pixels from the left edge, since the centre of a wide control may lie past the text.
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
        EXPECT_TRUE(qobject_cast<QRadioButton*>(radio)->isChecked()) << c.radio;
        EXPECT_EQ(view->Description()->toPlainText(), QString::fromUtf8(c.text)) << c.radio;
        EXPECT_EQ(Shown(*view), firstPage) << "choosing a mode changes nothing else";
    }
    const int modeBefore = frame->Core().Conditions().trackingMode;

    QWidget* start = view->Control(V::kStart);
    QTest::mouseClick(start, Qt::LeftButton, {}, start->rect().center());
    const std::set<int> stepPage{V::kBack, V::kNext, V::kStepBox, V::kTitle, V::kOptionTitle};
    EXPECT_EQ(Shown(*view), stepPage);
    EXPECT_EQ(qobject_cast<QLabel*>(view->Control(V::kTitle))->text(), QStringLiteral("Object Contour Wizard"));
    EXPECT_EQ(qobject_cast<QLabel*>(view->Control(V::kOptionTitle))->text(), QStringLiteral("Option Title"));
    auto* box = qobject_cast<QTextEdit*>(view->Control(V::kStepBox));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->toPlainText().isEmpty());
    // Back is tried both before and after Next, so a move made by either button would show in the
    // visible set or in the box text.
    for (const int id : {V::kBack, V::kNext, V::kBack}) {
        QWidget* b = view->Control(id);
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        EXPECT_EQ(Shown(*view), stepPage) << id;
        EXPECT_TRUE(box->toPlainText().isEmpty()) << id;
    }
    // Each of the three modes has an empty step list, and its position is still 0 after the
    // clicks.
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(view->Steps(k).steps.empty());
        EXPECT_EQ(view->Steps(k).step, 0);
    }
    EXPECT_EQ(frame->Core().Conditions().trackingMode, modeBefore) << "Start only switches the page";
    EXPECT_TRUE(frame->IsWizardOpen());
    // The coloured box is light yellow over its whole face.
    QApplication::processEvents();
    const QImage face = box->grab().toImage();
    // Samples the centre and a point 4 pixels in from the left and bottom edges, so a colour that
    // covers only the middle fails.
    EXPECT_EQ(face.pixelColor(face.width() / 2, face.height() / 2), QColor(255, 255, 182));
    EXPECT_EQ(face.pixelColor(4, face.height() - 4), QColor(255, 255, 182));
    SaveScreenshot(*frame->FindPane(cmd::kWizard)->DockingPane(), QStringLiteral("wizard_step_page.png"));
}

// Expected positions are computed from the controls' actual sizes, which vary with font and style,
// so only the margins and formulas are fixed here.
TEST_F(WizardTest, TheControlsAreLaidOutForThePaneAndALowPaneKeepsBoxesOfTwentyPixels)
{
    CWizardView* view = OpenWizard();
    ASSERT_NE(view, nullptr);
    QDockWidget* dock = frame->FindPane(cmd::kWizard)->DockingPane();
    // A floating dock is free of the main window's layout, so the view can take the exact sizes
    // set below.
    dock->setFloating(true);
    const int h = view->Control(V::kContour)->height(), w = view->Control(V::kContour)->width();
    const int hb = view->Control(V::kBack)->height(), wb = view->Control(V::kBack)->width();
    const int hs = view->Control(V::kResetNote)->height();
    const int ht = view->Control(V::kTitle)->height();
    // cx x cy: a roomy pane, and one too low for its controls.
    const QSize sizes[] = {QSize(350, 400), QSize(300, 60)};
    for (const QSize s : sizes) {
        // Equal minimum and maximum pin the size. The dock follows through the event loop, hence
        // the wait before any geometry is read.
        view->setMinimumSize(s);
        view->setMaximumSize(s);
        ASSERT_TRUE(RunUntil([&] { return view->size() == s; })) << s.width() << "x" << s.height();
        const int cx = s.width(), cy = s.height();
        // Height left for the description. With h 21, hs 15 and hb 25, a pane 400 high gives 400 -
        // 123 - 15 - 25 = 237; one 60 high gives -103, so the floor of 20 applies.
        const int c = std::max(20, cy - 3 * (h + 20) - hs - hb);
        // The same for the step box: with ht 20 and hb 25, 400 - 95 = 305, while 60 - 95 = -35
        // becomes 20.
        const int d = std::max(20, cy - (2 * ht + hb + 30));
        EXPECT_EQ(view->Control(V::kDescription)->geometry(), QRect(10, 3 * h + 40, cx - 20, c)) << cy;
        EXPECT_EQ(view->Control(V::kContour)->pos(), QPoint((cx - w) / 2, 10)) << cy;
        EXPECT_EQ(view->Control(V::kMarkers)->pos(), QPoint((cx - w) / 2, 2 * h + 30)) << cy;
        // The top is cut to a whole pixel, not rounded: with h 21, c 237 and hs 15 the sum is
        // 369.4 and the button starts at 369.
        EXPECT_EQ(view->Control(V::kStart)->geometry(),
                  QRect(cx - wb - 10, static_cast<int>(3.4 * h + 46 + c + hs), wb, hb)) << cy;
        // Start has not been clicked, so these step page controls are still hidden; the layout
        // must place both pages' controls regardless.
        EXPECT_EQ(view->Control(V::kStepBox)->geometry(), QRect(10, 2 * ht + 15, cx - 20, d)) << cy;
        EXPECT_EQ(view->Control(V::kNext)->geometry(), QRect(cx - wb - 10, 2 * ht + 25 + d, wb, hb)) << cy;
    }
    // The low pane was the last size applied, so both boxes are now at their floor.
    EXPECT_EQ(view->Control(V::kDescription)->height(), 20);
    EXPECT_EQ(view->Control(V::kStepBox)->height(), 20);
}

TEST_F(WizardTest, WhileOpenRecordingIsRefusedAndSettingsCommandsAreDisabled)
{
    QAction* load = frame->CommandAction(cmd::kLoadSettings);
    ASSERT_NE(load, nullptr);
    frame->UpdateCommandUI();
    // Must be enabled first, or finding it disabled later would prove nothing about the wizard.
    ASSERT_TRUE(load->isEnabled());
    ASSERT_NE(OpenWizard(), nullptr);
    frame->UpdateCommandUI();
    EXPECT_FALSE(load->isEnabled());
    EXPECT_TRUE(frame->Core().Conditions().wizard);

    // Drops the wizard's own question, so the refusal is the only message and sits at index 0.
    prompts.messages.clear();
    frame->ExecuteCommand(cmd::kRecord);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "C915 Can not start recording until Wizard is exited.");
    EXPECT_FALSE(frame->Core().Control().IsAnySourceRecording());

    // The wizard's done message (its Done button) finishes it: pane closed, flag cleared, logged once.
    const int64_t mark = Mark();
    auto* done = qobject_cast<QAbstractButton*>(CWizardView::Current()->Control(V::kDone));
    ASSERT_NE(done, nullptr);
    EXPECT_FALSE(done->isVisible());
    // The button is hidden on this page, so it is triggered with click(), which works on a hidden
    // button as long as it is enabled.
    done->click();
    ASSERT_TRUE(RunUntil([&] { return frame->FindPane(cmd::kWizard) == nullptr; }));
    EXPECT_FALSE(frame->IsWizardOpen());
    EXPECT_EQ(Count(mark, "C164"), 1);
    frame->UpdateCommandUI();
    EXPECT_TRUE(load->isEnabled());
    prompts.messages.clear();
    frame->ExecuteCommand(cmd::kRecord);
    // Recording may raise other messages or none here; only the wizard's refusal must be absent.
    for (const auto& m : prompts.messages) {
        EXPECT_NE(m.text, "C915 Can not start recording until Wizard is exited.");
    }
}

// A layout saved while the wizard was open brings it back open: recording is refused until it is
// finished, and the command finishes it.
TEST_F(WizardTest, AWizardPaneRestoredFromASavedLayoutCountsAsOpen)
{
    ASSERT_NE(OpenWizard(), nullptr);
    frame->ExecuteCommand(cmd::kSaveAsLayout1);
    // Finishes the wizard after its layout was saved. The open state seen later can then come only
    // from applying that layout, not from the first opening.
    frame->ExecuteCommand(cmd::kWizard);
    ASSERT_TRUE(RunUntil([&] { return frame->FindPane(cmd::kWizard) == nullptr; }));
    ASSERT_FALSE(frame->IsWizardOpen());

    prompts.messages.clear();
    frame->ExecuteCommand(cmd::kApplyLayout1);
    ASSERT_TRUE(RunUntil([&] { return CWizardView::Current() != nullptr; }));
    // No wizard command has run since the layout was applied, so the restored pane alone must set
    // both flags.
    EXPECT_TRUE(frame->IsWizardOpen());
    EXPECT_TRUE(frame->Core().Conditions().wizard);
    prompts.messages.clear();
    frame->ExecuteCommand(cmd::kRecord);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "C915 Can not start recording until Wizard is exited.");

    const int64_t mark = Mark();
    // The command must take the restored wizard as open and finish it, logging C164 once, instead
    // of asking to open another.
    frame->ExecuteCommand(cmd::kWizard);
    EXPECT_TRUE(RunUntil([&] { return frame->FindPane(cmd::kWizard) == nullptr; }));
    EXPECT_FALSE(frame->IsWizardOpen());
    EXPECT_EQ(Count(mark, "C164"), 1);
}

} // namespace
} // namespace kst
