#pragma once
// The receive monitor's pane: coloured lines appended at the end, never edited by hand.
// The window only appends, clears and asks for text, so the storage behind this class can
// change (it must hold hours of fast traffic) without the window noticing.
#include <QColor>
#include <QPlainTextEdit>

namespace tarn {

using TColor = QColor;
inline const TColor clAqua{0, 255, 255};
inline const TColor clLime{0, 255, 0};
inline const TColor clWhite{255, 255, 255};
inline const TColor clRed{255, 0, 0};
inline const TColor clYellow{255, 255, 0};

class TMonitorPane : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMonitorPane(QWidget *parent = nullptr);

    // Appends `str` and one line break in `colour`; CR LF inside `str` starts new lines.
    void appendLine(const QString &str, const TColor &colour);
    void clearAll();

    // Whether the pane holds any character other than blanks and control characters.
    bool hasVisibleText() const { return FHasVisibleText; }
    // Lines joined by CR LF.
    QString text() const;
    // The selection with lines separated by a lone CR, as the rich-text pane reported it.
    QString selectedText() const;
    // The background: grey until the first append, black from then on.
    QColor background() const { return FBackground; }

    static QString bannerText();

private:
    void Set_Background(const QColor &colour);
    void Scroll_To_Bottom();

    bool FHasVisibleText = false;
    bool FScrollPosted = false;
    QColor FBackground;
};

bool Has_Visible_Text(const QString &text);

} // namespace tarn
