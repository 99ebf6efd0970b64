#include "serial/port_combo.h"
#include "i18n/ui_text.h"

#include "serial/port_enumeration.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>

namespace tarn {

TPortCombo::TPortCombo(QStringList extraPorts, QWidget *parent) : QComboBox(parent), FExtraPorts(std::move(extraPorts)) {
    setEditable(false);
    connect(this, &QComboBox::currentTextChanged, this, [this] { Update_Hint(); });
}

void TPortCombo::Reload() {
    const QString shown = currentText();
    {
        const QSignalBlocker quiet(this);
        clear();
        addItems(Enumerate_Ports(FExtraPorts));
        setCurrentIndex(shown.isEmpty() ? -1 : findText(shown));
    }
    Fit_Popup();
    Update_Hint();
}

bool TPortCombo::Choose_If_Back(const QString &remembered) {
    if (currentIndex() >= 0)
        return true;
    Reload();
    if (!remembered.isEmpty())
        setCurrentIndex(findText(remembered));
    return currentIndex() >= 0;
}

void TPortCombo::showPopup() {
    // Opening the list asks the system again; choosing from a stale list is how a
    // re-plugged adapter went missing.
    Reload();
    QComboBox::showPopup();
}

void TPortCombo::Fit_Popup() {
    int widest = 0;
    const QFontMetrics fm = view()->fontMetrics();
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(itemText(i)));
    // Room for the item's padding and the list's scroll bar.
    view()->setMinimumWidth(widest + 4 * fm.averageCharWidth() + view()->verticalScrollBar()->sizeHint().width());
}

void TPortCombo::Update_Hint() {
    setToolTip(currentText().isEmpty() ? TUi::tr("没有选择串口") : currentText());
}

} // namespace tarn
