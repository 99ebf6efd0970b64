#pragma once
// SIGINT, SIGTERM and SIGHUP as a Qt signal: the handler only writes to a pipe, and the event loop
// hears it once the work in hand (a script run) is finished.
#include <QObject>

class QSocketNotifier;

namespace tarn::cli {

class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    // Keeps SIGINT, SIGTERM and SIGHUP waiting until an instance takes them: called first thing, so
    // that a signal during start-up ends the program in order instead of killing it.
    static void HoldUntilHandled();

    // Installs the handlers (and lets held signals in); one instance at a time. The previous
    // handlers come back with its destruction.
    explicit TTerminationSignals(QObject *parent = nullptr);
    ~TTerminationSignals() override;

    // A signal came since the handlers were installed (before the event loop could say so).
    bool arrived() const;

signals:
    void received(int signal);

private:
    QSocketNotifier *FNotifier = nullptr;
};

} // namespace tarn::cli
