/*
 * Paints the small toolbar pictures of the layout commands. LayoutCommandIcon first checks the
 * command, then draws the common window and lays a number or a mark over it. The painting helpers
 * share nothing but the painter, so later drawing covers earlier drawing.
 */
#include "foundation/ui/LayoutCommandIcons.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

#include "foundation/ui/CMorvMainFrame.h"

namespace kst {

namespace {

constexpr int kWidth = 16;
constexpr int kHeight = 15;

// A window of three panes: the picture of a layout.
void DrawPanes(QPainter& p)
{
    p.setPen(QColor(54, 95, 145));
    p.fillRect(QRect(1, 1, 13, 12), QColor(236, 242, 250));
    // An outline one pixel wide reaches x 14 and y 13, which leaves a free pixel on each side of
    // the 16 × 15 image.
    p.drawRect(QRect(1, 1, 13, 12));
    p.fillRect(QRect(2, 2, 12, 2), QColor(54, 95, 145));
    // Starts at y 4, just below the title bar filled in rows 2 and 3.
    p.drawLine(6, 4, 6, 12);
    p.drawLine(6, 8, 13, 8);
}

void DrawNumber(QPainter& p, int n)
{
    QFont f = p.font();
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(180, 40, 40));
    p.drawText(QRect(7, 5, 9, 10), Qt::AlignCenter, QString::number(n));
}

// A small disk in the lower right corner: the layout is written.
void DrawSaveMark(QPainter& p)
{
    p.fillRect(QRect(9, 8, 7, 7), QColor(60, 60, 60));
    p.fillRect(QRect(10, 9, 5, 2), QColor(230, 230, 230));
}

// An arrow into the window: the layout is read.
void DrawLoadMark(QPainter& p)
{
    p.setPen(QPen(QColor(30, 140, 60), 2));
    p.drawLine(15, 10, 10, 10);
    p.drawLine(12, 8, 10, 10);
    p.drawLine(12, 12, 10, 10);
}

} // namespace

QIcon LayoutCommandIcon(int id)
{
    // Unknown commands leave before anything is painted. A new command has to be listed here, and
    // in the second switch if it carries a mark.
    switch (id) {
    case CMorvMainFrame::kCmdResetLayout:
    case CMorvMainFrame::kCmdApplyLayout1:
    case CMorvMainFrame::kCmdApplyLayout2:
    case CMorvMainFrame::kCmdSaveAsLayout1:
    case CMorvMainFrame::kCmdSaveAsLayout2:
    case CMorvMainFrame::kCmdSaveLayoutToFile:
    case CMorvMainFrame::kCmdLoadLayoutFromFile: break;
    default: return QIcon();
    }
    QPixmap image(kWidth, kHeight);
    image.fill(Qt::transparent);
    QPainter p(&image);
    DrawPanes(p);
    switch (id) {
    case CMorvMainFrame::kCmdApplyLayout1: DrawNumber(p, 1); break;
    case CMorvMainFrame::kCmdApplyLayout2: DrawNumber(p, 2); break;
    case CMorvMainFrame::kCmdSaveAsLayout1: DrawNumber(p, 1); DrawSaveMark(p); break;
    case CMorvMainFrame::kCmdSaveAsLayout2: DrawNumber(p, 2); DrawSaveMark(p); break;
    case CMorvMainFrame::kCmdSaveLayoutToFile: DrawSaveMark(p); break;
    case CMorvMainFrame::kCmdLoadLayoutFromFile: DrawLoadMark(p); break;
    default: break; // reset: the bare window
    }
    // The painter must let go of the pixmap before the icon copies it.
    p.end();
    return QIcon(image);
}

} // namespace kst
