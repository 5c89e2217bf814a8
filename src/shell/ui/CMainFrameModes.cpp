// The File toolbar's mode boxes: "Video Source" (32992), "File Data or Retrack" (33014) and
// "Existing or New Data" (33353).
// A choice goes to the core; the boxes follow the core's modes on every command update.
#include <QAction>
#include <QComboBox>
#include <QSignalBlocker>
#include <QToolBar>

#include "experiments/ExperimentList.h"
#include "shell/CommandStates.h"
#include "shell/FrameCommands.h"
#include "shell/FrameFormats.h"
#include "shell/MainFrameCore.h"
#include "shell/ui/CMainFrame.h"

namespace kst {

QComboBox* CMainFrame::ModeBox(int id) const
{
    const auto it = modeBoxes_.find(id);
    return it == modeBoxes_.end() ? nullptr : it->second;
}

void CMainFrame::AddModeBoxes(QToolBar* bar)
{
    if (bar == nullptr) {
        return;
    }
    auto add = [&](int id, const QStringList& entries, const QString& tip, bool first = false) {
        auto* box = new QComboBox(bar);
        box->setObjectName(QStringLiteral("Box%1").arg(id));
        box->setAccessibleName(QString::fromLatin1(id == cmd::kVideoSourceBox      ? "Video Source"
                                                   : id == cmd::kFileDataOrRetrack ? "File Data or Retrack"
                                                                                   : "Existing or New Data"));
        box->addItems(entries);
        box->setToolTip(tip);
        QAction* action = first && !bar->actions().isEmpty() ? bar->insertWidget(bar->actions().first(), box)
                                                              : bar->addWidget(box);
        action->setObjectName(QStringLiteral("Command%1").arg(id));
        modeBoxes_[id] = box;
        modeBoxActions_[id] = action;
        return box;
    };
    // One entry per configuration the machine allows, in the order found.
    QStringList configurations;
    for (const int config : core_->AvailableVideoConfigurations()) {
        configurations << QString::fromStdString(VideoConfigName(config));
    }
    QComboBox* source = add(cmd::kVideoSourceBox, configurations, QStringLiteral("Video Source"), true);
    connect(source, &QComboBox::activated, this, [this](int index) {
        core_->OnVideoSourceSelected(index);
        UpdateCommandUI();
    });
    QComboBox* data = add(cmd::kFileDataOrRetrack, {QStringLiteral("Data from AVI"), QStringLiteral("Retrack AVI")},
                          QStringLiteral("Get data from AVI file or retrack"));
    connect(data, &QComboBox::activated, this, [this](int index) {
        core_->OnFileDataOrRetrack(index);
        UpdateCommandUI();
    });
    QComboBox* sessions =
        add(cmd::kExistingOrNewData,
            {QStringLiteral("View Sessions As Recorded"), QStringLiteral("Analyze Session Data"),
             QStringLiteral("Add New Sessions")},
            QStringLiteral("Get tracking data from existing sessions or create new data"));
    connect(sessions, &QComboBox::activated, this, [this](int index) {
        core_->OnDataModeSelected(index);
        UpdateCommandUI();
    });
}

void CMainFrame::SyncModeBoxes(const FrameConditions& c)
{
    // The Video Source box follows its command rule, which hides it: the configuration is the one
    // the machine starts in. The two data-mode boxes stay, the window's only way to those modes.
    if (const auto it = modeBoxActions_.find(cmd::kVideoSourceBox); it != modeBoxActions_.end()) {
        it->second->setVisible(FrameCommandRules().Evaluate(cmd::kVideoSourceBox, c).visible);
    }
    if (QComboBox* source = ModeBox(cmd::kVideoSourceBox)) {
        const QSignalBlocker quiet(source);
        source->setCurrentIndex(core_->SelectedVideoConfiguration());
    }
    if (QComboBox* data = ModeBox(cmd::kFileDataOrRetrack)) {
        const QSignalBlocker quiet(data);
        data->setCurrentIndex(core_->FileDataMode());
    }
    if (QComboBox* sessions = ModeBox(cmd::kExistingOrNewData)) {
        const QSignalBlocker quiet(sessions);
        sessions->setCurrentIndex(ExperimentDb().GetMode());
    }
}

} // namespace kst
