/*
 * Creates the property grid as the pane's child, applying the frame's theme before FillGrid runs,
 * and passes later theme and focus hints on to it.
 */
#include "foundation/ui/CMorvGridPane.h"

namespace kst {

QWidget* CMorvGridPane::CreateChild(QWidget* parent) {
    auto* grid = new PropertyGrid(parent);
    grid_ = grid;
    if (CMorvMainFrame* frame = CMorvMainFrame::Instance()) grid->SetTheme(GridThemeFor(frame->GetToolkitTheme()));
    FillGrid(*grid);
    return grid;
}

void CMorvGridPane::OnUpdate(CMorvPane*, int hint, intptr_t) {
    // Hints can arrive before the grid exists.
    if (!grid_) return;
    if (hint == kHintThemeChanged) {
        if (CMorvMainFrame* frame = CMorvMainFrame::Instance()) grid_->SetTheme(GridThemeFor(frame->GetToolkitTheme()));
    } else if (hint == kHintShownAgain) {
        grid_->setFocus();
    }
}

} // namespace kst
