#pragma once
// The receive monitor's pane: coloured lines appended at the end, never edited by hand.
//
// It has to hold hours of fast traffic, so it is not a text document. Line text lives in
// append-only chunks as UTF-8 (the hex that makes up nearly all of it is ASCII, one byte a
// character) and each line is a 16-byte record: where its text is and its colour index. The
// viewport paints only the lines in view, and appends only mark the pane dirty: one posted
// flush per burst updates the scroll bars, scrolls to the end and asks for one repaint, and
// while data streams flushes come at most every kFlushIntervalMs, so painting cannot eat
// the time needed to receive.
#include <QAbstractScrollArea>
#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace tarn {

using TColor = QColor;
inline const TColor clAqua{0, 255, 255};
inline const TColor clLime{0, 255, 0};
inline const TColor clWhite{255, 255, 255};
inline const TColor clRed{255, 0, 0};
inline const TColor clYellow{255, 255, 0};

// A place between characters: line number and UTF-16 column in that line. The line after
// the last line break (always empty) is number lineCount().
struct TTextPos {
    qsizetype line = 0;
    qsizetype column = 0;
    friend bool operator==(const TTextPos &, const TTextPos &) = default;
    friend auto operator<=>(const TTextPos &, const TTextPos &) = default;
};

class TMonitorPane : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TMonitorPane(QWidget *parent = nullptr);
    ~TMonitorPane() override;

    // Appends `str` and one line break in `colour`; CR LF (or a lone CR or LF) inside `str`
    // starts new lines.
    void appendLine(QStringView str, const TColor &colour);
    void appendLine(const QString &str, const TColor &colour) { appendLine(QStringView(str), colour); }
    void clearAll();

    bool isReadOnly() const { return true; }
    // Whether the pane holds any character other than blanks and control characters.
    bool hasVisibleText() const { return FHasVisibleText; }
    // Lines, each followed by CR LF.
    QString text() const;
    // Lines, each followed by LF.
    QString toPlainText() const;
    qsizetype lineCount() const { return static_cast<qsizetype>(FLines.size()); }
    QString lineText(qsizetype line) const;
    TColor lineColour(qsizetype line) const;
    // The background: grey until the first append, black from then on.
    QColor background() const { return FBackground; }

    // Selection: from the anchor to the cursor, in either order.
    void setSelection(TTextPos anchor, TTextPos cursor);
    void selectAll();
    void clearSelection();
    bool hasSelection() const { return FAnchor != FCursor; }
    // The selection with lines separated by a lone CR, as the rich-text pane reported it.
    QString selectedText() const;
    // Puts the selection on the clipboard, lines separated by LF.
    void copy() const;

    // Bytes held for the text and the line records (capacity, not just use).
    std::size_t storageBytes() const;

    static QString bannerText();
    static constexpr int kFlushIntervalMs = 25;

signals:
    // The pane's text changed (an append or a clear).
    void textChanged();

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    struct TLine {
        std::uint32_t chunk;
        std::uint32_t start;
        std::uint32_t length; // bytes of UTF-8
        std::uint8_t colour;  // index into FPalette
        bool ascii;           // one byte a character: columns and widths need no decoding
    };
    struct TChunk {
        std::unique_ptr<char[]> data;
        std::uint32_t size = 0;
        std::uint32_t used = 0;
    };

    void Add_Line(QStringView text, std::uint8_t colour);
    std::uint8_t Colour_Index(const TColor &colour);
    const char *Line_Data(const TLine &line) const { return FChunks[line.chunk].data.get() + line.start; }
    void Post_Flush();
    void Flush();
    void Update_Scroll_Ranges();
    void Update_Metrics();
    void Set_Background(const QColor &colour);
    TTextPos Hit_Test(const QPoint &viewportPos) const;
    int Column_X(qsizetype line, qsizetype column) const;
    int Line_Width(const TLine &line, QStringView text) const;
    void Append_Range(QString &out, TTextPos from, TTextPos to, QChar lineBreak) const;

    std::vector<TChunk> FChunks;
    std::deque<TLine> FLines;
    std::vector<TColor> FPalette;
    int FMaxWidth = 0;
    int FCharWidth = 8;
    int FLineHeight = 16;
    int FAscent = 12;

    TTextPos FAnchor, FCursor;
    bool FDragging = false;
    bool FHasVisibleText = false;
    bool FFlushPosted = false;
    QTimer FFlushTimer;
    QElapsedTimer FLastFlush;
    QColor FBackground;
};

bool Has_Visible_Text(QStringView text);

} // namespace tarn
