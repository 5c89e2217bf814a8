#pragma once
#include <QPointer>

#include "foundation/ui/CMorvMainFrame.h"
#include "foundation/ui/PropertyGrid.h"

namespace kst {

// Base of the property panes: the child is a property grid that follows the frame's theme (the
// Icy Gray theme selects grid theme 6, the others 2) and takes the focus when shown again.
class CMorvGridPane : public CMorvPane {
public:
    using CMorvPane::CMorvPane;
    QWidget* CreateChild(QWidget* parent) override;
    void OnUpdate(CMorvPane* sender, int hint, intptr_t object) override;
    PropertyGrid* Grid() const { return grid_.data(); }
    static int GridThemeFor(int frameTheme) { return frameTheme == 4 ? 6 : 2; }

protected:
    // Fills the new grid.
    virtual void FillGrid(PropertyGrid&) {}

private:
    QPointer<PropertyGrid> grid_;
};

} // namespace kst
