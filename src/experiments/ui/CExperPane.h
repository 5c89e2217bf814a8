#pragma once
#include <QPointer>

#include <memory>

#include "experiments/ui/CExperView.h"
#include "foundation/ui/CMorvPane.h"

class QAction;
class QTimer;

namespace kst {

class MainFrameCore;

// The "Experiments" pane: its toolbar of experiment commands over the experiments view. The
// buttons follow the view's command states; a hidden command's button is not shown.
class CExperPane final : public CMorvPane {
public:
    static constexpr int kTypeId = 1010;
    static constexpr uint32_t kToolbarResource = 365;

    explicit CExperPane(MainFrameCore* core);
    ~CExperPane() override;
    QString GetTitle() const override { return QStringLiteral("Experiments"); }
    QSize GetDefaultSize() const override { return QSize(400, 300); }
    QWidget* CreateChild(QWidget* parent) override;
    void FillToolbar(QToolBar* toolbar) override;
    CExperView* View() const { return view_.data(); }
    // Applies the view's command states to the toolbar's buttons (also every 200 ms).
    void UpdateToolbar();

protected:
    bool OnChildCommand(int id) override;

private:
    MainFrameCore* core_;
    QPointer<CExperView> view_;
    // The context of the toolbar's connections and the parent of its timer: they go with the pane,
    // which the frame may delete before the toolbar.
    std::unique_ptr<QObject> context_;
};

// Registers the experiment windows with the main frame of core: the Experiments and Sessions panes
// and, until
// the main frame opens experiments itself, the selection that 0x416 asks for.
void RegisterExperimentWindows(MainFrameCore& core);

} // namespace kst
