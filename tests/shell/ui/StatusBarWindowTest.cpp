// The main window's status bar as the first activation builds it: each pane's first text until the
// once-a-second refresh fills in the figures of the sources, the record and pause marks whole in
// their panes, and every pane's text readable by assistive technology.
#include "engine/SourceEngine.h" // before Qt: its "slots" keyword would rewrite the engine's headers
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QStatusBar>

#include <memory>
#include <string>

#include "shell/DemoMaterial.h"
#include "shell/MainFrameCore.h"
#include "shell/StatusPanes.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/FrameStatusBar.h"
#include "support/ScriptedUserPrompts.h"
#include "support/TempFolder.h"

namespace kst {
namespace {

QString AccessibleName(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a != nullptr ? a->text(QAccessible::Name) : QStringLiteral("<no accessible interface>");
}

// Whether a pane paints text whole: its painting elides what does not fit within its frame.
bool ShowsWhole(const KSTStatusTextPane& pane, const QString& text)
{
    return QFontMetrics(pane.font()).elidedText(text, Qt::ElideRight, pane.width() - 2) == text;
}

TEST(StatusBarWindowTest, PanesStartWithTheirFirstTextsAndTheSecondsRefreshFillsInTheSources)
{
    test::TempFolder config("kst-status-bar");
    test::ScriptedUserPrompts prompts;
    test::ScopedPrompts scoped(prompts);
    auto frame = std::make_unique<CMainFrame>(QString::fromStdString(config.Path().string() + "/"));
    frame->Create();
    frame->resize(1280, 860);
    frame->show();
    // As the program's start does: the first activation builds the bar; no second has passed yet.
    frame->OnFirstActivation();
    MainFrameCore& core = frame->Core();
    ASSERT_TRUE(core.IsActivated());
    FrameStatusBar& bar = frame->StatusPanes();
    ASSERT_TRUE(bar.Created());
    struct Row {
        int id;
        QString text;
        bool shown;
    };
    const Row rows[] = {
        {status_pane::kMaker, QStringLiteral(" Morvane Inc. "), true},
        {status_pane::kDvrStatus, QStringLiteral(" DVR Status "), false},
        {status_pane::kProgress, QStringLiteral(" Progress Bar "), false},
        {status_pane::kFdm, QStringLiteral("FDM: "), true},
        {status_pane::kMqu, QStringLiteral("MQU:      /      "), false},
        {status_pane::kDrops, QStringLiteral("Drops:               "), true},
        {status_pane::kRecordMark, QStringLiteral("   "), true},
        {status_pane::kPauseMark, QStringLiteral("   "), true},
        {status_pane::kFrameSize, QString(), true}, // " %dx%d", the first source's frame size
        {status_pane::kFps, QStringLiteral(" "), true},
    };
    auto checkFirstTexts = [&] {
        for (const Row& r : rows) {
            KSTStatusTextPane* pane = bar.Text(r.id);
            ASSERT_NE(pane, nullptr) << r.id;
            const SourceEngine* e = core.Engine(0);
            const QString text = r.id != status_pane::kFrameSize || e == nullptr
                                     ? r.text
                                     : QStringLiteral(" %1x%2 ").arg(e->GetFrameWidth()).arg(e->GetFrameHeight());
            EXPECT_EQ(pane->Text(), text) << r.id;
            EXPECT_EQ(!pane->isHidden(), r.shown) << r.id;
            EXPECT_EQ(AccessibleName(pane), text) << r.id;
        }
    };
    checkFirstTexts();
    EXPECT_EQ(bar.Picture(status_pane::kDvr)->Picture(), status_pane::kDvrIdle);
    EXPECT_EQ(AccessibleName(bar.Picture(status_pane::kDvr)), QStringLiteral("DVR idle"));

    // The marks and the maker's name are painted whole; the figures fit the panes measured for them.
    struct Fit {
        int id;
        QString text;
    };
    for (const Fit& f : {Fit{status_pane::kRecordMark, QStringLiteral(" R ")},
                         Fit{status_pane::kPauseMark, QStringLiteral(" P ")},
                         Fit{status_pane::kMaker, QStringLiteral(" Morvane Inc. ")},
                         Fit{status_pane::kFdm, QStringLiteral("FDM: 123.45")},
                         Fit{status_pane::kFps, QStringLiteral("FPS: 30.0")},
                         Fit{status_pane::kDrops, QStringLiteral("Drops: 12345")}}) {
        KSTStatusTextPane* pane = bar.Text(f.id);
        EXPECT_TRUE(ShowsWhole(*pane, f.text)) << f.id << " is " << pane->width() << " pixels wide for \""
                                               << f.text.toStdString() << "\"";
    }

    // A file opened before the first second changes the sources, not yet their figures (no event
    // has been handled since the activation, so the second's timer has not run).
    test::TempFolder media("kst-status-bar-media");
    const std::string video = media.File("demo.avi");
    std::string error;
    ASSERT_TRUE(WriteSyntheticAvi(SyntheticVideo(DemoScene()), 20, video, error)) << error;
    ASSERT_TRUE(core.OpenFileInSource(0, video, error)) << error;
    checkFirstTexts();
    // The second's refresh measures them.
    core.OnTimer(MainFrameCore::kTimerSecond);
    const StatusPanes now = core.StatusPanesNow();
    ASSERT_TRUE(now.refreshed);
    EXPECT_EQ(bar.Text(status_pane::kFdm)->Text(), QString::fromStdString(now.fdm));
    EXPECT_TRUE(bar.Text(status_pane::kFdm)->Text().startsWith(QStringLiteral("FDM: ")));
    EXPECT_NE(bar.Text(status_pane::kFdm)->Text(), QStringLiteral("FDM: "));
    EXPECT_TRUE(bar.Text(status_pane::kFps)->Text().startsWith(QStringLiteral("FPS: ")));
    EXPECT_EQ(bar.Text(status_pane::kDrops)->Text(), QStringLiteral("Drops: 0"));
    EXPECT_EQ(AccessibleName(bar.Text(status_pane::kDrops)), QStringLiteral("Drops: 0"));
    frame.reset();
    QApplication::processEvents();
}

} // namespace
} // namespace kst
