/*
 * A clickable label that tells how many lines and bytes have arrived while the monitor's view is
 * held. setArrived keeps both counts so that the text can be rebuilt in the new language on a
 * language change. A left press emits clicked for whoever returns the view to the end.
 */
#include "monitor/scroll_lock.h"
#include "i18n/ui_text.h"

#include <QLocale>
#include <QMouseEvent>

namespace tarn {

QString Scroll_Lock_Text(std::uint64_t lines, std::uint64_t bytes) {
    return TUi::tr("已锁定视图：之后新增 %1 行（%2 字节） · 按 End 或单击此处回到末尾")
        .arg(lines)
        .arg(bytes);
}

TScrollLockIndicator::TScrollLockIndicator(QWidget *parent) : QLabel(parent) {
    setObjectName(QStringLiteral("ScrollLockIndicator"));
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QLabel#ScrollLockIndicator { background-color: #c8961e; color: black; "
                                 "padding: 2px 8px; border-radius: 3px; }"));
    // Sets the text and size once, so the label is ready before it is first shown.
    setArrived(0, 0);
    hide();
}

void TScrollLockIndicator::setArrived(std::uint64_t lines, std::uint64_t bytes) {
    FLines = lines;
    FBytes = bytes;
    setText(Scroll_Lock_Text(lines, bytes));
    adjustSize();
}

void TScrollLockIndicator::changeEvent(QEvent *e) {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::LanguageChange)
        setArrived(FLines, FBytes);
}

void TScrollLockIndicator::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mousePressEvent(e);
}

} // namespace tarn
