// The About window: fixed texts, version and bitness filled when shown, click-to-close.
#include "app/about_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

namespace tarn {
namespace {

TEST(AboutWindow, LayoutAndTextsWhenShown) {
    TForm_About about;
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
    EXPECT_TRUE(about.Label_Version->text().isEmpty()) << "filled only when shown";

    about.show();
    EXPECT_EQ(about.Label_Version->text(), QStringLiteral(TARN_TEST_PROJECT_VERSION));
    EXPECT_EQ(about.Label_WindowsX->text(),
              sizeof(void *) == 8 ? QStringLiteral("X64 Version") : QStringLiteral("X32 Version"));
    EXPECT_FALSE(about.Label11->isVisible());
    EXPECT_FALSE(about.Label12->isVisible());
    EXPECT_TRUE(about.Label10->isVisible());
    EXPECT_EQ(about.Label10->cursor().shape(), Qt::PointingHandCursor);
}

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
        about.setUrlOpener([&](const QUrl &) { ++opened; });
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
    about.setUrlOpener([&](const QUrl &u) { opened << u; });
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    QTest::mouseClick(about.Label10, Qt::LeftButton);
    EXPECT_TRUE(about.isVisible());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], TForm_About::makerUrl());
    EXPECT_EQ(about.Label10->text(), TForm_About::makerUrl().toString());
}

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

} // namespace
} // namespace tarn
