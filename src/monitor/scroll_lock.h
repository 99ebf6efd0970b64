#pragma once
// The strip shown over the monitor while its view is held: what arrived since, and the way
// back to following the end.
#include <QLabel>

#include <cstdint>

namespace tarn {

// "已锁定视图：之后新增 N 行（M 字节） · 按 End 或单击此处回到末尾"
QString Scroll_Lock_Text(std::uint64_t lines, std::uint64_t bytes);

class TScrollLockIndicator : public QLabel {
    Q_OBJECT
public:
    explicit TScrollLockIndicator(QWidget *parent);
    void setArrived(std::uint64_t lines, std::uint64_t bytes);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    std::uint64_t FLines = 0, FBytes = 0;
};

} // namespace tarn
