// Repeated runs of an unchanged source keep the compiled code; everything a run shows must be
// what the same run shows when the source is compiled again before it: the conformance
// programs and the two templates, run several times both ways, compared in full (standard
// output with To_Log and ShowMessage lines, results, errors with their positions, status).
#include "cli/runner.h"
#include "scripting/templates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace tarn::cli {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Every repetition runs, failed or not, so errors of later runs are compared too.
Outcome run(RunnerOptions options, bool recompile)
{
    options.recompile = recompile;
    options.keepGoing = true;
    std::ostringstream out, err;
    std::istringstream in;
    Outcome o;
    o.status = RunScript(options, out, err, in);
    o.out = out.str();
    o.err = err.str();
    return o;
}

// The number of compilations the run reports with --time (its last line).
long long compilations(RunnerOptions options)
{
    options.time = true;
    const Outcome o = run(options, false);
    const auto at = o.err.rfind("Compilations: ");
    return at == std::string::npos ? -1 : std::atoll(o.err.c_str() + at + 14);
}

// Runs the options both ways and compares; kept code must have been used when the source
// compiles, unless the script changes the registry as it runs (Interpret makes a script of
// its own, with default instances, for every call), which makes the next run compile anew.
void expectSameBothWays(const RunnerOptions &options, const std::string &what, bool changesRegistry = false)
{
    SCOPED_TRACE(what);
    const Outcome fresh = run(options, true);
    const Outcome kept = run(options, false);
    EXPECT_EQ(kept.status, fresh.status);
    EXPECT_EQ(kept.out, fresh.out);
    EXPECT_EQ(kept.err, fresh.err);
    if (fresh.status != kExitCompileError && fresh.status != kExitUsage && !changesRegistry) {
        EXPECT_EQ(compilations(options), 1) << "the unchanged source was compiled again";
    }
}

// Words as the shell splits them; double quotes group.
std::vector<std::string> words(const std::string &text)
{
    std::vector<std::string> out;
    std::string word;
    bool quoted = false, any = false;
    for (char ch : text) {
        if (ch == '"') {
            quoted = !quoted;
            any = true;
        } else if ((ch == ' ' || ch == '\t') && !quoted) {
            if (any)
                out.push_back(word);
            word.clear();
            any = false;
        } else {
            word += ch;
            any = true;
        }
    }
    if (any)
        out.push_back(word);
    return out;
}

TEST(CodeReuse, ConformanceProgramsRunAlikeBothWays)
{
    const char *source = std::getenv("TARN_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const fs::path dir = fs::path(source) / "tests" / "scripts";
    std::vector<fs::path> cases;
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".pas")
            cases.push_back(entry.path());
    ASSERT_GE(cases.size(), 20u);
    const fs::path saved = fs::current_path();
    fs::current_path(dir); // the programs run where the suite runs them
    for (const fs::path &file : cases) {
        // The first line may carry the runner's options, as in the suite.
        std::ifstream in(file);
        std::string first;
        std::getline(in, first);
        std::vector<std::string> argv;
        if (first.rfind("// tarnscript:", 0) == 0)
            argv = words(first.substr(14));
        argv.push_back(file.filename().string());
        RunnerOptions options;
        std::string error;
        ASSERT_TRUE(ParseArguments(argv, options, error)) << file << ": " << error;
        options.repeat = std::max<long long>(options.repeat, 3);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
        expectSameBothWays(options, file.filename().string(), text.find("interpret(") != std::string::npos);
    }
    fs::current_path(saved);
}

TEST(CodeReuse, TemplatesRunAlikeBothWays)
{
    const fs::path dir = fs::temp_directory_path() / ("tarn_code_reuse_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::pair<const char *, UString> templates[] = {{"receive", Template_Receive()},
                                                          {"continuous", Template_ReceiveContinuous()}};
    for (const auto &[name, text] : templates) {
        const fs::path file = dir / (std::string(name) + ".pas");
        std::ofstream(file, std::ios::binary) << toUtf8(text);
        for (const char *routine : {"COM_Receive", "Timer_Function"}) {
            RunnerOptions options;
            options.sourceFile = file.string();
            options.routine = fromUtf8(routine);
            if (std::string(routine) == "COM_Receive")
                options.args.push_back(BytesArgument("01 02 03 A0 FF"));
            options.repeat = 4;
            expectSameBothWays(options, std::string(name) + " " + routine);
            // Their compiled code also passes the check made when addresses are solved.
            EXPECT_EQ(run(options, true).status, kExitOk) << name << " " << routine;
        }
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace tarn::cli
