#pragma once
// tarnscript's port mode: a headless auto-responder and device simulator. It opens a port
// and answers every received block with COM_Receive of the script, as the window's
// programmed reply does (the same program scripter, the same block boundaries, the program
// strings kept across blocks), runs Timer_Function on a period, prints one line per event
// and ends with a summary on SIGINT or SIGTERM, after --duration, or when the port is lost.
#include "cli/event_log.h"
#include "cli/responder_stats.h"
#include "cli/port_options.h"
#include "codec/ustring.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

namespace tarn {
class TComPort;
class TProgramScripter;
} // namespace tarn

namespace tarn::cli {

struct RunnerOptions;
class TTerminationSignals;

class TPortResponder : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    // `port` is open; `program` is bound to the program strings; `termination` ends the answering.
    // All must outlive this.
    TPortResponder(const PortOptions &options, UString source, TComPort &port, TProgramScripter &program,
                   TEventLog &log, TTerminationSignals &termination, QObject *parent = nullptr);
    ~TPortResponder() override;

    // Starts the timer (its first run at once) and the duration.
    void start();
    // Stops at once: the summary, the log flushed, and the event loop ends with 0, or 3
    // when a script run failed, or 4 when the port was lost. Later calls do nothing.
    void finish(bool portLost = false);
    bool finished() const { return FFinished; }

    // The script's own port write (SendData_TO_COMport_byScript): written, printed, counted.
    bool writeFromScript(const TBytes &bytes);

    const TResponderStats &stats() const { return FStats; }
    // 0, 3 or 4 as finish() chose.
    int exitStatus() const { return FExitStatus; }

private:
    void onReceived(int count);
    void answer(const TBytes &block, Clock::time_point received);
    void onTick();
    void runTimerFunction();
    // finish() now, or after the run in progress.
    void requestFinish(bool portLost = false);
    // finish() when it was asked for during the run that just ended.
    void finishIfRequested();
    // Runs the routine; false when it failed (reported and counted).
    bool run(const UString &routine, const TBytes &input, TBytes &result);
    // Writes, prints and counts bytes the responder sends; false when the port refused them.
    // A reply gives the time its block was received, for the latency.
    bool send(const TBytes &bytes, const Clock::time_point *received = nullptr);

    const PortOptions &FOptions;
    UString FSource;
    TComPort &FPort;
    TProgramScripter &FProgram;
    TEventLog &FLog;
    TResponderStats FStats;
    QTimer FTimer, FDuration, FLogFlush;
    Clock::time_point FNextTick;
    bool FRunning = false;
    bool FFinishAfterRun = false, FPortLostAfterRun = false;
    bool FFinished = false;
    int FExitStatus = 0;
};

// "01 02 03": the bytes as hex, one blank between them.
std::string HexLine(const TBytes &bytes);
// "115200 8N1, flow control none".
std::string LineSettingsText(const TComPortSettings &settings);
// The message on one line: its line ends become " | ".
std::string OneLine(const std::string &message);

// The whole port mode for parsed options: reads and compiles the script (exit 1 or 2 when
// that fails), opens the port (exit 4 with the device and the reason when it cannot), then
// answers until finished. A signal before the port is open ends it with the summary and 0,
// without opening the port. Needs a QCoreApplication.
int RunPortMode(const RunnerOptions &options, std::ostream &out, std::ostream &err);

} // namespace tarn::cli
