#pragma once
// A signal lamp: a small coloured disc, bright while its port state holds, dim otherwise.
#include <QColor>
#include <QWidget>

namespace tarn {

class TComLed : public QWidget {
    Q_OBJECT
public:
    TComLed(QColor colour, QWidget *parent = nullptr);
    bool lit() const { return FLit; }
    QSize sizeHint() const override { return {25, 25}; }

public slots:
    // Repaints at once: a write blocks the UI thread, and the lamp must show it meanwhile.
    void setLit(bool on);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor FColour;
    bool FLit = false;
};

} // namespace tarn
