#pragma once
// The monitor's search bar (Ctrl+F): what to look for, as hex or as text in one of the
// three encodings, next and previous, every match in view highlighted. The current match
// is selected and the view held on it.
#include "monitor/monitor_search.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarn {

class TMonitorPane;

class TSearchBar : public QWidget {
    Q_OBJECT
public:
    TSearchBar(TMonitorPane &pane, QWidget *parent = nullptr);

    void open();
    void close();
    // Steps to the next or previous match (wrapping round); false when there is none.
    bool findNext();
    bool findPrevious();
    void setKind(TSearchKind kind);
    TSearchKind kind() const;

    QLineEdit *edit() const { return FEdit; }
    QComboBox *kindBox() const { return FKind; }
    QLabel *status() const { return FStatus; }
    const TMonitorSearch &search() const { return FSearch; }

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool Use_Pattern();
    bool Step(bool forward);
    void Show_Match(const TSearchMatch &match);

    TMonitorPane &FPane;
    TMonitorSearch FSearch;
    std::optional<TSearchMatch> FCurrent;
    QLineEdit *FEdit;
    QComboBox *FKind;
    QPushButton *FPrevious, *FNext;
    QLabel *FStatus;
};

} // namespace tarn
