#include "monitor/monitor_pane.h"
#include "i18n/ui_text.h"

#include "monitor/scroll_lock.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarn {

namespace {

// Text chunks are this big unless one line needs more; small enough that the last,
// partly used chunk wastes little, big enough that allocations are rare.
constexpr std::uint32_t kChunkSize = 1u << 20;
constexpr int kMargin = 4;

// Cells a UTF-16 unit takes: two for ideographs, kana, hangul and CJK symbols, none for the
// second half of a surrogate pair (its first half counts the pair). Fullwidth forms
// (U+FF01..U+FF60) take one: their marks are narrow, and the banner is laid out so.
int Cells(QChar c) {
    const char16_t u = c.unicode();
    if (c.isLowSurrogate())
        return 0;
    if (c.isHighSurrogate())
        return u >= 0xD840 && u <= 0xD8BF ? 2 : 1; // U+20000..U+3FFFF: ideographs
    const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0x303E) || (u >= 0x3041 && u <= 0x33FF) ||
                      (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xA000 && u <= 0xA4CF) ||
                      (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) ||
                      (u >= 0xFFE0 && u <= 0xFFE6);
    return wide ? 2 : 1;
}

qsizetype Cells(QStringView text) {
    qsizetype cells = 0;
    for (const QChar c : text)
        cells += Cells(c);
    return cells;
}

int Width_Of(qsizetype cells, qreal cellWidth) {
    return static_cast<int>(std::min<qreal>(std::ceil(qreal(cells) * cellWidth), INT32_MAX / 2));
}
const QColor kSelectionBackground(38, 79, 120);
const QColor kMatchBackground(110, 80, 0);

bool Is_Blank_Or_Control(QChar c) { return c <= u' ' || c == QChar(0x7F); }

} // namespace

bool Has_Visible_Text(QStringView text) {
    for (const QChar c : text)
        if (!Is_Blank_Or_Control(c))
            return true;
    return false;
}

QString TMonitorPane::bannerText() {
    const QString indent(18, u' ');
    return QStringLiteral("\n\n\n") + indent + QStringLiteral("******************************\n") + indent +
           TUi::tr("*   编程请仔细阅读帮助说明！  *\n") + indent +
           TUi::tr("*      更多功能，等您挖掘     *\n") + indent +
           QStringLiteral("******************************\n");
}

TMonitorPane::TMonitorPane(QWidget *parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("RichEdit"));
    FFlushTimer.setSingleShot(true);
    connect(&FFlushTimer, &QTimer::timeout, this, &TMonitorPane::Flush);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // The viewport paints every pixel itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    QFont font;
    font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono CJK SC")});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(14);
    setFont(font);
    Update_Metrics();
    FPalette.push_back(clYellow);
    FBackground = QColor(73, 73, 73);
    // The banner keeps its place above the traffic until the pane is cleared.
    Show_Banner();
    FIndicator = new TScrollLockIndicator(this);
    connect(FIndicator, &TScrollLockIndicator::clicked, this, &TMonitorPane::follow);
    // A user's scroll (wheel, keys, bar) holds the view when it leaves the end and lets
    // it follow again when it reaches the end. The position is already the new one here.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] {
        QScrollBar *v = verticalScrollBar();
        if (v->sliderPosition() >= v->maximum()) {
            if (FHeld)
                Set_Held(false);
        } else if (FScrollLock && !FHeld) {
            Set_Held(true);
        }
    });
    Update_Scroll_Ranges();
}

TMonitorPane::~TMonitorPane() = default;

void TMonitorPane::Update_Metrics() {
    const QFontMetrics fm(font());
    // The exact advance: rounded, it drifts a pixel every few columns off the glyphs.
    FCharWidth = std::max<qreal>(1, QFontMetricsF(font()).horizontalAdvance(u'0'));
    FLineHeight = std::max(1, fm.lineSpacing());
    FAscent = fm.ascent();
}

void TMonitorPane::Show_Banner() {
    const QString banner = bannerText();
    for (QStringView line : QStringView(banner).split(u'\n', Qt::KeepEmptyParts).mid(0, 7))
        Add_Line(line, 0);
    FHasVisibleText = true;
    FOnlyBanner = true;
}

void TMonitorPane::changeEvent(QEvent *e) {
    QAbstractScrollArea::changeEvent(e);
    // The window starts in Chinese and then takes the chosen language: a banner nothing has
    // followed yet is shown again in it. Traffic already shown stays as it was.
    if (e->type() == QEvent::LanguageChange && FOnlyBanner) {
        FStore.clear();
        FMaxWidth = 0;
        Show_Banner();
        Update_Scroll_Ranges();
        viewport()->update();
    }
    if (e->type() == QEvent::FontChange) {
        Update_Metrics();
        FMaxWidth = 0;
        for (qsizetype line = 0; line < lineCount(); ++line)
            FMaxWidth = std::max(FMaxWidth, Line_Width(line));
        Update_Scroll_Ranges();
    }
}

void TMonitorPane::Set_Background(const QColor &colour) {
    if (FBackground == colour)
        return;
    FBackground = colour;
    viewport()->update();
}

std::uint8_t TMonitorPane::Colour_Index(const TColor &colour) {
    for (std::size_t i = 0; i < FPalette.size(); ++i)
        if (FPalette[i] == colour)
            return static_cast<std::uint8_t>(i);
    // The program uses a handful of colours; should a script ever use more than fit, the
    // newest replace the last slot rather than growing the record.
    if (FPalette.size() < 256) {
        FPalette.push_back(colour);
        return static_cast<std::uint8_t>(FPalette.size() - 1);
    }
    FPalette.back() = colour;
    return 255;
}

void TMonitorPane::Add_Line(QStringView text, std::uint8_t colour) {
    FStore.appendText(text, colour);
    FOnlyBanner = false;
    bool ascii = true;
    for (const QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    FMaxWidth = std::max(FMaxWidth, Width_Of(ascii ? text.size() : Cells(text), FCharWidth));
}

int TMonitorPane::Line_Width(qsizetype line) const {
    if (FStore.lineIsAscii(line))
        return Width_Of(FStore.lineLength(line), FCharWidth);
    return Width_Of(Cells(lineText(line)), FCharWidth);
}

void TMonitorPane::appendLine(QStringView str, const TColor &colour) {
    Set_Background(Qt::black);
    const std::uint8_t index = Colour_Index(colour);
    const QString prefix = FLinePrefix ? FLinePrefix() : QString();
    std::uint64_t lines = 0;
    qsizetype begin = 0;
    auto add = [&](QStringView line) {
        if (lines++ == 0 && !prefix.isEmpty())
            Add_Line(QString(prefix + line.toString()), index);
        else
            Add_Line(line, index);
    };
    for (qsizetype i = 0; i < str.size(); ++i) {
        const QChar c = str[i];
        if (c != u'\r' && c != u'\n')
            continue;
        add(str.mid(begin, i - begin));
        if (c == u'\r' && i + 1 < str.size() && str[i + 1] == u'\n')
            ++i;
        begin = i + 1;
    }
    add(str.mid(begin));
    if (!FHasVisibleText && (Has_Visible_Text(str) || Has_Visible_Text(prefix)))
        FHasVisibleText = true;
    FHeldLines += lines;
    Appended();
}

void TMonitorPane::appendHex(std::span<const std::uint8_t> bytes, std::uint16_t columns, const TColor &colour,
                             bool marker) {
    Set_Background(Qt::black);
    FStore.appendHex(bytes, columns, Colour_Index(colour), marker);
    FOnlyBanner = false;
    const std::size_t widest = columns == 0 ? bytes.size() : std::min<std::size_t>(bytes.size(), columns);
    FMaxWidth = std::max(FMaxWidth, Width_Of(static_cast<qsizetype>(widest * 3), FCharWidth));
    if (!bytes.empty() || marker)
        FHasVisibleText = true;
    FHeldLines += TMonitorStorage::Hex_Lines(bytes.size(), columns) + (marker ? 1 : 0);
    FHeldBytes += bytes.size();
    Appended();
}

void TMonitorPane::Appended() {
    Shift_For_Dropped();
    Post_Flush();
    emit textChanged();
}

void TMonitorPane::Shift_For_Dropped() {
    const std::uint64_t origin = FStore.lineOrigin();
    if (origin == FLineOrigin)
        return;
    const qsizetype delta = static_cast<qsizetype>(origin - FLineOrigin);
    FLineOrigin = origin;
    // Lines moved up: the selection and a held view move with them.
    auto shift = [delta](TTextPos &p) {
        p.line -= delta;
        if (p.line < 0)
            p = {};
    };
    shift(FAnchor);
    shift(FCursor);
    if (FHeld) {
        QScrollBar *v = verticalScrollBar();
        v->setValue(static_cast<int>(std::max<qsizetype>(0, v->value() - delta)));
    }
}

void TMonitorPane::Post_Flush() {
    // Posted, so a burst of appends scrolls and repaints once, after the burst; and no
    // sooner than kFlushIntervalMs after the last flush. Each append checks whether a flush
    // is due instead of leaving it to the timer: under Qt's glib event loop a timer that has
    // fired waits for the loop to go idle, which a streaming port may not let it do. The
    // timer covers the end of a burst, when the loop does go idle.
    if (FFlushPosted)
        return;
    const qint64 since = FLastFlush.isValid() ? FLastFlush.elapsed() : kFlushIntervalMs;
    if (since >= kFlushIntervalMs) {
        FFlushPosted = true;
        FFlushTimer.stop();
        QMetaObject::invokeMethod(this, &TMonitorPane::Flush, Qt::QueuedConnection);
    } else if (!FFlushTimer.isActive()) {
        FFlushTimer.start(static_cast<int>(kFlushIntervalMs - since));
    }
}

void TMonitorPane::Flush() {
    FFlushPosted = false;
    FFlushTimer.stop();
    FLastFlush.start();
    Update_Scroll_Ranges();
    if (FHeld) {
        FIndicator->setArrived(FHeldLines, FHeldBytes);
        Place_Indicator(); // its text, and so its width, grew
    } else
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

void TMonitorPane::Update_Scroll_Ranges() {
    const int rows = std::max(1, viewport()->height() / FLineHeight);
    // The empty line after the last break is a line too, as in a text pane.
    const qsizetype total = lineCount() + 1;
    const int maxTop = static_cast<int>(std::min<qsizetype>(std::max<qsizetype>(0, total - rows), INT32_MAX));
    verticalScrollBar()->setRange(0, maxTop);
    verticalScrollBar()->setPageStep(rows);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, std::max(0, FMaxWidth + 2 * kMargin - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(std::max(1, qRound(FCharWidth)));
}

void TMonitorPane::resizeEvent(QResizeEvent *e) {
    QAbstractScrollArea::resizeEvent(e);
    Update_Scroll_Ranges();
    Place_Indicator();
}

void TMonitorPane::clearAll() {
    FStore.clear();
    FOnlyBanner = false;
    FLineOrigin = 0;
    FMaxWidth = 0;
    FAnchor = FCursor = {};
    FHasVisibleText = false;
    FFlushPosted = false;
    FFlushTimer.stop();
    Set_Held(false);
    Update_Scroll_Ranges();
    viewport()->update();
    emit textChanged();
}

// --- scroll lock ---

void TMonitorPane::setScrollLock(bool on) {
    FScrollLock = on;
    if (!on && FHeld)
        follow();
}

void TMonitorPane::Set_Held(bool held) {
    FHeldLines = FHeldBytes = 0;
    FIndicator->setArrived(0, 0);
    if (FHeld == held)
        return;
    FHeld = held;
    FIndicator->setVisible(held);
    Place_Indicator();
    emit heldChanged(held);
}

void TMonitorPane::holdView() { Set_Held(true); }

void TMonitorPane::follow() {
    Set_Held(false);
    Update_Scroll_Ranges();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

void TMonitorPane::Place_Indicator() {
    if (!FIndicator->isVisible())
        return;
    const QRect vp = viewport()->geometry();
    FIndicator->move(vp.right() - FIndicator->width() - 8, vp.bottom() - FIndicator->height() - 6);
    FIndicator->raise();
}

void TMonitorPane::scrollContentsBy(int, int) { viewport()->update(); }

qsizetype TMonitorPane::firstVisibleLine() const { return verticalScrollBar()->value(); }

qsizetype TMonitorPane::visibleLineCount() const { return std::max(1, viewport()->height() / FLineHeight); }

void TMonitorPane::showLine(qsizetype line) {
    holdView();
    Update_Scroll_Ranges();
    const qsizetype first = firstVisibleLine(), rows = visibleLineCount();
    if (line < first || line >= first + rows)
        verticalScrollBar()->setValue(static_cast<int>(std::max<qsizetype>(0, line - rows / 3)));
    viewport()->update();
}

void TMonitorPane::setMatchRanges(std::function<std::vector<TTextRange>(qsizetype, qsizetype)> ranges) {
    FMatchRanges = std::move(ranges);
    viewport()->update();
}

TColor TMonitorPane::lineColour(qsizetype line) const {
    if (line < 0 || line >= lineCount())
        return FPalette.front();
    return FPalette[FStore.lineColour(line)];
}

QString TMonitorPane::text() const {
    QString out;
    for (qsizetype i = 0; i < lineCount(); ++i)
        out += lineText(i) + QStringLiteral("\r\n");
    return out;
}

QString TMonitorPane::toPlainText() const {
    QString out;
    for (qsizetype i = 0; i < lineCount(); ++i)
        out += lineText(i) + u'\n';
    return out;
}

// --- selection ---

void TMonitorPane::setSelection(TTextPos anchor, TTextPos cursor) {
    auto clamp = [this](TTextPos p) {
        p.line = std::clamp<qsizetype>(p.line, 0, lineCount());
        p.column = std::clamp<qsizetype>(p.column, 0, lineText(p.line).size());
        return p;
    };
    FAnchor = clamp(anchor);
    FCursor = clamp(cursor);
    viewport()->update();
}

void TMonitorPane::selectAll() { setSelection({0, 0}, {lineCount(), 0}); }

void TMonitorPane::clearSelection() { setSelection(FCursor, FCursor); }

void TMonitorPane::Append_Range(QString &out, TTextPos from, TTextPos to, QChar lineBreak) const {
    for (qsizetype line = from.line; line <= to.line; ++line) {
        const QString text = lineText(line);
        const qsizetype begin = line == from.line ? from.column : 0;
        const qsizetype end = line == to.line ? to.column : text.size();
        out += QStringView(text).mid(begin, std::max<qsizetype>(0, end - begin));
        if (line != to.line)
            out += lineBreak;
    }
}

QString TMonitorPane::selectedText() const {
    QString out;
    if (hasSelection())
        Append_Range(out, std::min(FAnchor, FCursor), std::max(FAnchor, FCursor), u'\r');
    return out;
}

void TMonitorPane::copy() const {
    if (!hasSelection())
        return;
    QString out;
    Append_Range(out, std::min(FAnchor, FCursor), std::max(FAnchor, FCursor), u'\n');
    QApplication::clipboard()->setText(out);
}

// --- painting and hit testing ---

qreal TMonitorPane::Column_X(qsizetype line, qsizetype column) const {
    if (line >= lineCount() || column <= 0)
        return 0;
    if (FStore.lineIsAscii(line))
        return qreal(std::min<qsizetype>(column, FStore.lineLength(line))) * FCharWidth;
    return qreal(Cells(QStringView(lineText(line)).left(column))) * FCharWidth;
}

qreal TMonitorPane::textOriginX() const { return kMargin - horizontalScrollBar()->value(); }

qreal TMonitorPane::columnX(qsizetype line, qsizetype column) const { return textOriginX() + Column_X(line, column); }

TTextPos TMonitorPane::Hit_Test(const QPoint &pos) const {
    const qsizetype row = verticalScrollBar()->value() + std::max(0, pos.y()) / FLineHeight;
    TTextPos p{std::min(row, lineCount()), 0};
    if (p.line >= lineCount())
        return p;
    const qreal x = pos.x() + horizontalScrollBar()->value() - kMargin;
    if (FStore.lineIsAscii(p.line)) {
        p.column = std::clamp<qsizetype>(qsizetype(std::floor((x + FCharWidth / 2) / FCharWidth)), 0,
                                         FStore.lineLength(p.line));
        return p;
    }
    const QString text = lineText(p.line);
    qreal left = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qreal w = Cells(text[i]) * FCharWidth;
        if (w > 0 && x < left + w / 2)
            return {p.line, i};
        left += w;
    }
    p.column = text.size();
    return p;
}

void TMonitorPane::paintEvent(QPaintEvent *) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), FBackground);
    painter.setFont(font());
    const qsizetype first = verticalScrollBar()->value();
    const int rows = viewport()->height() / FLineHeight + 1;
    const qreal dx = textOriginX();
    const TTextPos selFrom = std::min(FAnchor, FCursor), selTo = std::max(FAnchor, FCursor);
    const bool selecting = hasSelection();
    if (FMatchRanges) {
        for (const TTextRange &m : FMatchRanges(first, first + rows - 1)) {
            for (qsizetype line = std::max(first, m.from.line); line <= std::min(first + rows - 1, m.to.line); ++line) {
                const qreal x0 = line == m.from.line ? Column_X(line, m.from.column) : 0;
                const qreal x1 = line == m.to.line ? Column_X(line, m.to.column)
                                                   : Column_X(line, FStore.lineLength(line));
                painter.fillRect(QRectF(dx + x0, static_cast<int>(line - first) * FLineHeight, x1 - x0, FLineHeight),
                                 kMatchBackground);
            }
        }
    }
    for (int r = 0; r < rows; ++r) {
        const qsizetype line = first + r;
        if (line > lineCount())
            break;
        const int y = r * FLineHeight;
        if (selecting && line >= selFrom.line && line <= selTo.line) {
            const qreal x0 = line == selFrom.line ? Column_X(line, selFrom.column) : 0;
            // A selected line break shows as a blank's width, as text panes do.
            const qreal x1 = line == selTo.line ? Column_X(line, selTo.column)
                                                : Column_X(line, FStore.lineLength(line)) + FCharWidth;
            painter.fillRect(QRectF(dx + x0, y, x1 - x0, FLineHeight), kSelectionBackground);
        }
        if (line == lineCount())
            break;
        const QString text = lineText(line);
        if (text.isEmpty())
            continue;
        painter.setPen(FPalette[FStore.lineColour(line)]);
        if (FStore.lineIsAscii(line)) {
            painter.drawText(QPointF(dx, y + FAscent), text);
            continue;
        }
        // Text from other scripts comes from fallback fonts of other widths: each character
        // goes to its own cells, a wide one centred in its two.
        const QFontMetricsF fm(font());
        qreal x = dx;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const int cells = Cells(text[i]);
            if (cells == 0)
                continue;
            const bool pair = text[i].isHighSurrogate() && i + 1 < text.size();
            const QString glyph = pair ? text.mid(i, 2) : QString(text[i]);
            const qreal room = cells * FCharWidth;
            painter.drawText(QPointF(x + (room - fm.horizontalAdvance(glyph)) / 2, y + FAscent), glyph);
            x += room;
        }
    }
}

// --- mouse and keys ---

void TMonitorPane::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) {
        // The context menu works on the selection as it stands.
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    const TTextPos p = Hit_Test(e->position().toPoint());
    setSelection(e->modifiers() & Qt::ShiftModifier ? FAnchor : p, p);
    FDragging = true;
}

void TMonitorPane::mouseMoveEvent(QMouseEvent *e) {
    if (!FDragging)
        return;
    const QPoint pos = e->position().toPoint();
    // Dragging past an edge scrolls one line a move.
    if (pos.y() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
    else if (pos.y() > viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
    setSelection(FAnchor, Hit_Test(pos));
}

void TMonitorPane::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton)
        FDragging = false;
    QAbstractScrollArea::mouseReleaseEvent(e);
}

void TMonitorPane::mouseDoubleClickEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return;
    // A double click selects the run of non-blanks under the pointer: one hex byte.
    const TTextPos p = Hit_Test(e->position().toPoint());
    const QString text = lineText(p.line);
    qsizetype begin = std::min(p.column, text.size()), end = begin;
    while (begin > 0 && !text[begin - 1].isSpace())
        --begin;
    while (end < text.size() && !text[end].isSpace())
        ++end;
    setSelection({p.line, begin}, {p.line, end});
}

void TMonitorPane::keyPressEvent(QKeyEvent *e) {
    if (e == QKeySequence::Copy) {
        copy();
        return;
    }
    if (e == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    QScrollBar *v = verticalScrollBar();
    switch (e->key()) {
    case Qt::Key_Up: v->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: v->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_PageUp: v->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: v->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Home: v->triggerAction(QAbstractSlider::SliderToMinimum); break;
    case Qt::Key_End: follow(); break;
    default: QAbstractScrollArea::keyPressEvent(e); return;
    }
}

} // namespace tarn
