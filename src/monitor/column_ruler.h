#pragma once
// The column ruler above the composer and the monitor: the fixed labels "0".."F", then
// five runs of "1".."F", one for every byte of a hex line. Each label is drawn over the
// first digit of its byte in the text area below, wherever that area's font, margins and
// horizontal scroll put it, so the labels never drift away from the columns.
#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;

namespace tarn {

class TColumnRuler : public QWidget {
    Q_OBJECT
public:
    explicit TColumnRuler(QWidget *parent = nullptr);

    // The 91 labels in order, and the fixed text they make with two blanks between each.
    static const QStringList &labels();
    static QString rulerText();

    // Follows `area`: `columnZeroX` gives where column 0 starts in its viewport (scroll
    // included) and `cellWidth` the width of one character.
    void follow(QAbstractScrollArea *area, std::function<qreal()> columnZeroX, std::function<qreal()> cellWidth);
    // Where label `index` starts, in this widget's pixels.
    qreal labelX(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QAbstractScrollArea *FArea = nullptr;
    std::function<qreal()> FColumnZeroX;
    std::function<qreal()> FCellWidth;
};

} // namespace tarn
