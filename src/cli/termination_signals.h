#pragma once
// SIGINT and SIGTERM as a Qt signal: the handler only writes to a pipe, and the event loop
// hears it once the work in hand (a script run) is finished.
#include <QObject>

class QSocketNotifier;

namespace tarn::cli {

class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one instance at a time. The previous handlers come back with
    // its destruction.
    explicit TTerminationSignals(QObject *parent = nullptr);
    ~TTerminationSignals() override;

signals:
    void received(int signal);

private:
    QSocketNotifier *FNotifier = nullptr;
};

} // namespace tarn::cli
