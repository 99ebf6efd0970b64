/*
 * Paints the lamp as an antialiased disc with a radial highlight toward its upper left, its own
 * colour when lit and a much darker shade when not.
 */
#include "serial/com_led.h"

#include <QPainter>
#include <QRadialGradient>

namespace tarn {

TComLed::TComLed(QColor colour, QWidget *parent) : QWidget(parent), FColour(colour) {
    setFixedSize(25, 25);
}

void TComLed::setLit(bool on) {
    if (FLit == on)
        return;
    FLit = on;
    // repaint paints before returning, unlike update, which would wait for the blocked event loop.
    repaint();
}

void TComLed::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    const QColor base = FLit ? FColour : FColour.darker(400);
    QRadialGradient g(r.center() - QPointF(r.width() / 5, r.height() / 5), r.width() / 1.4);
    g.setColorAt(0, FLit ? base.lighter(160) : base.lighter(130));
    g.setColorAt(1, base);
    p.setBrush(g);
    p.setPen(QPen(QColor(30, 30, 30), 1.2));
    p.drawEllipse(r);
}

} // namespace tarn
