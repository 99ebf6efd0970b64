/*
 * Helpers that compile Pascal source through a TatPascalScript and turn each outcome into text
 * that tests compare with EXPECT_EQ. PascalFixture owns the script. compile() loads the source and
 * turns a thrown EatCompileError into its message. code() walks the compiled instruction chain and
 * formats each instruction with describeInstruction. run() executes the main block on the script's
 * machine and renders the returned Variant with describe. The script is built with
 * quietMachineFactory, so its machine's message, input and message-box calls return at once, and a
 * pause is cleared instead of waited on.
 */
#pragma once
// Compiles Pascal snippets with TatPascalScript and shows the result as a listing (one line
// per instruction with the operands that matter for it), as the compile error the author
// would see, or as the value the main block returns when the machine runs it.
#include "engine/pascal/pascal_script.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/scripter_link.h"
#include "engine/runtime/virtual_machine.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tarn::test {

// Answers the machine's dialog calls with fixed replies so a test run never stops to wait for a
// user.
class QuietMachine : public TatVirtualMachine {
public:
    using TatVirtualMachine::TatVirtualMachine;
    void MachineShowMessage(const UString &) override {}
    // Reports that no input was given and leaves the value argument as it was.
    bool MachineInputQuery(const UString &, const UString &, UString &) override { return false; }
    int MachineMessageBox(const UString &, int, const UString &) override { return 1; }
    // Clearing the pause instead of blocking lets execution continue rather than hang the test.
    void WaitWhilePaused() override { SetPaused(false); }
};

inline TatScript::MachineFactory quietMachineFactory()
{
    // Each script given this factory builds its own QuietMachine bound to that script.
    return [](TatScript &s) { return std::make_unique<QuietMachine>(s); };
}

// Short form used to compare UString values as std::string in gtest expectations and messages.
inline std::string u8(const UString &s) { return toUtf8(s); }

// One instruction as "name operands".
inline std::string describeInstruction(const TSimplifiedCode &c)
{
    std::ostringstream o;
    o << u8(InstructionName(c.OpCode));
    // Operands follow the name in a fixed format per opcode; e.g. a call of F with target 4 and
    // one argument prints "inCall F ->4 args 1".
    switch (c.OpCode) {
    case inPushInteger: o << ' ' << c.vInt64; break;
    case inPushDouble: o << ' ' << c.vDouble; break;
    case inPushString: o << " '" << u8(c.vString) << "'"; break;
    // vByte is widened to int so the stream prints a number instead of a character.
    case inPushConst: o << ' ' << int(c.vByte); break;
    case inPushVar: case inPushGlobalVar: case inPushVarByRef: case inPushGlobalVarByRef:
    case inStoreVar: case inStoreGlobalVar: case inStoreVarRef:
        // Printed as name@index, e.g. "x@1"; parameters have negative indexes such as "x@-1".
        o << ' ' << u8(c.vString) << '@' << c.vInteger; break;
    case inPushIdxVar: case inPushGlobalIdxVar: case inStoreIdxVar: case inStoreGlobalIdxVar: case inStoreIdxVarRef:
        o << ' ' << u8(c.vString) << '@' << c.vInteger << '[' << int(c.vByte) << ']'; break;
    case inStoreVarInteger: case inStoreVarRefInteger: o << ' ' << c.vInteger << '=' << c.vInt64; break;
    case inStoreVarDouble: case inStoreVarRefDouble: o << ' ' << c.vInteger << '=' << c.vDouble; break;
    case inStoreVarString: case inStoreVarRefString: case inStoreVarConst: case inStoreVarRefConst:
        // Only the first vInteger3 characters of vString are shown; with vString "abcd" and
        // vInteger3 2 the text is 'ab'.
        o << ' ' << c.vInteger << "='" << u8(c.vString.substr(0, size_t(c.vInteger3))) << "'";
        if (c.OpCode == inStoreVarConst || c.OpCode == inStoreVarRefConst) o << ' ' << int(c.vByte);
        break;
    case inCopyVar: case inCopyVarRef: o << ' ' << c.vInteger << "->" << c.vInteger2; break;
    case inJump: case inJumpIfFalse: case inJumpIfTrue: case inTestIfFalse: case inTestIfTrue:
        // The target is the position of an instruction in the listing, counting from 0.
        o << " ->" << c.vInteger; break;
    case inCall: o << ' ' << u8(c.vString) << " ->" << c.vInteger << " args " << int(c.vByte); break;
    case inVarTest: o << ' ' << c.vInteger2 << " eq=" << int(c.vByte) << " ->" << c.vInteger; break;
    case inPrepare: o << ' ' << u8(c.vString) << ' ' << c.vInteger; break;
    case inTryExcept: case inTryFinally: o << ' ' << c.vInteger << ' ' << c.vInteger2; break;
    case inArrayOf: case inGlobalPrepare: case inSaveStackValue: case inLoadStackValue: case inWithObject:
        o << ' ' << c.vInteger; break;
    case inCallProc: case inCallClassProc:
        // " method" appears only when vSmallInt is nonzero, which is how the expected listings
        // tell method calls from property access.
        o << ' ' << u8(c.vString) << " inst " << c.vInteger << " args " << int(c.vByte) << " idx " << c.vInteger1
          << (c.vSmallInt ? " method" : "") << " ref " << c.vInteger3; break;
    case inPushClass: case inCastClass: o << ' ' << u8(c.vString) << ' ' << c.vInteger; break;
    // Any other opcode prints its name alone, e.g. "inRet" or "inOperMul".
    default: break;
    }
    return o.str();
}

inline std::vector<std::string> listing(const TatScript &s)
{
    std::vector<std::string> out;
    // Follows Next from the first instruction until null, so entry i of the result is the
    // instruction that a jump or call target of i points at.
    for (const TSimplifiedCode *c = s.FirstInstruction(); c; c = c->Next)
        out.push_back(describeInstruction(*c));
    return out;
}

inline std::string joined(const std::vector<std::string> &lines)
{
    std::string r;
    // Each line ends in a newline, so a failed comparison of two joined listings prints one
    // instruction per line.
    for (const auto &l : lines) r += l + "\n";
    return r;
}

// A script with a machine and, optionally, a scripter link and compiler host.
struct PascalFixture {
    // Without a link the script has no scripter, so for example a uses clause fails to compile.
    explicit PascalFixture(TatScripterLink *link = nullptr) : script(link, quietMachineFactory()) {}

    void setSource(const std::string &source) { script.SetSourceCode(SplitTextLines(fromUtf8(source))); }

    // Compiles; returns "" or the compile error's message.
    std::string compile(const std::string &source)
    {
        setSource(source);
        try {
            // Only EatCompileError becomes a message; any other exception propagates to the test.
            script.Compile();
            return "";
        } catch (const EatCompileError &e) {
            return u8(e.message());
        }
    }

    // The listing of a source that must compile.
    std::vector<std::string> code(const std::string &source)
    {
        const std::string error = compile(source);
        // EXPECT rather than ASSERT: on a compile error the failure names the source, and the
        // listing the script holds is still returned.
        EXPECT_EQ(error, "") << source;
        return listing(script);
    }

    // Compiles and runs the main block; the value is described as "type:value".
    std::string run(const std::string &source)
    {
        const std::string error = compile(source);
        // The prefixes keep compile and runtime failures apart from an ordinary result string.
        if (!error.empty()) return "compile error: " + error;
        try {
            return describe(script.VirtualMachine()->Execute());
        } catch (const EatScripterRuntime &e) {
            return "runtime error: " + u8(e.OriginalMessage());
        }
    }

    // Null is checked before Empty, and both before the value kinds. Strings are quoted so 'abc'
    // differs from an unquoted value. Numbers fall through to toUString, e.g. 120 prints as "120".
    static std::string describe(const Variant &v)
    {
        if (v.isNull()) return "Null";
        if (v.isEmpty()) return "Empty";
        if (v.isArray()) return "Array";
        if (v.isBoolean()) return v.toBoolean() ? "True" : "False";
        if (v.isString()) return "'" + u8(v.toUString()) + "'";
        return u8(v.toUString());
    }

    // Reused by every call on the fixture; each compile replaces the source, so listings and
    // script info reflect only the last compiled text.
    TatPascalScript script;
};

} // namespace tarn::test
