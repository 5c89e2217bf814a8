#pragma once
#include "foundation/ui/CMorvPane.h"

namespace kst {

class CGLView;
class CMetr3D;

// The dockable pane "3D View" (id 33244) that hosts the 3D view.
class CGLPane final : public CMorvPane {
public:
    static constexpr int kPaneId = 33244;

    explicit CGLPane(CMetr3D* metr);
    ~CGLPane() override;
    QString GetTitle() const override { return QStringLiteral("3D View"); }
    QSize GetDefaultSize() const override { return QSize(500, 420); }
    QWidget* CreateChild(QWidget* parent) override;
    // Also makes the view the process-wide 3D view.
    void SetView(QWidget* child) override;

private:
    CMetr3D* metr_;
};

// The process-wide 3D view while its pane exists; null otherwise (the view counts as open then).
CGLView* OpenGLView();

} // namespace kst
