#include "app/window_art.h"

#include <QPainter>

namespace tarn {

// The framed picture of the left panel: a drawn port plug, nothing loaded from disk.
QPixmap Left_Picture() {
    QPixmap pix(146, 146);
    pix.fill(QColor(40, 40, 44));
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(178, 34, 52), 4));
    p.setBrush(QColor(70, 70, 76));
    p.drawRoundedRect(QRectF(23, 48, 100, 50), 14, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(232, 196, 106));
    for (int i = 0; i < 5; ++i)
        p.drawEllipse(QPointF(41 + i * 16, 64), 4, 4);
    for (int i = 0; i < 4; ++i)
        p.drawEllipse(QPointF(49 + i * 16, 82), 4, 4);
    return pix;
}

// A circular arrow, drawn so it does not depend on an icon theme or a glyph in the font.
QIcon Refresh_Icon() {
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour(232, 196, 106);
    p.setPen(QPen(colour, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(6, 6, 20, 20), 90 * 16, 270 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({QPointF(14, 0), QPointF(22, 6), QPointF(14, 12)}));
    return QIcon(pix);
}

} // namespace tarn
