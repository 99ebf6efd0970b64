#include "cli/port_responder.h"

#include "cli/runner.h"
#include "cli/runner_libraries.h"
#include "cli/termination_signals.h"
#include "codec/hex_codec.h"
#include "engine/host/scripter.h"
#include "i18n/english_texts.h"
#include "scripting/script_host_setup.h"
#include "serial/qt_com_port.h"

#include <QCoreApplication>

#include <cctype>
#include <iostream>

namespace tarn::cli {

namespace {

std::uint64_t microseconds(TPortResponder::Clock::duration d)
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

// The summary, written also when quiet, and the log file flushed.
void writeSummary(TEventLog &log, const TResponderStats &stats)
{
    for (const std::string &line : stats.SummaryLines())
        log.notice(line);
    log.flushFile();
}

} // namespace

std::string HexLine(const TBytes &bytes)
{
    std::string text = toUtf8(Bytes_To_HEXStr(bytes, u" "));
    if (!text.empty())
        text.pop_back(); // the blank after the last byte
    return text;
}

std::string OneLine(const std::string &message)
{
    std::string text;
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n')
            continue;
        if (message[i] == '\r' || message[i] == '\n')
            text += " | ";
        else
            text += message[i];
    }
    return text;
}

TPortResponder::TPortResponder(const PortOptions &options, UString source, TComPort &port,
                               TProgramScripter &program, TEventLog &log, TTerminationSignals &termination,
                               QObject *parent)
    : QObject(parent), FOptions(options), FSource(std::move(source)), FPort(port), FProgram(program), FLog(log)
{
    connect(&termination, &TTerminationSignals::received, this, [this](int) { requestFinish(); });
    connect(&FPort, &TComPort::rxChar, this, &TPortResponder::onReceived);
    connect(&FPort, &TComPort::deviceLost, this, [this](const QString &message) {
        FLog.notice("ERROR port lost: " + FOptions.device + ": " + OneLine(message.toStdString()));
        requestFinish(true);
    });
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, &TPortResponder::onTick);
    FDuration.setSingleShot(true);
    connect(&FDuration, &QTimer::timeout, this, [this] { requestFinish(); });
    connect(&FLogFlush, &QTimer::timeout, this, [this] { FLog.flushFile(); });
}

TPortResponder::~TPortResponder() = default;

void TPortResponder::start()
{
    FLogFlush.start(1000);
    if (FOptions.durationMs > 0)
        FDuration.start(static_cast<int>(std::min<long long>(FOptions.durationMs, INT32_MAX)));
    if (FOptions.timerMs > 0) {
        // As the script page's timer does: one run at once, then one every period.
        FNextTick = Clock::now();
        FTimer.start(FOptions.timerMs);
        QMetaObject::invokeMethod(this, [this] { onTick(); }, Qt::QueuedConnection);
    }
}

void TPortResponder::onReceived(int count)
{
    const TBytes block = FPort.read(count);
    const Clock::time_point received = Clock::now();
    if (FFinished)
        return;
    ++FStats.blocksIn;
    FStats.bytesIn += block.size();
    if (!FLog.quiet())
        FLog.event("RX " + HexLine(block));
    if (FOptions.noReply)
        return;
    // As the window does, the reply runs from a posted event, never inside the port's
    // receive signal, so blocks keep their boundaries and their order.
    QMetaObject::invokeMethod(this, [this, block, received] { answer(block, received); }, Qt::QueuedConnection);
}

void TPortResponder::answer(const TBytes &block, Clock::time_point received)
{
    if (FFinished)
        return;
    TBytes reply;
    if (run(u"COM_Receive", block, reply) && !reply.empty())
        send(reply, &received);
    finishIfRequested();
}

void TPortResponder::onTick()
{
    if (FFinished)
        return;
    // A tick that fell due while a run was in progress is skipped, not made up later.
    const Clock::time_point now = Clock::now();
    const auto period = std::chrono::milliseconds(FOptions.timerMs);
    if (FRunning) {
        ++FStats.skippedTicks;
        return;
    }
    if (now > FNextTick + period) {
        const auto missed = (now - FNextTick) / period;
        FStats.skippedTicks += static_cast<std::uint64_t>(missed);
        FNextTick += missed * period;
    }
    FNextTick += period;
    runTimerFunction();
}

void TPortResponder::runTimerFunction()
{
    TBytes result;
    if (run(u"Timer_Function", {}, result) && !result.empty())
        send(result);
    finishIfRequested();
}

bool TPortResponder::run(const UString &routine, const TBytes &input, TBytes &result)
{
    ++FStats.runs;
    // A run started while another one lets the event loop work (Application.ProcessMessages)
    // fails as in the window; the other one is still running when it ends.
    struct Done {
        bool &running;
        const bool before;
        ~Done() { running = before; }
    } done{FRunning, FRunning};
    FRunning = true;
    try {
        result = FProgram.Run_Routine(routine, FSource, input);
        return true;
    } catch (const std::exception &e) {
        ++FStats.errors;
        FLog.notice("ERROR " + toUtf8(routine) + ": " + OneLine(e.what()));
        return false;
    }
}

bool TPortResponder::send(const TBytes &bytes, const Clock::time_point *received)
{
    if (FFinished)
        return false;
    try {
        FPort.write(bytes);
    } catch (const std::exception &e) {
        FLog.notice("ERROR write to " + FOptions.device + " failed: " + OneLine(e.what()));
        if (FPort.lost())
            requestFinish(true);
        return false;
    }
    ++FStats.blocksOut;
    FStats.bytesOut += bytes.size();
    std::string latency;
    if (received) {
        // Up to the end of the write: when the device has the reply.
        const std::uint64_t us = microseconds(Clock::now() - *received);
        FStats.latency.add(us);
        if (FOptions.timestamps)
            latency = " (latency " + MillisecondsText(us) + ")";
    }
    if (!FLog.quiet())
        FLog.event("TX " + HexLine(bytes) + latency);
    return true;
}

bool TPortResponder::writeFromScript(const TBytes &bytes)
{
    return send(bytes);
}

void TPortResponder::requestFinish(bool portLost)
{
    // Inside a run (a script that lets the event loop work) the run ends first, its reply
    // included.
    if (FRunning) {
        FFinishAfterRun = true;
        FPortLostAfterRun = FPortLostAfterRun || portLost;
        return;
    }
    finish(portLost);
}

void TPortResponder::finishIfRequested()
{
    if (FFinishAfterRun && !FRunning)
        finish(FPortLostAfterRun);
}

void TPortResponder::finish(bool portLost)
{
    if (FFinished)
        return;
    FFinished = true;
    FTimer.stop();
    FDuration.stop();
    FLogFlush.stop();
    writeSummary(FLog, FStats);
    FExitStatus = portLost ? kExitPort : FStats.errors > 0 ? kExitRuntimeError : kExitOk;
    QCoreApplication::exit(FExitStatus);
}

std::string LineSettingsText(const TComPortSettings &s)
{
    std::string flow = Property_Text(s, TComProperty::cpFlowControl);
    for (char &c : flow)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::to_string(s.effectiveBaudRate()) + ' ' + Property_Text(s, TComProperty::cpDataBits) +
           Property_Text(s, TComProperty::cpParity).front() + Property_Text(s, TComProperty::cpStopBits) +
           ", flow control " + flow;
}

// ---- the whole mode ------------------------------------------------------------------------

int RunPortMode(const RunnerOptions &options, std::ostream &out, std::ostream &err)
{
    const PortOptions &po = options.port;
    // Taken first: a signal while the script is read and compiled or the port opens ends the
    // program in order, as one while answering does.
    TTerminationSignals termination;
    // The port's messages are shared with the window, whose texts are Chinese as written;
    // tarnscript speaks English.
    const TEnglishTexts english;
    std::string bytes;
    if (!ReadFileBytes(options.sourceFile, bytes)) {
        err << "tarnscript: cannot read " << options.sourceFile << '\n';
        return kExitUsage;
    }
    const UString source = DecodeSourceBytes(bytes);

    TEventLog log(out, po.timestamps, options.quiet);
    if (!po.logFile.empty()) {
        std::string error;
        if (!log.openFile(po.logFile, error)) {
            err << "tarnscript: " << error << '\n';
            return kExitUsage;
        }
    }

    TPortResponder *responder = nullptr;
    // No input: nobody is there to answer a query on a rig or in a CI job.
    HeadlessIo io{&log.stream(), nullptr, options.quiet,
                  [&responder](const TBytes &b) { return responder && responder->writeFromScript(b); }};
    TRunnerEnvironment environment(io);
    TProgramScripter program;
    program.Register_ScriptObjects();
    program.scripter().AllowDLLCalls = options.allowDll;
    // A run that does not end is stopped as the window's Stop stops it, and reported as a
    // runtime error.
    program.scripter().RunControl()->SetTimeLimit(po.maxRunMs);

    // A script that does not compile would fail on every block: say so once, before the port
    // is opened. Each block hands the text over again, as the window does (an unchanged text
    // keeps this compiled code and runs as if compiled anew).
    try {
        program.scripter().SetSourceText(source);
        program.scripter().Compile();
    } catch (const std::exception &e) {
        err << e.what() << '\n';
        return kExitCompileError;
    }
    if (termination.arrived()) {
        // Told to stop before answering anything: the port is not opened.
        writeSummary(log, TResponderStats{});
        return kExitOk;
    }

    TQtComPort port;
    port.setSettings(po.settings);
    try {
        port.open();
    } catch (const std::exception &e) {
        // The port's own message names the device and the reason, and for a permission
        // error the group to join.
        err << "tarnscript: " << e.what() << '\n';
        return kExitPort;
    }

    log.event("Port " + po.device + " open: " + LineSettingsText(po.settings));
    TPortResponder r(po, source, port, program, log, termination);
    responder = &r;
    if (termination.arrived())
        r.finish(); // the event loop would run a first tick before it heard the signal
    else
        r.start();
    if (!r.finished())
        QCoreApplication::exec();
    // The script may end the loop itself (Application.Terminate): the same orderly end.
    r.finish();
    responder = nullptr;
    port.close();
    return r.exitStatus();
}

} // namespace tarn::cli
