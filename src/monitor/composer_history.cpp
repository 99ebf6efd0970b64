/*
 * Keeps the texts sent from a plain text edit and lets the user recall them. add() puts a text at
 * the front, dropping its earlier copy and trimming the list to kMaxEntries. Ctrl+Up/Down, caught
 * by the event filter, call Step, which moves FPosition through the list. Step saves the draft
 * when a walk starts and restores it below index 0. The button's menu is rebuilt from the list
 * each time it opens.
 */
#include "monitor/composer_history.h"
#include "i18n/ui_text.h"

#include "monitor/monitor_pane.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolButton>

namespace tarn {

// Parented to the memo, so it goes when the memo does.
TComposerHistory::TComposerHistory(QPlainTextEdit &memo, QWidget *buttonParent) : QObject(&memo), FMemo(memo) {
    FButton = new QToolButton(buttonParent);
    FButton->setObjectName(QStringLiteral("Button_SendHistory"));
    FButton->setText(TUi::tr("历史"));
    FButton->setToolTip(TUi::tr("最近发送过的内容（Ctrl+↑ / Ctrl+↓）"));
    FButton->setPopupMode(QToolButton::InstantPopup);
    FMenu = new QMenu(FButton);
    FButton->setMenu(FMenu);
    connect(FMenu, &QMenu::aboutToShow, this, &TComposerHistory::Fill_Menu);
    FMemo.installEventFilter(this);
    // Typing ends a walk through the history.
    connect(&FMemo, &QPlainTextEdit::textChanged, this, [this] {
        // Step's own setPlainText fires this with the entry's exact text, so the comparison keeps
        // the walk going; only a differing text ends it.
        if (!FMemo.signalsBlocked() && FPosition >= 0 && FMemo.toPlainText() != FEntries.value(FPosition))
            FPosition = -1;
    });
}

QString TComposerHistory::textToSend() const {
    const QTextCursor cursor = FMemo.textCursor();
    QString text = cursor.hasSelection() ? cursor.selectedText() : FMemo.toPlainText();
    // selectedText() breaks lines with U+2029; turning them into '\n' makes a selection read like
    // the whole-text form.
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

void TComposerHistory::add(const QString &text) {
    if (!Has_Visible_Text(text))
        return;
    // Re-sending a known text moves it rather than duplicating it: [b, a] plus a gives [a, b].
    FEntries.removeAll(text);
    FEntries.prepend(text);
    while (FEntries.size() > kMaxEntries)
        FEntries.removeLast();
    FPosition = -1;
}

void TComposerHistory::setEntries(const QStringList &entries) {
    FEntries.clear();
    // add() prepends, so walking from the back leaves entries[0] at the front; blanks, duplicates
    // and the cap are handled as in add().
    for (auto it = entries.crbegin(); it != entries.crend(); ++it)
        add(*it);
}

void TComposerHistory::Step(int direction) {
    if (FEntries.isEmpty())
        return;
    if (FPosition < 0)
        FDraft = FMemo.toPlainText();
    const int next = FPosition + direction;
    // Ctrl+Up past the oldest entry does nothing.
    if (next >= FEntries.size())
        return;
    // Ctrl+Down from the draft gives -2, clamped to -1: the draft is shown again.
    FPosition = std::max(-1, next);
    FMemo.setPlainText(FPosition < 0 ? FDraft : FEntries[FPosition]);
    FMemo.moveCursor(QTextCursor::End);
}

bool TComposerHistory::eventFilter(QObject *watched, QEvent *e) {
    if (watched == &FMemo && e->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(e);
        if (key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            // Index 0 is newest, so Up (+1) goes to older entries.
            Step(key->key() == Qt::Key_Up ? 1 : -1);
            // Consumed, so the editor does not also move its cursor.
            return true;
        }
    }
    return QObject::eventFilter(watched, e);
}

void TComposerHistory::Fill_Menu() {
    FMenu->clear();
    if (FEntries.isEmpty()) {
        FMenu->addAction(TUi::tr("（还没有发送过内容）"))->setEnabled(false);
        return;
    }
    const QFontMetrics fm(FMenu->font());
    for (const QString &entry : FEntries) {
        QString shown = entry;
        shown.replace(u'\n', QStringLiteral(" ⏎ "));
        // Line breaks become a visible mark and text is cut at 420 pixels, keeping each entry on
        // one menu line; the entry is captured by value for the action.
        QAction *action = FMenu->addAction(fm.elidedText(shown, Qt::ElideRight, 420));
        connect(action, &QAction::triggered, this, [this, entry] {
            FMemo.setPlainText(entry);
            FMemo.moveCursor(QTextCursor::End);
        });
    }
}

} // namespace tarn
