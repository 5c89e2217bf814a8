/*
 * Paints the scene toolbar's images at run time with Qt. Each call paints one transparent pixmap,
 * picking the strokes by command id, and wraps the result in an icon. The add commands share a
 * plus sign in the lower right corner, and the clip commands share a pair of discs whose filled
 * part shows the result.
 */
#include "zones/ui/SceneToolbarIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "zones/ui/ArenaZonesCommands.h"

namespace kst {

namespace {

constexpr int kSide = 24;

QPainterPath Disc(double cx, double cy, double r)
{
    QPainterPath p;
    p.addEllipse(QPointF(cx, cy), r, r);
    return p;
}

// Two overlapping discs, the part that the operation keeps filled.
void DrawClip(QPainter& p, int id)
{
    // Disc a spans x 2 to 16 and disc b 8 to 22, so they overlap from 8 to 16.
    const QPainterPath a = Disc(9, 12, 7);
    const QPainterPath b = Disc(15, 12, 7);
    QPainterPath kept;
    switch (id) {
    case scene_cmd::kUnion: kept = a.united(b); break;
    case scene_cmd::kIntersect: kept = a.intersected(b); break;
    case scene_cmd::kSubtract: kept = a.subtracted(b); break;
    // Exclusive or: the union without the part both discs share.
    default: kept = a.united(b).subtracted(a.intersected(b)); break;
    }
    p.fillPath(kept, QColor(70, 110, 200));
    p.drawPath(a);
    p.drawPath(b);
}

void DrawPlus(QPainter& p)
{
    p.drawLine(QPointF(18, 14), QPointF(18, 22));
    p.drawLine(QPointF(14, 18), QPointF(22, 18));
}

} // namespace

QIcon SceneToolbarIcon(int id)
{
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 30, 30), 1.6));
    switch (id) {
    case scene_cmd::kAddArena:
        p.drawRect(QRectF(3, 3, 13, 13));
        DrawPlus(p);
        break;
    case scene_cmd::kAddStaticZone:
        p.drawEllipse(QPointF(10, 10), 7, 7);
        DrawPlus(p);
        break;
    case scene_cmd::kAddDynamicZone:
        p.setPen(QPen(QColor(30, 30, 30), 1.6, Qt::DashLine));
        p.drawEllipse(QPointF(10, 10), 7, 7);
        // Back to the solid pen, or the plus would be dashed too.
        p.setPen(QPen(QColor(30, 30, 30), 1.6));
        DrawPlus(p);
        break;
    case scene_cmd::kDelete:
        p.setPen(QPen(QColor(190, 30, 30), 2.4));
        p.drawLine(QPointF(5, 5), QPointF(19, 19));
        p.drawLine(QPointF(19, 5), QPointF(5, 19));
        break;
    case scene_cmd::kCircle: p.drawEllipse(QPointF(12, 12), 8, 8); break;
    case scene_cmd::kEllipse: p.drawEllipse(QPointF(12, 12), 10, 6); break;
    case scene_cmd::kRectangle: p.drawRect(QRectF(3, 6, 18, 12)); break;
    case scene_cmd::kPolygon: {
        const QPointF corners[] = {{4, 9}, {11, 3}, {20, 7}, {18, 20}, {8, 17}};
        p.drawPolygon(corners, 5);
        break;
    }
    case scene_cmd::kUnion:
    case scene_cmd::kIntersect:
    case scene_cmd::kSubtract:
    case scene_cmd::kXor: DrawClip(p, id); break;
    // The painter was declared after the pixmap, so it is destroyed first on this early return as
    // well.
    default: return {};
    }
    p.end();
    return QIcon(pixmap);
}

} // namespace kst
