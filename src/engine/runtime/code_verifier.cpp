/*
 * Verifies an instruction list with one Verifier object in three passes. The operand pass checks
 * each instruction on its own, totals the globals that every inGlobalPrepare reserves, and marks
 * the calls that an inWithObject feeds. A second pass checks that try blocks nest. A worklist walk
 * then starts from each routine entry and gives every reachable instruction an owner and a stack
 * depth, checking slots, underflow, overflow and that paths which meet agree. Routine argument
 * counts come from the script information, keyed by each routine's declaration instruction, and
 * the first failure throws at once.
 */
#include "engine/runtime/code_verifier.h"

#include "engine/runtime/errors.h"
#include "engine/runtime/script_info.h"
#include "engine/runtime/virtual_machine.h"

#include <cstdint>
#include <unordered_map>

namespace tarn {

namespace {

using Code = std::vector<TSimplifiedCode *>;

// Marks a depth_ entry that no path has reached yet; 0 is a real depth, the one at a routine's
// entry.
constexpr int kUnvisited = -1;
// Upper bound shared by output offsets, call index counts and routine argument counts.
constexpr int kMaxCallOperands = 255;

class Verifier {
public:
    // Keys each routine's argument count by its declaration instruction, which Routine matches
    // against the inPrepare it walks from; routines without one are not recorded, so they verify
    // with zero arguments.
    Verifier(const Code &code, const TatScriptInfo &info) : code_(code), count_(int(code.size()))
    {
        for (int i = 0; i < info.Routines().Count(); ++i)
            if (const TatRoutineInfo *r = info.Routines()[i]; r->DeclarationInstruction())
                argCounts_[r->DeclarationInstruction()] = r->ArgCount();
    }

    void Run()
    {
        // Sized per run, so Run starts from a clean state each time it is called.
        depth_.assign(size_t(count_), kUnvisited);
        owner_.assign(size_t(count_), -1);
        withFed_.assign(size_t(count_), false);
        // This pass must finish before the walks: they read the finished globals_ total and
        // withFed_ marks, which may be set by instructions after the one being walked.
        for (int i = 0; i < count_; ++i)
            CheckOperands(i);
        CheckTryNesting();
        // The prelude is walked only when the code does not open with a routine entry; an empty
        // list walks nothing.
        if (count_ > 0 && At(0).OpCode != inPrepare)
            Routine(0, true);
        // Each inPrepare is walked once as its own routine, so routines that no inCall reaches are
        // verified too.
        for (int i = 0; i < count_; ++i)
            if (code_[size_t(i)]->OpCode == inPrepare && owner_[size_t(i)] < 0)
                Routine(i, false);
    }

private:
    // Never returns, which lets switch cases end in Fail without a break (the inBreakPoint case
    // relies on this).
    [[noreturn]] void Fail(const UString &what, int at) const
    {
        throw Exception(FormatMessage(u"Invalid compiled code: %s at instruction %d", {what, at}));
    }
    // Does no bounds check; every caller passes an index already known to lie in [0, count_).
    const TSimplifiedCode &At(int i) const { return *code_[size_t(i)]; }

    // A target may be the end of the code (a label after the last instruction ends the frame).
    void CheckTarget(int at, std::int32_t target) const
    {
        // For example, with count_ 10 a target of 10 passes and 11 fails.
        if (target < 0 || target > count_)
            Fail(u"target outside the code", at);
        // EffectOf treats a with-fed call as taking no object from the stack, which holds only
        // when it is entered from its inWithObject.
        if (target < count_ && withFed_[size_t(target)])
            Fail(u"target inside a with call", at);
    }
    // Inclusive on both ends; the 64-bit parameters take any int32 operand and the bound INT32_MAX
    // without wrapping.
    void CheckRange(int at, std::int64_t value, std::int64_t low, std::int64_t high, const char16_t *what) const
    {
        if (value < low || value > high)
            Fail(what, at);
    }

    // What can be checked of one instruction alone.
    void CheckOperands(int i)
    {
        const TSimplifiedCode &c = At(i);
        // Unknown opcodes are rejected before the switch, so later code only meets known ones.
        if (!IsValidInstruction(c.OpCode))
            Fail(u"unknown instruction", i);
        switch (c.OpCode) {
        case inBreakPoint: Fail(u"debugger instruction", i);
        case inGlobalPrepare:
            // The count is checked before it is added, so the sum stays within twice kStackSize.
            // Two reservations that each fit but together exceed kStackSize fail at the second.
            CheckRange(i, c.vInteger, 0, TatVirtualMachine::kStackSize, u"count out of range");
            globals_ += c.vInteger;
            CheckRange(i, globals_, 0, TatVirtualMachine::kStackSize, u"too many globals");
            break;
        case inPrepare:
        // The inPrepare count becomes the routine's locals in Routine, and the inArrayOf count
        // becomes its pops in EffectOf; both must fit the stack.
        case inArrayOf: CheckRange(i, c.vInteger, 0, TatVirtualMachine::kStackSize, u"count out of range"); break;
        case inSaveStackValue:
        case inLoadStackValue:
            // These counts become pops or pushes in EffectOf, so they are bounded by the temporary
            // stack.
            CheckRange(i, c.vInteger, 0, TatVirtualMachine::kTempStackSize, u"count out of range");
            break;
        case inPushConst:
        case inStoreVarConst:
        case inStoreVarRefConst: CheckRange(i, c.vByte, 0, ctNil, u"unknown constant"); break;
        case inPushOutput: CheckRange(i, c.vInteger, 0, kMaxCallOperands, u"output offset out of range"); break;
        case inPushClass:
        case inCastClass:
        case inCallClassProc: CheckRange(i, c.vInteger, -1, INT32_MAX, u"class index out of range"); break;
        case inCall:
            // Unlike jump targets, the end of the code is not allowed here; the target must be an
            // inPrepare inside the list.
            if (c.vInteger < 0 || c.vInteger >= count_ || At(c.vInteger).OpCode != inPrepare)
                Fail(u"call target is not a routine entry", i);
            break;
        case inTryFinally:
        case inTryExcept:
            // Protected block, then handler, then the rest: i < handler <= after <= end.
            if (c.vInteger <= i || c.vInteger > count_ || c.vInteger2 < c.vInteger || c.vInteger2 > count_)
                Fail(u"try block out of order", i);
            break;
        case inWithObject:
            // The bound check on i + 1 comes first, so At never reads past the end.
            if (i + 1 >= count_ || At(i + 1).OpCode != inCallProc || At(i + 1).vInteger != -1)
                Fail(u"with object not followed by its call", i);
            // Set here because the walk may reach this call before it reaches the inWithObject
            // that feeds it.
            withFed_[size_t(i + 1)] = true;
            break;
        default: break;
        }
        // Checked after the switch, so inCallClassProc gets both its class index check and this
        // one.
        if (c.OpCode == inCallProc || c.OpCode == inCallClassProc)
            CheckRange(i, c.vInteger1, 0, kMaxCallOperands, u"index count out of range");
    }

    // Try blocks nest like brackets: one starting inside another's protected block ends
    // within it, one inside the handler ends within the handler.
    void CheckTryNesting() const
    {
        // Holds the tries whose region still covers the current instruction, outermost first.
        std::vector<int> open;
        for (int i = 0; i < count_; ++i) {
            const TSimplifiedCode &c = At(i);
            if (c.OpCode != inTryFinally && c.OpCode != inTryExcept)
                continue;
            // A try closes once i reaches its after address. Inner tries end no later than outer
            // ones, so popping from the back closes them in order.
            while (!open.empty() && At(open.back()).vInteger2 <= i)
                open.pop_back();
            if (!open.empty()) {
                const TSimplifiedCode &outer = At(open.back());
                // For example, an outer try at 2 with handler 10 and after 20: an inner try at 4
                // may end by 10, and one at 11 may end by 20.
                const int end = i < outer.vInteger ? outer.vInteger : outer.vInteger2;
                if (c.vInteger2 > end)
                    Fail(u"try blocks overlap", i);
            }
            open.push_back(i);
        }
    }

    // Stack slots an instruction pops and pushes (the with call takes no object).
    struct Effect {
        int pops = 0, pushes = 0;
    };
    // Reads counts straight from operands, so it relies on the ranges CheckOperands has already
    // enforced.
    Effect EffectOf(int i) const
    {
        const TSimplifiedCode &c = At(i);
        switch (c.OpCode) {
        case inPushInteger:
        case inPushDouble:
        case inPushString:
        case inPushConst:
        case inPushOutput:
        case inPushClass:
        case inPushVar:
        case inPushVarByRef:
        case inPushGlobalVar:
        case inPushGlobalVarByRef: return {0, 1};
        case inDuplicate: return {1, 2};
        case inDuplicate2: return {2, 4};
        case inDrop2: return {2, 0};
        case inSwap2: return {2, 2};
        case inOperNeg:
        case inOperNot:
        case inCastClass:
        case inTestIfFalse:
        case inTestIfTrue: return {1, 1};
        case inJumpIfFalse:
        case inJumpIfTrue:
        case inVarTest:
        case inStoreVar:
        case inStoreVarRef:
        case inStoreGlobalVar: return {1, 0};
        case inStoreIdxVar:
        case inStoreIdxVarRef:
        // The indexes plus the stored value.
        case inStoreGlobalIdxVar: return {c.vByte + 1, 0};
        case inPushIdxVar:
        // Pops the indexes and pushes the element.
        case inPushGlobalIdxVar: return {c.vByte, 1};
        case inArrayOf: return {c.vInteger, 1};
        case inSaveStackValue: return {c.vInteger, 0};
        case inLoadStackValue: return {0, c.vInteger};
        case inCall: return {c.vByte, 0};
        case inCallProc:
        case inCallClassProc: {
            // For example, vInteger1 2 and vByte 3 pop 5, while vInteger1 2 and vByte 255 pop 3.
            int pops = c.vInteger1 + (c.vByte == 255 ? 1 : c.vByte);
            if (c.OpCode == inCallProc && c.vInteger == -1 && !withFed_[size_t(i)])
                ++pops; // the object
            return {pops, 0};
        }
        default:
            // Relies on the binary operators lying in one run of opcodes from inOperNE to
            // inOperExp.
            if (c.OpCode >= inOperNE && c.OpCode <= inOperExp) // every binary operator, inOperIs included
                return {2, 1};
            // Jumps, returns, entries and the other opcodes not listed move nothing on the stack.
            return {0, 0};
        }
    }

    void CheckLocal(int at, std::int32_t slot, int args, int locals) const
    {
        // Arguments take negative slots. With args 2 and locals 3, slots -2 to 2 pass and -3 or 3
        // fail; in the prelude args is 0, so only 0 to globals_-1 pass.
        if (slot < -args || slot >= locals)
            Fail(u"local slot out of range", at);
    }
    void CheckSlots(int i, int args, int locals) const
    {
        // The operand that holds the slot differs by opcode; inVarTestDouble keeps it in
        // vInteger1.
        const TSimplifiedCode &c = At(i);
        switch (c.OpCode) {
        case inPushVar:
        case inPushVarByRef:
        case inPushIdxVar:
        case inStoreVar:
        case inStoreVarRef:
        case inStoreIdxVar:
        case inStoreIdxVarRef:
        case inStoreVarInteger:
        case inStoreVarRefInteger:
        case inStoreVarDouble:
        case inStoreVarRefDouble:
        case inStoreVarString:
        case inStoreVarRefString:
        case inStoreVarConst:
        case inStoreVarRefConst:
        case inStoreInput:
        case inWithObject: CheckLocal(i, c.vInteger, args, locals); break;
        case inCopyVar:
        case inCopyVarRef:
            CheckLocal(i, c.vInteger, args, locals);
            CheckLocal(i, c.vInteger2, args, locals);
            break;
        case inVarTest:
        case inVarTestInteger:
        case inVarTestString: CheckLocal(i, c.vInteger2, args, locals); break;
        case inVarTestDouble: CheckLocal(i, c.vInteger1, args, locals); break;
        case inVarTestVar:
            CheckLocal(i, c.vInteger2, args, locals);
            CheckLocal(i, c.vInteger3, args, locals);
            break;
        case inPushGlobalVar:
        case inPushGlobalIdxVar:
        case inPushGlobalVarByRef:
        case inStoreGlobalVar:
        case inStoreGlobalIdxVar:
            // Checked against the total of every reservation in the code, the same bound inside
            // routines and in the prelude.
            if (c.vInteger < 0 || c.vInteger >= globals_)
                Fail(u"global slot out of range", i);
            break;
        default: break;
        }
    }

    // Every path from a routine's entry: stack depth above the locals, slots, and where the
    // routine may go. Each instruction belongs to one routine and has one depth, so this is
    // linear in the size of the code. The global prelude is checked the same way: it runs
    // from the first instruction, on the globals as its slots, up to the main block's entry.
    void Routine(int entry, bool prelude)
    {
        const TSimplifiedCode &prepare = At(entry);
        const auto known = argCounts_.find(&prepare);
        // The prelude and routines with no recorded count take no arguments.
        const int args = known == argCounts_.end() || prelude ? 0 : known->second;
        if (args < 0 || args > kMaxCallOperands)
            Fail(u"argument count out of range", entry);
        // The prelude's slots are all the reserved globals; a routine's are its inPrepare count.
        const int locals = prelude ? globals_ : prepare.vInteger;
        std::vector<int> work;
        auto reach = [&](int from, int target, int depth) {
            // Reached both by targets equal to count_ and by falling through after the last
            // instruction.
            if (target >= count_)
                return; // the end of the code ends the frame
            TSimplifiedCode &t = *code_[size_t(target)];
            // A jump back to the routine's own entry is allowed; any other entry stops the walk.
            if (t.OpCode == inPrepare && target != entry) {
                if (!prelude)
                    Fail(u"routine runs into another routine", from);
                if (depth != 0)
                    Fail(u"global prelude leaves values on the stack", from);
                return; // the main block starts here
            }
            // Tested before the depth check, since an instruction claimed by another routine
            // already has a depth.
            if (owner_[size_t(target)] >= 0 && owner_[size_t(target)] != entry)
                Fail(u"instruction shared by two routines", from);
            if (depth_[size_t(target)] == kUnvisited) {
                owner_[size_t(target)] = entry;
                depth_[size_t(target)] = depth;
                work.push_back(target);
            } else if (depth_[size_t(target)] != depth) {
                Fail(u"paths meet with different stack depths", target);
            }
        };
        // The entry starts at depth 0, with its locals below it.
        owner_[size_t(entry)] = entry;
        depth_[size_t(entry)] = 0;
        work.push_back(entry);
        // Only unvisited targets are queued, so each instruction is processed at most once.
        while (!work.empty()) {
            const int i = work.back();
            work.pop_back();
            const TSimplifiedCode &c = At(i);
            CheckSlots(i, args, locals);
            const Effect e = EffectOf(i);
            const int depth = depth_[size_t(i)];
            // For example, inDrop2 at depth 1 fails, because the pops would reach the locals.
            if (e.pops > depth)
                Fail(u"stack underflow", i);
            const int after = depth - e.pops + e.pushes;
            if (after > TatVirtualMachine::kStackSize)
                Fail(u"stack overflow", i);
            switch (c.OpCode) {
            case inRet:
            case inAbort:
            // These end the path: no successor is reached.
            case inExecFun: break;
            case inGlobalPrepare:
                // Globals may be reserved only by the prelude and only on an empty stack.
                if (!prelude || depth != 0)
                    Fail(u"globals reserved inside a routine", i);
                reach(i, i + 1, after);
                break;
            case inJump:
                // An unconditional jump reaches only its target, with no fall-through.
                CheckTarget(i, c.vInteger);
                reach(i, c.vInteger, after);
                break;
            case inJumpIfFalse:
            case inJumpIfTrue:
            case inTestIfFalse:
            case inTestIfTrue:
            case inVarTest:
            case inVarTestInteger:
            case inVarTestDouble:
            case inVarTestString:
            case inVarTestVar:
                CheckTarget(i, c.vInteger);
                // Both the target and the next instruction continue at the same depth; the test
                // forms keep their value on both paths.
                reach(i, c.vInteger, after);
                reach(i, i + 1, after);
                break;
            case inTryFinally:
            case inTryExcept:
                // The handler and what follows start with the stack as the try found it.
                CheckTarget(i, c.vInteger);
                CheckTarget(i, c.vInteger2);
                // The handler, the code after the block and the protected block all start at the
                // depth the try leaves.
                reach(i, c.vInteger, after);
                reach(i, c.vInteger2, after);
                reach(i, i + 1, after);
                break;
            default: reach(i, i + 1, after); break; // the entry too: its locals lie below depth 0
            }
        }
    }

    const Code &code_;
    const int count_;
    // Keyed by declaration instruction and matched against the entry instruction pointer.
    std::unordered_map<const TSimplifiedCode *, int> argCounts_;
    // Stack depth at the start of each instruction, above its routine's locals.
    std::vector<int> depth_;
    // The entry index of the routine that claimed each instruction, or -1.
    std::vector<int> owner_;
    // Calls that an inWithObject feeds; these pop no object.
    std::vector<bool> withFed_;
    // The sum of every inGlobalPrepare count in the list.
    int globals_ = 0;
};

} // namespace

void VerifyCompiledCode(const std::vector<TSimplifiedCode *> &code, const TatScriptInfo &info)
{
    // Returns normally only when every check passes; the verifier lives only for this call.
    Verifier(code, info).Run();
}

} // namespace tarn
