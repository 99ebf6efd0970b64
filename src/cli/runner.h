#pragma once
// tarnscript, the headless runner: compiles a script file (or loads compiled code) into a
// scripter set up as the window sets up its own, runs the main block or one routine with
// the given arguments, and prints what the script shows and its result.
//   tarnscript [--routine NAME] [--bytes HEX] [--arg VALUE]... [--repeat N] [--recompile]
//              [--keep-going] [--quiet] [--time] [--allow-dll] [--save-code FILE] [--load-code FILE] FILE
//   tarnscript --port DEVICE ... FILE (port_options.h)
//   tarnscript --help | -h | --version
#include "cli/port_options.h"
#include "codec/ustring.h"
#include "engine/runtime/variant.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace tarn::cli {

enum ExitStatus { kExitOk = 0, kExitUsage = 1, kExitCompileError = 2, kExitRuntimeError = 3, kExitPort = 4 };

struct RunnerOptions {
    std::string sourceFile;     // empty only with loadCode
    UString routine;            // empty: the main block
    std::vector<Variant> args;  // in the order given
    long long repeat = 1;
    bool recompile = false; // compile for every repetition, even when nothing changed
    bool keepGoing = false; // a failed repetition is printed and the next one runs
    bool quiet = false;
    bool time = false;
    bool allowDll = false;
    std::string saveCode;
    std::string loadCode;
    bool help = false;     // print the usage to standard output and stop
    bool version = false;  // print the program's version and stop
    PortOptions port;      // port.device set: answer on that port instead of one run
};

// Reads the command line (without the program name); false with the reason in error.
// --help, -h and --version end the reading at once: nothing after them is checked.
bool ParseArguments(const std::vector<std::string> &argv, RunnerOptions &options, std::string &error);
std::string UsageText();
// "tarnscript " and the project's version, with a line end.
std::string VersionText();

// --arg: an integer when the text reads as one (Int64 beyond 32 bits), else a float when it
// reads as one, else the text.
Variant ArgumentValue(const std::string &text);
// --bytes: a byte array read as strToHEXByte reads hex.
Variant BytesArgument(const std::string &hex);

// The whole file; false when it cannot be read.
bool ReadFileBytes(const std::string &name, std::string &bytes);
// Source text by its byte-order mark (UTF-8, UTF-16 LE or BE), else UTF-8 when the bytes are
// valid UTF-8, else the ANSI code page.
UString DecodeSourceBytes(const std::string &bytes);

// The text after "Result: ": a byte array as ToHex_BYTE(R, 16, ' '), another array as its
// elements' texts joined by ", " in brackets, Null as "Null", Empty as "Unassigned",
// anything else as its text.
UString ResultText(const Variant &result);

// The whole run; what the script shows and the result go to out, errors and timings to err.
int RunScript(const RunnerOptions &options, std::ostream &out, std::ostream &err, std::istream &in);

} // namespace tarn::cli
