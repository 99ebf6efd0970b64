#pragma once
// The monitor's tools for long sessions, wired to the pane from one place: timestamps,
// scroll lock, search and capture to file, offered in the pane's context menu (search
// also on Ctrl+F). All are off until switched on; the window only reports traffic here.
#include "codec/ustring.h"
#include "monitor/capture.h"
#include "monitor/monitor_pane.h"
#include "monitor/timestamps.h"

#include <QObject>

#include <functional>

class QAction;
class QLabel;
class QMenu;

namespace tarn {

class TSearchBar;

class TMonitorTools : public QObject {
    Q_OBJECT
public:
    // The search bar goes into `page`'s layout just above `bar`, the capture size into
    // `bar`'s layout; the commands go at the end of `menu`.
    TMonitorTools(TMonitorPane &pane, QMenu &menu, QWidget &page, QWidget &bar);
    ~TMonitorTools() override;

    // A received block: the marker line (with its time and latency when stamps are on)
    // and the hex lines at `columns` a line, in aqua; and into the capture.
    void received(const TBytes &bytes, std::uint16_t columns);
    // Bytes written to the port: into the capture, and the end of a send for the latency.
    void sent(const TBytes &bytes);

    void setTimestamps(bool on);
    void setScrollLock(bool on);
    // Asks where to capture; empty: cancelled. Defaults to a file dialog.
    void setCapturePathQuery(std::function<QString()> query) { FCapturePath = std::move(query); }
    // Starts a capture into `path` (format by its extension) or stops a running one.
    void startCapture(const QString &path);
    void stopCapture();

    TMonitorTimestamps &timestamps() { return FStamps; }
    TTrafficCapture &capture() { return FCapture; }
    TSearchBar *searchBar() const { return FSearchBar; }
    QLabel *captureLabel() const { return FCaptureLabel; }

    QAction *Action_Timestamps = nullptr;
    QAction *Action_ScrollLock = nullptr;
    QAction *Action_Find = nullptr;
    QAction *Action_Capture = nullptr;

private:
    void Capture_Triggered();

    TMonitorPane &FPane;
    TMonitorTimestamps FStamps;
    TTrafficCapture FCapture;
    TSearchBar *FSearchBar = nullptr;
    QLabel *FCaptureLabel = nullptr;
    std::function<QString()> FCapturePath;
};

// "捕获: 1.5 MiB" and the like.
QString Capture_Size_Text(std::uint64_t bytes);

} // namespace tarn
