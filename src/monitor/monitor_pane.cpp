#include "monitor/monitor_pane.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace tarn {

bool Has_Visible_Text(const QString &text) {
    for (const QChar c : text)
        if (c > u' ' && c != QChar(0x7F))
            return true;
    return false;
}

QString TMonitorPane::bannerText() {
    const QString indent(18, u' ');
    return QStringLiteral("\n\n\n") + indent + QStringLiteral("******************************\n") + indent +
           QStringLiteral("*   编程请仔细阅读帮助说明！  *\n") + indent +
           QStringLiteral("*      更多功能，等您挖掘     *\n") + indent +
           QStringLiteral("******************************\n");
}

TMonitorPane::TMonitorPane(QWidget *parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("RichEdit"));
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font;
    font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono CJK SC")});
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(14);
    setFont(font);
    Set_Background(QColor(73, 73, 73));
    // The banner keeps its place above the traffic until the pane is cleared; the text
    // always ends with a line break so that each append starts a line of its own.
    setPlainText(bannerText());
    FHasVisibleText = true;
}

void TMonitorPane::Set_Background(const QColor &colour) {
    if (FBackground == colour)
        return;
    FBackground = colour;
    // Selection colours stay readable on both backgrounds; text colour is yellow by default.
    setStyleSheet(QStringLiteral("QPlainTextEdit#RichEdit { background-color: %1; color: %2; }")
                      .arg(colour.name(), clYellow.name()));
}

void TMonitorPane::appendLine(const QString &str, const TColor &colour) {
    Set_Background(Qt::black);
    QString lines = str;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(u'\r', u'\n');
    lines += u'\n';
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(colour);
    cursor.insertText(lines, format);
    if (!FHasVisibleText && Has_Visible_Text(str))
        FHasVisibleText = true;
    // Posted, so a burst of appends scrolls once, after the burst.
    if (!FScrollPosted) {
        FScrollPosted = true;
        QMetaObject::invokeMethod(this, &TMonitorPane::Scroll_To_Bottom, Qt::QueuedConnection);
    }
}

void TMonitorPane::Scroll_To_Bottom() {
    FScrollPosted = false;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TMonitorPane::clearAll() {
    clear();
    FHasVisibleText = false;
}

QString TMonitorPane::text() const {
    QString out = toPlainText();
    out.replace(u'\n', QStringLiteral("\r\n"));
    return out;
}

QString TMonitorPane::selectedText() const {
    QString out = textCursor().selectedText();
    out.replace(QChar::ParagraphSeparator, u'\r');
    return out;
}

} // namespace tarn
