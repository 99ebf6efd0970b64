#pragma once
// The receive monitor's pane: coloured lines appended at the end, never edited by hand.
//
// It has to hold hours of fast traffic, so it is not a text document: the lines live in a
// TMonitorStorage (received blocks as raw bytes, their hex made when painted). The
// viewport paints only the lines in view, and appends only mark the pane dirty: one posted
// flush per burst updates the scroll bars, scrolls to the end and asks for one repaint, and
// while data streams flushes come at most every kFlushIntervalMs, so painting cannot eat
// the time needed to receive.
#include "monitor/monitor_storage.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <span>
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

struct TTextRange {
    TTextPos from, to;
};

class TScrollLockIndicator;

class TMonitorPane : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TMonitorPane(QWidget *parent = nullptr);
    ~TMonitorPane() override;

    // Appends `str` and one line break in `colour`; CR LF (or a lone CR or LF) inside `str`
    // starts new lines.
    void appendLine(QStringView str, const TColor &colour);
    void appendLine(const QString &str, const TColor &colour) { appendLine(QStringView(str), colour); }
    // A block's hex lines as ToHex_BYTE lays them out at `columns` a line, kept as bytes;
    // with `marker`, after a line ">>>" (TMonitorStorage::appendHex).
    void appendHex(std::span<const std::uint8_t> bytes, std::uint16_t columns, const TColor &colour,
                   bool marker = false);
    void clearAll();

    // Called once for every appendLine; what it returns goes before the first line.
    void setLinePrefix(std::function<QString()> prefix) { FLinePrefix = std::move(prefix); }
    // Storage past which the oldest lines are dropped (TMonitorStorage::kDefaultLimit).
    void setStorageLimit(std::size_t bytes) { FStore.setLimit(bytes); }
    const TMonitorStorage &storage() const { return FStore; }

    // Scroll lock. With it on, scrolling away from the end holds the view where it is;
    // holdView() holds it whatever the option (a search showing a match). End, a click on
    // the indicator or follow() return to the end.
    void setScrollLock(bool on);
    bool scrollLock() const { return FScrollLock; }
    void holdView();
    void follow();
    bool isHeld() const { return FHeld; }
    TScrollLockIndicator *scrollLockIndicator() const { return FIndicator; }
    // Brings `line` into view (holding the view there).
    void showLine(qsizetype line);
    qsizetype firstVisibleLine() const;
    qsizetype visibleLineCount() const;

    // Ranges painted as matches in the lines first..last (inclusive) when they are in view.
    void setMatchRanges(std::function<std::vector<TTextRange>(qsizetype first, qsizetype last)> ranges);

    bool isReadOnly() const { return true; }
    // Whether the pane holds any character other than blanks and control characters.
    bool hasVisibleText() const { return FHasVisibleText; }
    // Lines, each followed by CR LF.
    QString text() const;
    // Lines, each followed by LF.
    QString toPlainText() const;
    qsizetype lineCount() const { return FStore.lineCount(); }
    QString lineText(qsizetype line) const { return FStore.lineText(line); }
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
    std::size_t storageBytes() const { return FStore.storageBytes(); }

    static QString bannerText();
    // Where a column of a line starts, in viewport pixels (the horizontal scroll included).
    // Every character takes one cell of the font's digit width, an ideograph two, so hex
    // columns stay under the ruler and the banner's borders line up whatever fonts supply
    // the glyphs.
    qreal columnX(qsizetype line, qsizetype column) const;
    // Where column 0 starts, in viewport pixels, and the width of one cell.
    qreal textOriginX() const;
    qreal cellWidth() const { return FCharWidth; }
    static constexpr int kFlushIntervalMs = 25;

signals:
    // The pane's text changed (an append or a clear).
    void textChanged();
    // The view was held or returned to following the end.
    void heldChanged(bool held);

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent *e) override;

private:
    void Show_Banner();
    void Add_Line(QStringView text, std::uint8_t colour);
    void Appended();
    void Shift_For_Dropped();
    void Set_Held(bool held);
    void Place_Indicator();
    std::uint8_t Colour_Index(const TColor &colour);
    void Post_Flush();
    void Flush();
    void Update_Scroll_Ranges();
    void Update_Metrics();
    void Set_Background(const QColor &colour);
    TTextPos Hit_Test(const QPoint &viewportPos) const;
    qreal Column_X(qsizetype line, qsizetype column) const;
    int Line_Width(qsizetype line) const;
    void Append_Range(QString &out, TTextPos from, TTextPos to, QChar lineBreak) const;

    TMonitorStorage FStore;
    std::uint64_t FLineOrigin = 0;
    std::vector<TColor> FPalette;
    std::function<QString()> FLinePrefix;
    std::function<std::vector<TTextRange>(qsizetype, qsizetype)> FMatchRanges;
    bool FScrollLock = false;
    bool FHeld = false;
    std::uint64_t FHeldLines = 0, FHeldBytes = 0;
    TScrollLockIndicator *FIndicator = nullptr;
    int FMaxWidth = 0;
    qreal FCharWidth = 8;
    int FLineHeight = 16;
    int FAscent = 12;

    TTextPos FAnchor, FCursor;
    bool FDragging = false;
    bool FHasVisibleText = false;
    bool FOnlyBanner = false; // the pane shows the banner and nothing since
    bool FFlushPosted = false;
    QTimer FFlushTimer;
    QElapsedTimer FLastFlush;
    QColor FBackground;
};

bool Has_Visible_Text(QStringView text);

} // namespace tarn
