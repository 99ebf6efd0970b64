/*
 * Draws a row of hex column labels over a scrolling text area and keeps each label over its byte's
 * column. follow() stores the area and two position callbacks. An event filter on the area and its
 * viewport, plus the horizontal scroll bar's signals, trigger repaints. paintEvent asks labelX
 * where each label goes, mapping the viewport's left edge into the ruler's own coordinates. Before
 * follow(), labels are spaced by the ruler's own digit width, matching the text sizeHint measures.
 */
#include "monitor/column_ruler.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>

namespace tarn {

namespace {

// Repaints the ruler whenever the area it follows moves, resizes or scrolls.
class TAreaWatch : public QObject {
public:
    TAreaWatch(QWidget *ruler, QObject *parent) : QObject(parent), FRuler(ruler) {}
    // Returns false so the area still handles every event itself; the filter only schedules a
    // ruler repaint.
    bool eventFilter(QObject *, QEvent *e) override {
        switch (e->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::FontChange:
        case QEvent::Show:
            FRuler->update();
            break;
        default: break;
        }
        return false;
    }

private:
    QWidget *FRuler;
};

} // namespace

TColumnRuler::TColumnRuler(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ColumnRuler"));
    QFont font;
    font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(12);
    font.setBold(true);
    setFont(font);
    // Ignored width lets the layout decide instead of the long sizeHint text; Fixed height keeps
    // sizeHint's height.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

const QStringList &TColumnRuler::labels() {
    // Built once, on first call: 16 labels "0".."F", then five runs of the 15 labels "1".."F"
    // (mid(1) drops "0"), 16 + 75 = 91.
    static const QStringList all = [] {
        const QString digits = QStringLiteral("0123456789ABCDEF");
        QStringList out;
        for (QChar c : digits)
            out << QString(c);
        for (int run = 0; run < 5; ++run)
            for (QChar c : digits.mid(1))
                out << QString(c);
        return out;
    }();
    return all;
}

// One-character label plus two blanks puts labels three characters apart, the same spacing labelX
// uses without an area; 91 labels give 91 + 90*2 = 271 characters.
QString TColumnRuler::rulerText() { return labels().join(QStringLiteral("  ")); }

void TColumnRuler::follow(QAbstractScrollArea *area, std::function<qreal()> columnZeroX,
                          std::function<qreal()> cellWidth) {
    FArea = area;
    FColumnZeroX = std::move(columnZeroX);
    FCellWidth = std::move(cellWidth);
    auto *watch = new TAreaWatch(this, this);
    area->installEventFilter(watch);
    area->viewport()->installEventFilter(watch);
    connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    connect(area->horizontalScrollBar(), &QScrollBar::rangeChanged, this, qOverload<>(&QWidget::update));
    update();
}

qreal TColumnRuler::labelX(int index) const {
    // Unfollowed: label i sits 3*i digit widths from the left, e.g. index 2 at six widths.
    if (!FArea)
        return 3.0 * index * QFontMetricsF(font()).horizontalAdvance(u'0');
    // Both positions are taken in window coordinates, so their difference is the viewport's left
    // edge in ruler pixels whatever lies between them; e.g. viewport at 120 and ruler at 100 give
    // 20.
    const qreal viewportLeft = FArea->viewport()->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
    // A byte takes three cells: two digits and the blank after them.
    return viewportLeft + FColumnZeroX() + 3.0 * index * FCellWidth();
}

QSize TColumnRuler::sizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(rulerText()), fm.height() + 2};
}

void TColumnRuler::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(QColor(128, 128, 128));
    // Only over the text area: the strip to its left is the caption's.
    if (FArea) {
        const int left = FArea->viewport()->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
        painter.setClipRect(QRect(left, 0, FArea->viewport()->width(), height()));
    }
    // One pixel below the ascent, inside the fm.height() + 2 that sizeHint asks for.
    const int baseline = QFontMetrics(font()).ascent() + 1;
    const QStringList &all = labels();
    for (int i = 0; i < all.size(); ++i) {
        const qreal x = labelX(i);
        // x grows with the index, so the first label past the right edge ends the loop.
        if (x > width())
            break;
        painter.drawText(QPointF(x, baseline), all[i]);
    }
}

} // namespace tarn
