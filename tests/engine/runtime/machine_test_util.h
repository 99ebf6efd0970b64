#pragma once
// Small runners shared by the machine tests: one routine around the instructions under
// test, run through the real entry point.
#include "code_assembler.h"
#include "variant_test_util.h"

#include <functional>
#include <string>

namespace tarn::test {

// Text of a failure as the script author sees it: the message before the decoration.
inline std::string runtimeOutcome(const std::function<Variant()> &f)
{
    try {
        return describe(f());
    } catch (const EatScripterRuntime &e) {
        std::string msg = toUtf8(e.OriginalMessage());
        auto cut = msg.find(" when evaluating instruction");
        return "!" + (cut == std::string::npos ? msg : msg.substr(0, cut));
    } catch (const EatInternalError &e) {
        return std::string("!") + e.what(); // refused before anything ran
    }
}

// Runs `body` as routine "T" with the given arguments (pushed as the routine's input).
inline std::string runRoutine(int args, int locals, const std::vector<Variant> &input,
                              const std::function<void(CodeAssembler &)> &body, TatScripterLink *link = nullptr)
{
    TestScript ts(link);
    CodeAssembler a(ts.script);
    a.Prepare(u"T", locals, args);
    body(a);
    a.Op(inRet);
    a.Finish();
    return runtimeOutcome([&] {
        if (input.empty())
            return ts.vm().ExecuteSubroutine(u"T");
        return ts.vm().ExecuteSubroutine(u"T", Variant::createVector(input));
    });
}

} // namespace tarn::test
