/*
 * Creates the 3D view for its pane and publishes it through one shared QPointer, which turns null
 * by itself when the widget is deleted.
 */
#include "threed/ui/CGLPane.h"

#include <QPointer>

#include "threed/ui/CGLView.h"

namespace kst {

namespace {
QPointer<CGLView>& ViewPointer() {
    static QPointer<CGLView> view;
    return view;
}
} // namespace

CGLView* OpenGLView() { return ViewPointer().data(); }

CGLPane::CGLPane(CMetr3D* metr) : CMorvPane(kPaneId), metr_(metr) {}

CGLPane::~CGLPane() {
    // Cleared only if it still names this pane's child; another pane's view stays published.
    if (QWidget* v = Child(); v != nullptr && ViewPointer().data() == v) ViewPointer() = nullptr;
}

QWidget* CGLPane::CreateChild(QWidget* parent) {
    auto* view = new CGLView(metr_, parent);
    view->setObjectName(QStringLiteral("GLView"));
    return view;
}

void CGLPane::SetView(QWidget* child) {
    CMorvPane::SetView(child);
    ViewPointer() = dynamic_cast<CGLView*>(child);
}

} // namespace kst
