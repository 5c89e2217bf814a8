#pragma once
#include <QPointer>

#include "experiments/ui/CTrialsView.h"
#include "foundation/ui/CMorvPane.h"

namespace kst {

class MainFrameCore;
struct FrameConditions;

// The "Sessions" pane over the sessions view; its toolbar offers the trajectory of one session.
class CTrialsPane final : public CMorvPane {
public:
    static constexpr int kTypeId = 1011;
    static constexpr uint32_t kToolbarResource = 370;

    explicit CTrialsPane(MainFrameCore* core);
    QString GetTitle() const override { return QStringLiteral("Sessions"); }
    QSize GetDefaultSize() const override { return QSize(500, 300); }
    QWidget* CreateChild(QWidget* parent) override;
    void FillToolbar(QToolBar* toolbar) override;
    CTrialsView* View() const { return view_.data(); }
    // The trajectory button's enabled state by the frame's conditions and the experiment list.
    void UpdateToolbar(const FrameConditions& c);

protected:
    bool OnChildCommand(int id) override;

private:
    MainFrameCore* core_;
    QPointer<CTrialsView> view_;
};

} // namespace kst
