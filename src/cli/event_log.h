#pragma once
// The port mode's output: one line per event on standard output and, with --log, appended to
// a file. Lines may carry the local time to the millisecond in front. What scripts print
// (To_Log, ShowMessage) is written to stream(), where every line becomes an event too.
#include <chrono>
#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace tarn::cli {

class TEventLog : private std::streambuf {
public:
    using Clock = std::chrono::system_clock;

    // quiet: only errors and the summary are written.
    TEventLog(std::ostream &out, bool timestamps, bool quiet);
    ~TEventLog() override;

    // Opens the file for appending; false with the reason in error.
    bool openFile(const std::string &path, std::string &error);

    bool quiet() const { return FQuiet; }
    // A traffic or script line; nothing when quiet.
    void event(std::string_view line);
    // An error or summary line, written also when quiet.
    void notice(std::string_view line);
    // Writes what the file holds back. A line written a second or more after the last flush
    // flushes too; the port mode also calls it every second and at the end.
    void flushFile();

    // Text written here is cut into lines, each an event.
    std::ostream &stream() { return FStream; }

    // "hh:mm:ss.zzz" in local time.
    static std::string TimeText(Clock::time_point t);

private:
    int overflow(int c) override;
    std::streamsize xsputn(const char *s, std::streamsize n) override;
    void write(std::string_view line);

    std::ostream &FOut;
    std::ofstream FFile;
    bool FTimestamps;
    bool FQuiet;
    std::string FPending; // text written to stream() since its last line end
    std::chrono::steady_clock::time_point FLastFlush = std::chrono::steady_clock::now();
    std::ostream FStream;
};

} // namespace tarn::cli
