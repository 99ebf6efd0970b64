// The About window: fixed texts, version and bitness filled when shown, click-to-close.
#include "app/about_window.h"
#include "app/theme.h"
#include "monitor/message_seam.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QStyle>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>

namespace tarn {
namespace {

TEST(AboutWindow, LayoutAndTextsWhenShown) {
    TForm_About about;
    // The window's size is fixed and it has no frame.
    EXPECT_EQ(about.size(), QSize(491, 291));
    EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("“Quessa” 可编程串口调试工具"));
    EXPECT_EQ(about.Label2->text(), QStringLiteral("“Quessa” 可编程串口调试工具"));
    EXPECT_EQ(about.Label1->text(), QStringLiteral("Tarnwick"));
    EXPECT_EQ(about.Label3->text(), QStringLiteral("版本："));
    EXPECT_EQ(about.Label4->text(), QStringLiteral("版权："));
    EXPECT_EQ(about.Label6->text(), QStringLiteral("作者："));
    EXPECT_EQ(about.Label9->text(), QStringLiteral("QQ:"));
    EXPECT_EQ(about.Label11->text(), QStringLiteral("构建："));
    EXPECT_EQ(about.Image1->width(), 193);
    // The version label is still empty after construction, and showing the window fills it.
    EXPECT_TRUE(about.Label_Version->text().isEmpty()) << "filled only when shown";

    about.show();
    EXPECT_EQ(about.Label_Version->text(), QStringLiteral(TARN_TEST_PROJECT_VERSION));
    EXPECT_EQ(about.Label_WindowsX->text(),
              sizeof(void *) == 8 ? QStringLiteral("X64 Version") : QStringLiteral("X32 Version"));
    // After show, Label11 and Label12 are hidden. Label10 is visible with a pointing-hand cursor,
    // marking it as the clickable address.
    EXPECT_FALSE(about.Label11->isVisible());
    EXPECT_FALSE(about.Label12->isVisible());
    EXPECT_TRUE(about.Label10->isVisible());
    EXPECT_EQ(about.Label10->cursor().shape(), Qt::PointingHandCursor);
}

// Each target gets a fresh window, because a click closes it. The click must close it with
// Accepted and never reach the URL opener.
TEST(AboutWindow, ClickAnywhereButTheWebAddressCloses) {
    struct Target {
        const char *name;
        QWidget *(*pick)(TForm_About &);
        QPoint at; // relative to the widget; null = its centre
    };
    const std::vector<Target> targets = {
        {"background", [](TForm_About &a) -> QWidget * { return &a; }, QPoint(480, 280)},
        {"Image1", [](TForm_About &a) -> QWidget * { return a.Image1; }, {}},
        {"Label2", [](TForm_About &a) -> QWidget * { return a.Label2; }, {}},
        {"Label_Version", [](TForm_About &a) -> QWidget * { return a.Label_Version; }, {}},
        {"Label5", [](TForm_About &a) -> QWidget * { return a.Label5; }, {}},
        {"Label8", [](TForm_About &a) -> QWidget * { return a.Label8; }, {}},
    };
    for (const auto &t : targets) {
        SCOPED_TRACE(t.name);
        TForm_About about;
        int opened = 0;
        // The stub stands in for opening a browser, so clicks on the address can be counted.
        // Returning true reports that the address opened.
        about.setUrlOpener([&](const QUrl &) {
            ++opened;
            return true;
        });
        about.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
        QTest::mouseClick(t.pick(about), Qt::LeftButton, {}, t.at);
        EXPECT_FALSE(about.isVisible());
        EXPECT_EQ(about.result(), QDialog::Accepted);
        EXPECT_EQ(opened, 0);
    }
}

TEST(AboutWindow, WebAddressOpensAndStaysOpen) {
    TForm_About about;
    QList<QUrl> opened;
    about.setUrlOpener([&](const QUrl &u) {
        opened << u;
        return true;
    });
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    // Only a click on Label10 calls the opener, with makerUrl, and the window stays open. The
    // label shows that same address as its text.
    QTest::mouseClick(about.Label10, Qt::LeftButton);
    EXPECT_TRUE(about.isVisible());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], TForm_About::makerUrl());
    EXPECT_EQ(about.Label10->text(), TForm_About::makerUrl().toString());
}

// showAboutWindow runs a modal loop and does not return until the window closes. The zero-delay
// timer fires inside that loop, finds the window as the active modal widget and clicks Label4 to
// end it.
TEST(AboutWindow, ShowAboutWindowIsModalAndReturnsWhenClicked) {
    bool sawModal = false;
    QTimer::singleShot(0, [&] {
        auto *about = qobject_cast<TForm_About *>(QApplication::activeModalWidget());
        sawModal = about != nullptr;
        if (about) QTest::mouseClick(about->Label4, Qt::LeftButton);
    });
    showAboutWindow(nullptr);
    EXPECT_TRUE(sawModal);
}

double Luminance(const QColor &c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The strongest contrast between a label's most common colour (its background) and any
// pixel of its text, as the window draws it.
double Drawn_Contrast(QWidget *window, QLabel *label) {
    // Grabs the window's pixels over the label's rectangle, as actually drawn, and counts each
    // colour.
    const QImage image = window->grab(label->geometry()).toImage();
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    // The most frequent colour is taken as the background. On a tie, max_element keeps the first,
    // which is the lowest QRgb in the ordered map.
    auto most = std::max_element(counts.begin(), counts.end(), [](auto a, auto b) { return a.second < b.second; });
    const double bg = Luminance(QColor(most->first));
    // A ratio of 1 means no contrast. White against black gives (1 + 0.05) / (0 + 0.05) = 21.
    double best = 1;
    for (auto [rgb, n] : counts) {
        const double l = Luminance(QColor(rgb));
        best = std::max(best, (std::max(l, bg) + 0.05) / (std::min(l, bg) + 0.05));
    }
    return best;
}

// Under the program's dark theme, whose sheet and palette would make plain labels light grey.
TEST(AboutWindow, TextsAreReadableUnderTheProgramsTheme) {
    // The stylesheet is read from the source tree named by TARN_SOURCE_DIR. If that variable is
    // unset, the path starts at /src and the assertion fails.
    const QString sourceDir = qEnvironmentVariable("TARN_SOURCE_DIR");
    QFile sheet(sourceDir + QStringLiteral("/src/app/resources/ruby_graphite.qss"));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly)) << sheet.fileName().toStdString();
    // The application's palette and sheet are saved here and put back after the block, so later
    // tests in the same process see the previous look.
    const QPalette oldPalette = qApp->palette();
    const QString oldSheet = qApp->styleSheet();
    Apply_Theme(*qApp);
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    {
        TForm_About about;
        about.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
        for (QLabel *label : {about.Label3, about.Label_Version, about.Label4, about.Label5, about.Label6, about.Label7,
                              about.Label8, about.Label9, about.Label10, about.Label_WindowsX, about.Label2}) {
            SCOPED_TRACE(label->objectName().toStdString() + " " + label->text().toStdString());
            // Each listed label must reach a contrast ratio of at least 4.5 between its background
            // and its most distinct pixel.
            EXPECT_GE(Drawn_Contrast(&about, label), 4.5);
        }
    }
    qApp->setStyleSheet(oldSheet);
    qApp->setPalette(oldPalette);
}

TEST(AboutWindow, AnAddressNothingCanOpenIsShownToTheUser) {
    TRecordingMessageSeam seam;
    TForm_About about;
    // An opener that fails: the click must record one message that names the address and mentions
    // a browser, and the window must stay open.
    about.setUrlOpener([](const QUrl &) { return false; });
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    QTest::mouseClick(about.Label10, Qt::LeftButton);
    ASSERT_EQ(seam.records.size(), 1u);
    EXPECT_TRUE(seam.records[0].text.contains(TForm_About::makerUrl().toString())) << seam.records[0].text.toStdString();
    EXPECT_TRUE(seam.records[0].text.contains("浏览器"));
    EXPECT_TRUE(about.isVisible());
}

} // namespace
} // namespace tarn
