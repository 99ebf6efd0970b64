// The window as a person sees it, checked on what it draws: caption colours and the
// disabled look, the rulers over the hex columns, the start banner, the port box.
#include "app/main_window.h"
#include "codec/hex_codec.h"
#include "monitor/column_ruler.h"
#include "monitor/message_seam.h"
#include "serial/fake_com_port.h"
#include "support/wait_for.h"
#include "window_on_fake_port.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTextCursor>
#include <gtest/gtest.h>

#include <map>

namespace tarn {
namespace {

using test::FakeComPort;
using test::Wait_For;

// Sums the absolute differences of red, green and blue, ignoring alpha, so it runs from 0 to 765;
// pure red against white gives 0 + 255 + 255 = 510.
int Distance(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The text's colour in a picture of a caption: the pixel farthest from the most common
// colour (the background).
struct TInk {
    QColor background;
    QColor ink;
};
TInk Ink_Of(const QImage &image) {
    // Counts every exact pixel value; antialiased edges give many rare colours, while the
    // background gives the one large count.
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb common = 0;
    int most = -1;
    // std::map walks in ascending QRgb order and the test is strictly greater, so on a tie the
    // smallest QRgb value becomes the background.
    for (auto [rgb, n] : counts)
        if (n > most) {
            most = n;
            common = rgb;
        }
    // Ink starts equal to the background, at distance 0, and is replaced only by a strictly
    // farther colour, so a picture of one colour returns ink equal to its background.
    TInk result{QColor(common), QColor(common)};
    for (auto [rgb, n] : counts)
        if (Distance(QColor(rgb), result.background) > Distance(result.ink, result.background))
            result.ink = QColor(rgb);
    return result;
}

class WindowLookTest : public test::WindowOnFakePort {
protected:
    // Shows the window with the port closed, at a fixed size so layouts, grabs and ruler positions
    // are the same in every test; processEvents lets the resize and relayout take effect before
    // anything is measured.
    TFormMain &Shown(QStringList extraPorts = {}) {
        TFormMain &w = Show_Window(false, std::move(extraPorts));
        w.resize(1100, 700);
        QApplication::processEvents();
        return w;
    }
    // The caption of a check box or a label as the window draws it.
    QImage Caption(QWidget *widget) {
        // Pending events are handled first so that a state change made just before, such as
        // enabling or ticking, is painted before the grab.
        QApplication::processEvents();
        QRect r = widget->rect();
        // For a check box the rectangle is narrowed to the caption's contents so the indicator
        // square does not enter the pixel counts; a label keeps its whole rectangle.
        if (auto *box = qobject_cast<QCheckBox *>(widget)) {
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            r = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        }
        // The grab is taken from the top-level window at the widget's mapped position, so the
        // picture includes whatever parent backgrounds show behind the caption.
        return window->grab(QRect(widget->mapTo(window.get(), r.topLeft()), r.size())).toImage();
    }
    // Returns the first ruler whose direct parent is the page, or nullptr, which the callers
    // assert against.
    TColumnRuler *Ruler_Above(QWidget *page) {
        for (TColumnRuler *ruler : window->findChildren<TColumnRuler *>())
            if (ruler->parentWidget() == page)
                return ruler;
        return nullptr;
    }

};

TEST_F(WindowLookTest, PeriodicBoxCaptionIsRedWhileTickedWhiteWhileUntickedBlackAfterABadTick) {
    TFormMain &w = Shown();
    // The steps run in order on one window, each starting from the state the last one left.
    w.Action_ButtonOpenExecute();
    w.Memo_Send->setPlainText("01");
    struct Step {
        const char *name;
        std::function<void()> act;
        QColor colour;
    };
    const Step steps[] = {
        {"ticked", [&] { w.CheckBox_Timer_APP->setChecked(true); }, Qt::red},
        {"unticked", [&] { w.CheckBox_Timer_APP->setChecked(false); }, Qt::white},
        {"stopped by a bad tick",
         [&] {
             w.CheckBox_Timer_APP->setChecked(true);
             w.Memo_Send->setPlainText("0x");
             // Calls the timer slot directly so the tick on the text "0x" happens at once, without
             // waiting for the interval.
             w.Timer_APPTimer();
         },
         Qt::black},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        const TInk ink = Ink_Of(Caption(w.CheckBox_Timer_APP));
        // The ink must be within 120 of the expected colour and more than 250 from its background;
        // white ink on a near-white background would pass the first check and fail the second.
        EXPECT_LT(Distance(ink.ink, step.colour), 120) << ink.ink.name().toStdString();
        EXPECT_GT(Distance(ink.ink, ink.background), 250) << "readable on its background";
    }
}

TEST_F(WindowLookTest, DisabledCaptionsLookDisabled) {
    TFormMain &w = Shown();
    QWidget *const strip[] = {w.CheckBox_Send, w.CheckBox_AutoReturn, w.CheckBox_Timer_APP};
    auto inkOf = [&](QWidget *c) { return Ink_Of(Caption(c)).ink; };
    // Port closed: the port label enabled, the strip's boxes not.
    ASSERT_TRUE(w.Label_ComPort->isEnabled());
    // Enabled and disabled inks are recorded per widget, keyed by pointer, so each caption is
    // compared only with itself in the other state.
    const QColor labelEnabled = inkOf(w.Label_ComPort);
    std::map<QWidget *, QColor> disabled;
    for (QWidget *c : strip) {
        ASSERT_FALSE(c->isEnabled()) << c->objectName().toStdString();
        disabled[c] = inkOf(c);
    }
    // Port open, text typed, HEX unticked: the other way round.
    w.Action_ButtonOpenExecute();
    w.CheckBox_Send->setChecked(false);
    w.Memo_Send->setPlainText("AB");
    ASSERT_FALSE(w.Label_ComPort->isEnabled());
    // Between the two states the ink must move by more than 90 in summed RGB, so a caption that
    // looks the same whether enabled or not fails.
    EXPECT_GT(Distance(inkOf(w.Label_ComPort), labelEnabled), 90) << "Label_ComPort";
    for (QWidget *c : strip) {
        SCOPED_TRACE(c->objectName().toStdString());
        ASSERT_TRUE(c->isEnabled());
        const QColor enabled = inkOf(c);
        EXPECT_GT(Distance(enabled, disabled[c]), 90)
            << "disabled " << disabled[c].name().toStdString() << " enabled " << enabled.name().toStdString();
    }
}

TEST_F(WindowLookTest, MonitorRulerLabelsSitOverTheirHexColumnsAtEveryColumnCount) {
    TFormMain &w = Shown();
    w.Action_ButtonOpenExecute();
    TMonitorPane &pane = *w.RichEdit;
    TColumnRuler *ruler = Ruler_Above(w.TabSheet_Result);
    ASSERT_NE(ruler, nullptr);
    // Every count from 8 to 200 is tried, each time clearing the pane and receiving exactly one
    // line's worth of 0xAB bytes.
    for (int columns = 8; columns <= 200; ++columns) {
        SCOPED_TRACE(columns);
        w.Button_RecvClear->click();
        w.SpinEdit_DisplayColums->setValue(columns);
        TBytes bytes(static_cast<std::size_t>(columns), 0xAB);
        port->receive(bytes);
        QApplication::processEvents();
        const qsizetype line = pane.lineCount() - 1;
        // Each byte shows as "AB" plus a separator, so a full line is at least 3 * columns - 1
        // characters; 8 columns give 23.
        ASSERT_GE(pane.lineText(line).size(), 3 * columns - 1);
        // Checking at both ends of the horizontal scroll range shows that the ruler moves with the
        // text.
        for (int scroll : {0, pane.horizontalScrollBar()->maximum()}) {
            pane.horizontalScrollBar()->setValue(scroll);
            // Only the first 91 labels are compared, even when more columns are shown.
            for (int i = 0; i < std::min(columns, 91); ++i) {
                // Both x positions are mapped into window coordinates; label i must lie within
                // half a pixel of where character 3 * i, the first digit of byte i, starts.
                const qreal label = ruler->mapTo(&w, QPoint(0, 0)).x() + ruler->labelX(i);
                const qreal digit = pane.viewport()->mapTo(&w, QPoint(0, 0)).x() + pane.columnX(line, 3 * i);
                ASSERT_NEAR(label, digit, 0.5) << "label " << i << " scrolled " << scroll;
            }
        }
    }
}

TEST_F(WindowLookTest, ComposerRulerLabelsSitOverTheTypedHexColumns) {
    TFormMain &w = Shown();
    TColumnRuler *ruler = Ruler_Above(w.PanelSend);
    ASSERT_NE(ruler, nullptr);
    // 120 bytes are formatted 16 to a line and the line breaks are removed, so all 120 bytes sit
    // on one long line that can scroll.
    w.Memo_Send->setPlainText(QString::fromStdU16String(ToHex_BYTE(TBytes(120, 0x5A), 16, u" ")).remove("\r\n"));
    QApplication::processEvents();
    for (int scroll : {0, w.Memo_Send->horizontalScrollBar()->maximum()}) {
        w.Memo_Send->horizontalScrollBar()->setValue(scroll);
        for (int i = 0; i < 91; ++i) {
            QTextCursor at(w.Memo_Send->document());
            at.setPosition(3 * i);
            const QRect caret = w.Memo_Send->cursorRect(at);
            // The digit's x is the caret rectangle's left edge plus half of whatever width it has
            // beyond the caret itself; the tolerance here is 1 pixel.
            const qreal digit = w.Memo_Send->viewport()->mapTo(&w, QPoint(0, 0)).x() + caret.x() +
                                (caret.width() - w.Memo_Send->cursorWidth()) / 2.0;
            const qreal label = ruler->mapTo(&w, QPoint(0, 0)).x() + ruler->labelX(i);
            ASSERT_NEAR(label, digit, 1.0) << "label " << i << " scrolled " << scroll;
        }
    }
}

// The banner's four lines end in the same column, as drawn, whatever fonts the CJK
// characters come from.
TEST(MonitorBanner, BordersLineUpAsDrawn) {
    // A lone pane, outside any window, is shown and grabbed as soon as it has painted.
    TMonitorPane pane;
    pane.resize(900, 400);
    pane.show();
    QApplication::processEvents();
    const QImage image = pane.viewport()->grab().toImage();
    const QColor background = pane.background();
    const int lineHeight = QFontMetrics(pane.font()).lineSpacing();
    // Scans one text row, assuming rows of lineSpacing height from y = 0, for pixels more than 120
    // from the background; with no ink it returns left = width and right = -1.
    auto inkEdges = [&](int row) {
        int left = image.width(), right = -1;
        for (int y = row * lineHeight; y < (row + 1) * lineHeight && y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (Distance(image.pixelColor(x, y), background) > 120) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return std::pair{left, right};
    };
    // Row 3 is the reference, and it must contain ink; rows 4 to 6 must start and end within 2
    // pixels of it.
    const auto border = inkEdges(3);
    ASSERT_GT(border.second, border.first);
    for (int row : {4, 5, 6}) {
        SCOPED_TRACE(row);
        const auto edges = inkEdges(row);
        EXPECT_NEAR(edges.first, border.first, 2);
        EXPECT_NEAR(edges.second, border.second, 2);
    }
}

TEST_F(WindowLookTest, ALongDevicePathIsShownWholeInTheListAndTheHint) {
    // An empty file in the test folder stands as the device, listed through the extra ports.
    const QString path = dir.filePath("serial-by-id-usb-Prolific_Technology_Inc._USB-Serial_Controller_D-if00-port0");
    QFile device(path);
    ASSERT_TRUE(device.open(QIODevice::WriteOnly));
    device.close();
    TFormMain &w = Shown({path});
    w.Combo1->setCurrentIndex(w.Combo1->findText(path));
    ASSERT_GE(w.Combo1->currentIndex(), 0);
    EXPECT_EQ(w.Combo1->toolTip(), path);
    w.Combo1->showPopup();
    QApplication::processEvents();
    // The popup's view must be at least as wide as the path's drawn text, so the entry is not cut
    // short.
    EXPECT_GE(w.Combo1->view()->width(), w.Combo1->view()->fontMetrics().horizontalAdvance(path));
    w.Combo1->hidePopup();
}

TEST_F(WindowLookTest, APortThatCameBackOpensWithoutARefresh) {
    const QString path = dir.filePath("ttyUSB0");
    auto plug = [&] {
        QFile device(path);
        // A failed assert inside the lambda returns only from the lambda; the QFile closes when it
        // goes out of scope.
        ASSERT_TRUE(device.open(QIODevice::WriteOnly));
    };
    plug();
    TFormMain &w = Shown({path});
    w.Combo1->setCurrentIndex(w.Combo1->findText(path));
    w.Action_ButtonOpenExecute();
    ASSERT_TRUE(port->connected());

    QFile::remove(path); // the adapter is pulled
    port->pull("gone");
    ASSERT_TRUE(Wait_For([&] { return !port->connected(); }));
    // After the port is lost the combo has no selection.
    EXPECT_EQ(w.Combo1->currentIndex(), -1);

    plug(); // and plugged back in
    // The list asks the system again when it opens...
    w.Combo1->showPopup();
    EXPECT_GE(w.Combo1->findText(path), 0);
    w.Combo1->hidePopup();
    // ...and opening chooses it again when nothing is chosen.
    w.Combo1->setCurrentIndex(-1);
    // Old records are cleared so that a failure prints the message this open produced, if any.
    seam.records.clear();
    w.Action_ButtonOpenExecute();
    EXPECT_TRUE(port->connected()) << (seam.records.empty() ? "" : seam.records[0].text.toStdString());
    EXPECT_EQ(w.Combo1->currentText(), path);
    ASSERT_FALSE(port->settingsAtOpen.empty());
    // The settings of the last open name the path that was chosen again.
    EXPECT_EQ(QString::fromStdString(port->settingsAtOpen.back().Port), path);
}

} // namespace
} // namespace tarn
