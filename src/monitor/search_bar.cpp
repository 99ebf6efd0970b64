/*
 * A search strip over the monitor pane. It turns the typed text into a byte pattern, searches the
 * pane's storage through TMonitorSearch, and selects and scrolls to each match. Each step first
 * re-reads the pattern and installs a highlight callback into the pane. The current match then
 * serves as the start of the next step. Editing the text or the kind drops the current match, so
 * the following step starts again from the top of the view. Closing clears the highlights and
 * returns focus to the pane.
 */
#include "monitor/search_bar.h"
#include "i18n/ui_text.h"

#include "monitor/monitor_pane.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace tarn {

TSearchBar::TSearchBar(TMonitorPane &pane, QWidget *parent) : QWidget(parent), FPane(pane), FSearch(pane.storage()) {
    setObjectName(QStringLiteral("SearchBar"));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(6, 2, 6, 2);
    h->addWidget(new QLabel(TUi::tr("查找："), this));
    FEdit = new QLineEdit(this);
    FEdit->setObjectName(QStringLiteral("SearchEdit"));
    FEdit->setPlaceholderText(TUi::tr("AA 55 或文字"));
    h->addWidget(FEdit, 1);
    FKind = new QComboBox(this);
    FKind->setObjectName(QStringLiteral("SearchKind"));
    // The item order must follow TSearchKind, because kind and setKind cast directly between the
    // enum and the combo index.
    FKind->addItems({QStringLiteral("HEX"), QStringLiteral("ANSI"), QStringLiteral("Unicode"), QStringLiteral("UTF8")});
    h->addWidget(FKind);
    FPrevious = new QPushButton(TUi::tr("上一个"), this);
    FNext = new QPushButton(TUi::tr("下一个"), this);
    h->addWidget(FPrevious);
    h->addWidget(FNext);
    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("SearchStatus"));
    FStatus->setMinimumWidth(120);
    h->addWidget(FStatus);
    auto *closeButton = new QToolButton(this);
    closeButton->setText(QStringLiteral("×"));
    closeButton->setAutoRaise(true);
    h->addWidget(closeButton);

    connect(FEdit, &QLineEdit::returnPressed, this, [this] { findNext(); });
    connect(FEdit, &QLineEdit::textChanged, this, [this] { FCurrent.reset(); });
    connect(FKind, &QComboBox::currentIndexChanged, this, [this] { FCurrent.reset(); });
    connect(FNext, &QPushButton::clicked, this, [this] { findNext(); });
    connect(FPrevious, &QPushButton::clicked, this, [this] { findPrevious(); });
    connect(closeButton, &QToolButton::clicked, this, &TSearchBar::close);
    hide();
}

void TSearchBar::setKind(TSearchKind kind) { FKind->setCurrentIndex(static_cast<int>(kind)); }

// currentIndex is -1 when nothing is selected; max maps that to the first kind.
TSearchKind TSearchBar::kind() const { return static_cast<TSearchKind>(std::max(0, FKind->currentIndex())); }

void TSearchBar::open() {
    show();
    FEdit->setFocus();
    FEdit->selectAll();
}

void TSearchBar::close() {
    hide();
    FCurrent.reset();
    FPane.setMatchRanges({});
    FPane.setFocus();
}

void TSearchBar::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Shift with Return or Enter steps backward.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && (e->modifiers() & Qt::ShiftModifier)) {
        findPrevious();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool TSearchBar::Use_Pattern() {
    QString error;
    TBytes pattern = Search_Pattern(FEdit->text(), kind(), error);
    // A pattern that does not parse shows its error and clears the highlights, but keeps the
    // current match.
    if (!error.isEmpty()) {
        FStatus->setText(error);
        FPane.setMatchRanges({});
        return false;
    }
    // Only a changed pattern resets the current match, so repeated steps with the same text move
    // on from it.
    if (pattern != FSearch.pattern()) {
        FSearch.setPattern(std::move(pattern));
        FCurrent.reset();
    }
    // The pane asks for ranges between two lines when it needs them. The callback reads FSearch at
    // that time, so it always uses the pattern then set.
    FPane.setMatchRanges([this](qsizetype first, qsizetype last) { return FSearch.rangesIn(first, last); });
    return true;
}

bool TSearchBar::findNext() { return Step(true); }
bool TSearchBar::findPrevious() { return Step(false); }

bool TSearchBar::Step(bool forward) {
    if (!Use_Pattern())
        return false;
    const TMonitorStorage &store = FPane.storage();
    // From the current match, or from the top of the view the first time.
    const TSearchMatch from = FCurrent ? *FCurrent : FSearch.positionOfLine(FPane.firstVisibleLine());
    std::optional<TSearchMatch> hit;
    if (forward) {
        // From a current match, the search starts one byte past it so the same match is not found
        // again; from a view position, it starts at that position. With nothing ahead, it wraps to
        // offset 0 of the oldest entry still held.
        hit = FSearch.next(FCurrent ? TSearchMatch{from.entry, from.offset + 1} : from);
        if (!hit)
            hit = FSearch.next({store.entryBase(), 0});
    } else {
        hit = FSearch.previous(from);
        if (!hit)
            hit = FSearch.previous({store.entryBase() + store.entryCount(), 0});
    }
    if (!hit) {
        FCurrent.reset();
        FStatus->setText(TUi::tr("未找到"));
        return false;
    }
    FStatus->clear();
    Show_Match(*hit);
    return true;
}

void TSearchBar::Show_Match(const TSearchMatch &match) {
    FCurrent = match;
    // A match can span lines. The selection runs from the start of its first range to the end of
    // its last, and the view shows its first line.
    const std::vector<TTextRange> ranges = FSearch.ranges(match);
    // With no ranges, FCurrent still moves to the match, so the next step goes on from it, but
    // nothing is selected.
    if (ranges.empty())
        return;
    FPane.setSelection(ranges.front().from, ranges.back().to);
    FPane.showLine(ranges.front().from.line);
}

} // namespace tarn
