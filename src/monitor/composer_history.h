#pragma once
// The composer's history: the last 50 distinct texts sent, newest first. Ctrl+Up in the
// composer steps back through them, Ctrl+Down forward again (past the newest: the text
// being written before stepping began); the drop-down button lists them.
#include <QObject>
#include <QStringList>

class QPlainTextEdit;
class QToolButton;
class QMenu;

namespace tarn {

class TComposerHistory : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxEntries = 50;

    // The button is made here, for the caller to lay out.
    TComposerHistory(QPlainTextEdit &memo, QWidget *buttonParent);

    // A text was sent: it moves to the front (blank texts are not kept).
    void add(const QString &text);
    QStringList entries() const { return FEntries; }
    void setEntries(const QStringList &entries);
    QToolButton *button() const { return FButton; }

    // The memo's selection when there is one, else its whole text: what a send takes.
    QString textToSend() const;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void Step(int direction);
    void Fill_Menu();

    QPlainTextEdit &FMemo;
    QToolButton *FButton;
    QMenu *FMenu;
    QStringList FEntries;
    int FPosition = -1; // -1: not stepping
    QString FDraft;
};

} // namespace tarn
