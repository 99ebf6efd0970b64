/*
 * Writes event lines to an output stream and, once openFile succeeds, appends them to a file too,
 * each optionally led by the local time. The class is also the buffer behind stream(): text
 * written there gathers in FPending until a line end, then goes through event(), so script output
 * follows the quiet setting. notice() writes even when quiet. Standard output is flushed on every
 * line; the file is flushed on a line that comes a second or more after the last flush, and
 * whenever flushFile is called.
 */
#include "cli/event_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace tarn::cli {

TEventLog::TEventLog(std::ostream &out, bool timestamps, bool quiet)
    : FOut(out), FTimestamps(timestamps), FQuiet(quiet), FStream(this)
{
}

TEventLog::~TEventLog()
{
    // A last line with no line end is still written before the final flush.
    if (!FPending.empty())
        event(FPending);
    flushFile();
}

bool TEventLog::openFile(const std::string &path, std::string &error)
{
    // Binary mode writes the '\n' line ends untranslated.
    FFile.open(path, std::ios::out | std::ios::app | std::ios::binary);
    if (!FFile) {
        error = "cannot open the log " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void TEventLog::event(std::string_view line)
{
    if (!FQuiet)
        write(line);
}

void TEventLog::notice(std::string_view line) { write(line); }

void TEventLog::write(std::string_view line)
{
    std::string text;
    if (FTimestamps)
        text = TimeText(Clock::now()) + ' ';
    text += line;
    text += '\n';
    // Each line goes out at once: whoever reads the output (a test rig, a pipe) sees an event
    // when it happens. The file is flushed on a timer instead.
    FOut << text << std::flush;
    if (FFile.is_open()) {
        FFile << text;
        // The event loop's flush timer waits while a long script run holds the loop.
        if (std::chrono::steady_clock::now() - FLastFlush >= std::chrono::seconds(1))
            flushFile();
    }
}

void TEventLog::flushFile()
{
    if (FFile.is_open())
        FFile.flush();
    // Reset even without a file, so the one-second spacing counts from this call.
    FLastFlush = std::chrono::steady_clock::now();
}

std::string TEventLog::TimeText(Clock::time_point t)
{
    const std::time_t seconds = Clock::to_time_t(t);
    std::tm local{};
    localtime_r(&seconds, &local);
    // The millisecond part of the time; the remainder is negative for times before the epoch,
    // which is corrected below.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms < 0 ? ms + 1000 : ms));
    return text;
}

int TEventLog::overflow(int c)
{
    // End of file writes nothing; not_eof reports success to the stream.
    if (c == traits_type::eof())
        return traits_type::not_eof(c);
    const char ch = static_cast<char>(c);
    xsputn(&ch, 1);
    return c;
}

std::streamsize TEventLog::xsputn(const char *s, std::streamsize n)
{
    for (std::streamsize i = 0; i < n; ++i) {
        if (s[i] == '\n') {
            // A CR LF line end gives a line without the CR.
            if (!FPending.empty() && FPending.back() == '\r')
                FPending.pop_back();
            event(FPending);
            FPending.clear();
        } else {
            FPending += s[i];
        }
    }
    return n;
}

} // namespace tarn::cli
