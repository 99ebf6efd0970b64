/*
 * Parses the command line for both modes and runs a script once or repeatedly. ParseArguments
 * fills RunnerOptions, offering each argument to ParsePortOption first. RunScript reads either the
 * source, decoded by DecodeSourceBytes, or compiled code, and sets up the program scripter with a
 * headless environment. It then loops over compiling and executing, timing each phase.
 * ArgumentValue and BytesArgument turn command-line text into script values, and ResultText
 * formats the result.
 */
#include "cli/runner.h"

#include "cli/headless_machine.h"
#include "cli/runner_libraries.h"
#include "codec/ansi.h"
#include "codec/hex_codec.h"
#include "codec/unicode_encoding.h"
#include "engine/host/scripter.h"
#include "engine/runtime/errors.h"
#include "scripting/script_host_setup.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>

namespace tarn::cli {

namespace {

// Only an optional sign followed by digits passes, so "12a", " 12" and a lone "-" fail. An
// overflow sets errno and fails, so ArgumentValue then falls through to readFloat.
bool readInteger(const std::string &text, long long &value)
{
    if (text.empty())
        return false;
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size())
        return false;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9')
            return false;
    errno = 0;
    char *end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

bool readFloat(const std::string &text, double &value)
{
    if (text.empty() || text.find_first_of(" \t\r\n") != std::string::npos)
        return false;
    // Only decimal notation: strtod would also take "inf", "nan" and hex floats.
    for (char c : text)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // Characters are only screened above, so "1-2" passes the screen, but strtod stops at '-' and
    // the end check rejects it.
    return end != text.c_str() && *end == '\0';
}

// Options of one run that have no meaning when answering on a port.
const char *singleRunOptionGiven(const RunnerOptions &o)
{
    // Reports the first single-run option found, in this fixed order. repeat counts as given only
    // when it differs from 1, so an explicit "--repeat 1" passes.
    if (!o.routine.empty())
        return "--routine";
    if (!o.args.empty())
        return "--bytes or --arg";
    if (o.repeat != 1)
        return "--repeat";
    if (o.time)
        return "--time";
    if (!o.saveCode.empty())
        return "--save-code";
    if (!o.loadCode.empty())
        return "--load-code";
    return nullptr;
}

bool isByteArray(const Variant &v)
{
    // ResultText prints only a one-dimensional byte array as hex; other arrays become bracketed
    // lists.
    return v.isArray() && v.arrayDimCount() == 1 && v.arrayElementType() == varByte;
}

// Ctrl+C stops the run in progress; a second one ends the program as usual (the handler is
// reset when it runs), for a script blocked in a host call that never returns.
std::atomic<TatRunControl *> gInterruptTarget{nullptr};

// Runs as the signal handler, touching only the atomic pointer and RequestStop. With a null target
// the interrupt changes nothing.
extern "C" void onInterrupt(int)
{
    if (TatRunControl *control = gInterruptTarget.load())
        control->RequestStop(stUser);
}

struct InterruptStopsRun {
    struct sigaction previous {};
    // The target is stored before the handler is installed, so a signal arriving in between
    // already finds it. The previous action is kept for the destructor.
    explicit InterruptStopsRun(TatRunControl &control)
    {
        gInterruptTarget.store(&control);
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous);
    }
    ~InterruptStopsRun()
    {
        sigaction(SIGINT, &previous, nullptr);
        gInterruptTarget.store(nullptr);
    }
};

} // namespace

// Binary mode means no line-end translation. It fails when the file cannot be opened or badbit is
// set; an empty file succeeds with no bytes.
bool ReadFileBytes(const std::string &name, std::string &bytes)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string UsageText()
{
    return "usage: tarnscript [--routine NAME] [--bytes HEX] [--arg VALUE]... [--repeat N] [--recompile]\n"
           "                  [--keep-going] [--quiet] [--time] [--allow-dll] [--save-code FILE] [--load-code FILE] FILE\n" +
           PortUsageText() + "       tarnscript --help | -h | --version\n";
}

std::string VersionText()
{
    return std::string("tarnscript ") + TARN_VERSION + "\n";
}

bool ParseArguments(const std::vector<std::string> &argv, RunnerOptions &options, std::string &error)
{
    // value takes the next argument as the option's value and advances i. An option given as the
    // last argument is an error.
    auto value = [&](size_t &i, std::string &out) {
        if (i + 1 >= argv.size()) {
            error = argv[i] + " needs a value";
            return false;
        }
        out = argv[++i];
        return true;
    };
    std::vector<std::string> files;
    std::string portOption; // the first port option given
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string &a = argv[i];
        std::string v;
        // Port options are tried first. A negative result aborts with ParsePortOption's message.
        // Only the first port option taken is remembered, for the error that names it when --port
        // is absent.
        if (const int taken = ParsePortOption(argv, i, options.port, error)) {
            if (taken < 0)
                return false;
            if (portOption.empty())
                portOption = a;
        } else if (a == "--help" || a == "-h") {
            // --help and --version end parsing at once, so later arguments, even invalid ones, are
            // never checked.
            options.help = true;
            return true;
        } else if (a == "--version") {
            options.version = true;
            return true;
        } else if (a == "--routine") {
            if (!value(i, v))
                return false;
            options.routine = fromUtf8(v);
        } else if (a == "--bytes") {
            if (!value(i, v))
                return false;
            options.args.push_back(BytesArgument(v));
        } else if (a == "--arg") {
            if (!value(i, v))
                return false;
            options.args.push_back(ArgumentValue(v));
        } else if (a == "--repeat") {
            if (!value(i, v))
                return false;
            long long n = 0;
            if (!readInteger(v, n) || n < 1) {
                error = "--repeat needs a positive count, not '" + v + "'";
                return false;
            }
            options.repeat = n;
        } else if (a == "--save-code") {
            if (!value(i, options.saveCode))
                return false;
        } else if (a == "--load-code") {
            if (!value(i, options.loadCode))
                return false;
        } else if (a == "--keep-going") {
            options.keepGoing = true;
        } else if (a == "--recompile") {
            options.recompile = true;
        } else if (a == "--quiet") {
            options.quiet = true;
        } else if (a == "--time") {
            options.time = true;
        } else if (a == "--allow-dll") {
            options.allowDll = true;
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            error = "unknown option " + a;
            return false;
        } else {
            files.push_back(a);
        }
    }
    if (options.port.device.empty() && !portOption.empty()) {
        error = portOption + " needs --port DEVICE";
        return false;
    }
    if (!options.port.device.empty()) {
        if (const char *given = singleRunOptionGiven(options)) {
            error = std::string(given) + " cannot be used with --port";
            return false;
        }
    }
    if (files.size() > 1) {
        error = "more than one script file given";
        return false;
    }
    // A file may be left out only when --load-code supplies compiled code; sourceFile then stays
    // empty.
    if (files.empty() && options.loadCode.empty()) {
        error = "no script file given";
        return false;
    }
    if (!files.empty())
        options.sourceFile = files.front();
    return true;
}

// Tries integer, then decimal float, then text. "42" becomes int32, "3000000000" becomes int64
// since it exceeds INT32_MAX, "1.5e3" a double, and "abc" or "inf" a string.
Variant ArgumentValue(const std::string &text)
{
    long long n = 0;
    if (readInteger(text, n)) {
        if (n >= INT32_MIN && n <= INT32_MAX)
            return Variant(std::int32_t(n));
        return Variant(std::int64_t(n));
    }
    double d = 0;
    if (readFloat(text, d))
        return Variant(d);
    return Variant(fromUtf8(text));
}

Variant BytesArgument(const std::string &hex)
{
    return Variant::fromBytes(strToHEXByte(fromUtf8(hex)));
}

UString DecodeSourceBytes(const std::string &bytes)
{
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.data());
    const size_t size = bytes.size();
    // A UTF-8 byte order mark is skipped. FF FE goes to unicodeDecode directly.
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        return utf8Decode(data + 3, size - 3);
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE)
        return unicodeDecode(data + 2, size - 2);
    // With FE FF each byte pair is swapped before the same decoding; a trailing odd byte is left
    // as it is.
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
        TBytes swapped(data + 2, data + size);
        for (size_t i = 0; i + 1 < swapped.size(); i += 2)
            std::swap(swapped[i], swapped[i + 1]);
        return unicodeDecode(swapped);
    }
    // With no mark the text is tried as UTF-8, and ansiDecode takes over when utf8Decode throws.
    try {
        return utf8Decode(data, size);
    } catch (const Exception &) {
        return ansiDecode(data, size);
    }
}

UString ResultText(const Variant &result)
{
    // deref is applied first, so a result held by reference prints its value. Unassigned and null
    // get their own words.
    const Variant &r = result.deref();
    if (r.isEmpty())
        return u"Unassigned";
    if (r.isNull())
        return u"Null";
    if (isByteArray(r)) {
        const TBytes bytes = r.toBytes();
        return ToHex_BYTE(bytes, 16, u" ");
    }
    if (r.isArray()) {
        UString text = u"[";
        // An array of more than one dimension prints as "[]". A one-dimensional one lists its
        // elements from low to high bound through recursion, so nested arrays and byte arrays
        // print the same way.
        if (r.arrayDimCount() == 1) {
            for (std::int32_t i = r.arrayLowBound(1), hi = r.arrayHighBound(1); i <= hi; ++i) {
                if (i > r.arrayLowBound(1))
                    text += u", ";
                text += ResultText(r.arrayGet({i}));
            }
        }
        return text + u"]";
    }
    return r.toUString();
}

int RunScript(const RunnerOptions &options, std::ostream &out, std::ostream &err, std::istream &in)
{
    UString source;
    std::string code;
    if (!options.loadCode.empty()) {
        if (!ReadFileBytes(options.loadCode, code)) {
            err << "tarnscript: cannot read " << options.loadCode << '\n';
            return kExitUsage;
        }
    } else {
        std::string bytes;
        if (!ReadFileBytes(options.sourceFile, bytes)) {
            err << "tarnscript: cannot read " << options.sourceFile << '\n';
            return kExitUsage;
        }
        source = DecodeSourceBytes(bytes);
    }

    HeadlessIo io{&out, &in, options.quiet, {}};
    TRunnerEnvironment environment(io);
    // The window's set-up: program libraries as defaults, the three program strings by reference.
    TProgramScripter program;
    program.Register_ScriptObjects();
    TatPascalScripter &scripter = program.scripter();
    scripter.AllowDLLCalls = options.allowDll;

    // Installed once the scripter exists and removed when RunScript returns, so Ctrl+C stops only
    // runs made here.
    InterruptStopsRun interrupt(*scripter.RunControl());

    // Without arguments the script receives null. With them it receives one vector of all --bytes
    // and --arg values in command-line order.
    Variant input = Variant::null();
    if (!options.args.empty())
        input = Variant::createVector(options.args);

    using Clock = std::chrono::steady_clock;
    Clock::duration compileTime{}, runTime{};
    Variant result;
    // With --keep-going a failed repetition is reported and the next one runs, as the
    // window answers later blocks after a failed one; the status is the last failure's.
    int failure = kExitOk;
    bool lastFailed = false;
    for (long long n = 0; n < options.repeat; ++n) {
        // Set at the start of each pass and cleared only after a successful run. A continue after
        // a failure leaves it true, so no result is printed when the last pass failed.
        lastFailed = true;
        const auto t0 = Clock::now();
        // Compiled code that cannot be read or written is a file error; the source's own
        // faults are compile errors.
        if (!options.loadCode.empty()) {
            try {
                scripter.LoadCodeFromStream(TBytes(code.begin(), code.end()));
            } catch (const std::exception &e) {
                err << e.what() << '\n';
                return kExitUsage;
            }
        } else {
            try {
                // The same text keeps its compiled code, as in the window; --recompile
                // compiles it anyway.
                scripter.SetSourceText(source);
                if (options.recompile || !scripter.Compiled())
                    scripter.Compile();
            } catch (const std::exception &e) {
                err << e.what() << '\n';
                if (!options.keepGoing)
                    return kExitCompileError;
                failure = kExitCompileError;
                continue;
            }
        }
        // Saved only in the first pass, so --repeat writes the file once. If that pass's compile
        // fails under --keep-going, nothing is saved.
        if (n == 0 && !options.saveCode.empty()) {
            try {
                scripter.SaveCodeToFile(fromUtf8(options.saveCode));
            } catch (const std::exception &e) {
                err << e.what() << '\n';
                return kExitUsage;
            }
        }
        const auto t1 = Clock::now();
        try {
            result = options.routine.empty() ? scripter.Execute(input) : scripter.ExecuteSubroutine(options.routine, input);
        } catch (const std::exception &e) {
            err << e.what() << '\n';
            if (!options.keepGoing)
                return kExitRuntimeError;
            failure = kExitRuntimeError;
            continue;
        }
        lastFailed = false;
        const auto t2 = Clock::now();
        compileTime += t1 - t0;
        runTime += t2 - t1;
    }
    if (!lastFailed)
        out << "Result: " << toUtf8(ResultText(result)) << '\n' << std::flush;
    if (options.time) {
        auto mean = [&](Clock::duration d) {
            // The mean is in microseconds over options.repeat. Compilations comes from the current
            // script's count, or 0 when there is none.
            return std::chrono::duration<double, std::micro>(d).count() / double(options.repeat);
        };
        const TatScript *script = scripter.CurrentScript();
        err << std::fixed << std::setprecision(1) << "Compile: " << mean(compileTime) << " us\n"
            << "Run: " << mean(runTime) << " us\n"
            << "Compilations: " << (script ? script->CompileCount() : 0) << '\n';
    }
    // 0 when every repetition succeeded. With --keep-going it is the code of the latest failure,
    // even if later repetitions succeeded.
    return failure;
}

} // namespace tarn::cli
