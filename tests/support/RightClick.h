#pragma once
// A right click as Qt on X11 delivers it: the press, then the context-menu request, then the release.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace kst::test {

// The release goes where the window system sends it: to a popup that opened in between (a popup
// holds the mouse), else back to the widget that was pressed.
inline void RightClick(QWidget* w, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QPointer<QWidget> pressed(w);
    const QPointF global(w->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::RightButton, Qt::RightButton, modifiers);
    QApplication::sendEvent(w, &press);
    if (pressed != nullptr) {
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, global.toPoint(), modifiers);
        QApplication::sendEvent(pressed, &request);
    }
    QWidget* target = QApplication::activePopupWidget() != nullptr ? QApplication::activePopupWidget() : pressed.data();
    if (target == nullptr) {
        return;
    }
    QMouseEvent release(QEvent::MouseButtonRelease, target->mapFromGlobal(global), global, Qt::RightButton,
                        Qt::NoButton, modifiers);
    QApplication::sendEvent(target, &release);
}

} // namespace kst::test
