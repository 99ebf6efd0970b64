/*
 * Connects the monitor pane to its long-session tools. The constructor adds four commands to the
 * context menu, puts the search bar into the page's layout, puts the capture label into the bar's
 * layout, and ties the capture's signals to the label, the capture command's text and an error
 * box. Traffic then arrives through received and sent. Each records into the capture while it
 * runs, and received also appends the block to the pane, with a separate marker line only when
 * stamps are on. The capture path comes from a query function, which is a save dialog unless
 * replaced.
 */
#include "monitor/monitor_tools.h"
#include "i18n/ui_text.h"

#include "monitor/message_seam.h"
#include "monitor/search_bar.h"

#include <QAction>
#include <QBoxLayout>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>

namespace tarn {

// Counts under 1024 are whole bytes; from 1024 up to just under 1048576 they are KiB, and beyond
// that MiB, each with one decimal. For example, 1536 gives 1.5 KiB.
QString Capture_Size_Text(std::uint64_t bytes) {
    if (bytes < 1024)
        return TUi::tr("捕获: %1 B").arg(bytes);
    if (bytes < 1024 * 1024)
        return TUi::tr("捕获: %1 KiB").arg(static_cast<double>(bytes) / 1024.0, 0, 'f', 1);
    return TUi::tr("捕获: %1 MiB").arg(static_cast<double>(bytes) / 1048576.0, 0, 'f', 1);
}

TMonitorTools::TMonitorTools(TMonitorPane &pane, QMenu &menu, QWidget &page, QWidget &bar)
    : QObject(&pane), FPane(pane) {
    // The pane gets its line prefix through this function, so the prefix follows the timestamps
    // object's state at each call.
    FPane.setLinePrefix([this] { return FStamps.prefix(); });

    menu.addSeparator();
    Action_Timestamps = menu.addAction(TUi::tr("显示时间戳"));
    Action_Timestamps->setObjectName(QStringLiteral("Action_Timestamps"));
    Action_Timestamps->setCheckable(true);
    connect(Action_Timestamps, &QAction::toggled, this, [this](bool on) { FStamps.setEnabled(on); });
    Action_ScrollLock = menu.addAction(TUi::tr("滚动锁定（上翻时停止跟随）"));
    Action_ScrollLock->setObjectName(QStringLiteral("Action_ScrollLock"));
    Action_ScrollLock->setCheckable(true);
    connect(Action_ScrollLock, &QAction::toggled, &FPane, &TMonitorPane::setScrollLock);
    Action_Find = menu.addAction(TUi::tr("查找..."));
    Action_Find->setObjectName(QStringLiteral("Action_Find"));
    Action_Find->setShortcut(QKeySequence::Find);
    // The shortcut belongs to the page and its children, so Ctrl+F fires only while focus is
    // inside the page.
    Action_Find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    page.addAction(Action_Find);
    Action_Capture = menu.addAction(TUi::tr("开始捕获到文件..."));
    Action_Capture->setObjectName(QStringLiteral("Action_Capture"));
    connect(Action_Capture, &QAction::triggered, this, &TMonitorTools::Capture_Triggered);

    FSearchBar = new TSearchBar(FPane, &page);
    if (auto *layout = qobject_cast<QBoxLayout *>(page.layout()))
        layout->insertWidget(std::max(0, layout->indexOf(&bar)), FSearchBar);
    connect(Action_Find, &QAction::triggered, FSearchBar, &TSearchBar::open);

    FCaptureLabel = new QLabel(&bar);
    FCaptureLabel->setObjectName(QStringLiteral("Label_Capture"));
    FCaptureLabel->setStyleSheet(QStringLiteral("color: #ff9900;"));
    FCaptureLabel->setToolTip(TUi::tr("正在捕获到文件"));
    FCaptureLabel->hide();
    if (auto *layout = qobject_cast<QBoxLayout *>(bar.layout())) {
        // After the counters, before the stretch and the buttons.
        int at = layout->count();
        for (int i = 0; i < layout->count(); ++i)
            if (layout->itemAt(i)->spacerItem()) {
                at = i;
                break;
            }
        layout->insertWidget(at, FCaptureLabel);
    }
    connect(&FCapture, &TTrafficCapture::sizeChanged, this,
            [this](quint64 bytes) { FCaptureLabel->setText(Capture_Size_Text(bytes)); });
    connect(&FCapture, &TTrafficCapture::runningChanged, this, [this](bool running) {
        FCaptureLabel->setVisible(running);
        FCaptureLabel->setToolTip(FCapture.path());
        Action_Capture->setText(running ? TUi::tr("停止捕获") : TUi::tr("开始捕获到文件..."));
    });
    connect(&FCapture, &TTrafficCapture::failed, this, [this](const QString &message) {
        Show_Message(FPane.window(), message, TUi::tr("出错啦"), TMsgDlgType::mtError);
    });

    // The default query proposes a time-stamped name. When the chosen name has no extension, it
    // adds the chosen filter's extension, so that Capture_Format_For can tell the format from the
    // path.
    FCapturePath = [this] {
        QString filter;
        const QString name = QStringLiteral("Capture_") +
                             QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_HHmm"));
        QString path = QFileDialog::getSaveFileName(FPane.window(), TUi::tr("捕获到文件"), name,
                                                    TUi::tr("原始字节 (*.bin);;文本行：时间、方向、HEX (*.txt)"),
                                                    &filter);
        if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
            path += filter.contains(QStringLiteral("*.txt")) ? QStringLiteral(".txt") : QStringLiteral(".bin");
        return path;
    };
}

TMonitorTools::~TMonitorTools() = default;

void TMonitorTools::received(const TBytes &bytes, std::uint16_t columns) {
    // The time is read before the capture writes, so the marker's time does not include that work.
    const auto now = TMonitorTimestamps::Clock::now();
    if (FCapture.running())
        FCapture.record(TTrafficDirection::tdReceived, bytes, FStamps.localNowMs());
    // With stamps off, the marker flag is passed with the block instead of as a separate line.
    if (!FStamps.enabled()) {
        // The plain marker travels in the block's record: a block of a few bytes then
        // costs one record, not two.
        FPane.appendHex(bytes, columns, clAqua, true);
        return;
    }
    FPane.appendLine(FStamps.receivedMarker(now), clAqua);
    FPane.appendHex(bytes, columns, clAqua);
}

void TMonitorTools::sent(const TBytes &bytes) {
    // sendEnded runs even with no capture running, because the latency on later received markers
    // depends on it.
    FStamps.sendEnded();
    if (FCapture.running())
        FCapture.record(TTrafficDirection::tdSent, bytes, FStamps.localNowMs());
}

// Setting the checkable action lets its toggled signal do the work, and keeps the menu check in
// step with the state.
void TMonitorTools::setTimestamps(bool on) { Action_Timestamps->setChecked(on); }

void TMonitorTools::setScrollLock(bool on) { Action_ScrollLock->setChecked(on); }

void TMonitorTools::startCapture(const QString &path) {
    QString error;
    // A failure to start is shown in an error box; nothing is thrown to the caller.
    if (!FCapture.start(path, Capture_Format_For(path), error))
        Show_Message(FPane.window(), error, TUi::tr("出错啦"), TMsgDlgType::mtError);
}

void TMonitorTools::stopCapture() { FCapture.stop(); }

// One command serves both ways: it stops a running capture, or asks for a path and starts one. An
// empty path from the query means cancelled, and nothing happens.
void TMonitorTools::Capture_Triggered() {
    if (FCapture.running()) {
        stopCapture();
        return;
    }
    const QString path = FCapturePath ? FCapturePath() : QString();
    if (!path.isEmpty())
        startCapture(path);
}

} // namespace tarn
