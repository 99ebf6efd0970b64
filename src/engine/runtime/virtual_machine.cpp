#include "engine/runtime/virtual_machine.h"

#include "engine/runtime/breakpoints.h"
#include "engine/runtime/code_verifier.h"
#include "engine/runtime/debug_watches.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/machine_arith.h"
#include "engine/runtime/run_control.h"
#include "engine/runtime/script.h"
#include "engine/runtime/script_info.h"
#include "engine/runtime/scripter_link.h"
#include "engine/runtime/variant_vector.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarn {

namespace {

const Variant kNullSlot = Variant::null();

Variant constantValue(std::uint8_t k)
{
    switch (k) {
    case ctTrue: return Variant(true);
    case ctFalse: return Variant(false);
    case ctNull: return Variant::null();
    case ctNil: return Variant::fromByte(0);
    default: return Variant();
    }
}

// The end of a reference chain (concatenation reads through every level).
const Variant &finalValue(const Variant &v)
{
    const Variant *p = v.finalTarget();
    if (!p)
        throw Exception(u"Invalid variable reference");
    return *p;
}

const char16_t *typePrefix(TVarType t)
{
    switch (t) {
    case varSmallint: return u"Smallint:";
    case varInteger: return u"Integer:";
    case varSingle: return u"Single:";
    case varDouble: return u"Double:";
    case varCurrency: return u"Currency:";
    case varDate: return u"Date:";
    case varOleStr: return u"OleStr:";
    case varDispatch: return u"Dispatch:";
    case varError: return u"Error:";
    case varBoolean: return u"Boolean:";
    case varVariant: return u"Variant:";
    case varUnknown: return u"Unknown:";
    case varByte: return u"Byte:";
    case varWord: return u"Word:";
    case varLongWord: return u"Longword:";
    case varString: return u"String:";
    case varUString: return u"UnicodeString:";
    case varArray: return u"Array:";
    case varByRef: return u"ByRef:";
    default: return u"";
    }
}

// A text in an error message is cut after this many characters: a text of a gigabyte would
// otherwise be copied into every message and every raise that describes the stack.
constexpr std::size_t kDescribedChars = 1024;

UString describeSlot(const Variant &v)
{
    if (v.type() == varEmpty)
        return u"Empty";
    if (v.type() == varNull)
        return u"Null";
    if (v.isString() && v.rawString().size() > kDescribedChars) {
        const UString &s = v.rawString();
        std::size_t cut = kDescribedChars;
        if (s[cut - 1] >= 0xD800 && s[cut - 1] <= 0xDBFF) // keep a surrogate pair whole
            --cut;
        return typePrefix(v.type()) + s.substr(0, cut) + u"... (" + fromUtf8(std::to_string(s.size())) +
               u" characters)";
    }
    try {
        return typePrefix(v.type()) + v.toUString();
    } catch (const std::exception &) {
        return u"(unknown)";
    }
}

// Index values of one array access; arrays rarely have more than a few dimensions, so the
// common case needs no allocation.
class IndexList {
public:
    explicit IndexList(int n) : n_(size_t(n))
    {
        if (n_ > kInline)
            heap_.resize(n_);
    }
    std::int32_t &operator[](int i) { return n_ > kInline ? heap_[size_t(i)] : inline_[size_t(i)]; }
    std::span<const std::int32_t> span() const
    {
        return {n_ > kInline ? heap_.data() : inline_, n_};
    }

private:
    static constexpr size_t kInline = 8;
    size_t n_;
    std::int32_t inline_[kInline] = {};
    std::vector<std::int32_t> heap_;
};

UString messageOf(const std::exception &e)
{
    if (auto *te = dynamic_cast<const Exception *>(&e))
        return te->message();
    return fromUtf8(e.what());
}

} // namespace

// ---------------------------------------------------------------------------------------
// Handlers. Each runs one opcode; control flow changes only through FNextInstruction.

struct TatVirtualMachine::Handlers {
    using VM = TatVirtualMachine;
    using C = TSimplifiedCode;

    // Indexes are computed in 64 bits: operands of loaded code can be anything.
    static Variant &slot(VM &m, std::int64_t i)
    {
        if (static_cast<std::uint64_t>(i) >= static_cast<std::uint64_t>(m.FSlotLimit)) [[unlikely]]
            m.RaiseSlotLimit(i);
        return m.FProcStack[i];
    }
    static Variant &local(VM &m, int i) { return slot(m, std::int64_t(m.FStackBase) + i); }
    static Variant &top(VM &m)
    {
        if (m.FStackTop <= 0) [[unlikely]]
            m.StackUnderflow();
        return slot(m, m.FStackTop - 1);
    }
    static void drop(VM &m, int n)
    {
        // Unsigned: a negative count from corrupted code must not raise the top.
        if (static_cast<unsigned>(n) > static_cast<unsigned>(m.FStackTop)) [[unlikely]]
            m.StackUnderflow();
        m.FStackTop -= n;
    }
    template <class V>
    static void push(VM &m, V &&v)
    {
        if (m.FStackTop >= m.FSlotLimit) [[unlikely]]
            m.RaiseSlotLimit(m.FStackTop);
        m.FProcStack[m.FStackTop++] = std::forward<V>(v);
    }
    // Values stored through a reference or into a global are final values: a reference
    // kept there could outlive what it points at (corrupted code can build chains).
    static void writeThrough(Variant &target, const Variant &v) { target.deref() = finalValue(v); }
    // Conditions are mostly comparison results: test those without a call.
    static bool condition(const Variant &v)
    {
        const Variant &d = v.deref();
        return d.type() == varBoolean ? d.rawBoolean() : d.toBoolean();
    }

    // ---- frames and control -----------------------------------------------------------
    static void Prepare(VM &m, C &c)
    {
        const int n = c.vInteger;
        if (n < 0 || n > m.FSlotLimit - m.FStackTop) [[unlikely]] {
            if (n < 0)
                m.StackOverflow();
            m.RaiseSlotLimit(std::int64_t(m.FStackTop) + n - 1);
        }
        for (int i = 0; i < n; ++i)
            m.FProcStack[m.FStackTop + i].setNull();
        m.FStackTop += n;
        m.FPrepareInstruction = &c;
    }
    static void GlobalPrepare(VM &m, C &c)
    {
        if (c.vInteger < 0 || c.vInteger > m.FSlotLimit - m.FStackTop) [[unlikely]] {
            if (c.vInteger < 0)
                m.StackOverflow();
            m.RaiseSlotLimit(std::int64_t(m.FStackTop) + c.vInteger - 1);
        }
        m.FStackTop += c.vInteger;
    }
    // A slot and a value that hold no body: the bytes are the value, and nothing is held or
    // released, so the fast paths of a call and its return contain no call.
    [[gnu::always_inline]] static void overwrite(Variant &slot, const Variant &v)
    {
        std::memcpy(static_cast<void *>(&slot), static_cast<const void *>(&v), sizeof(Variant));
    }
    // Runs n as a frame's loop would run it next. Only where no step check would run
    // between the two (the step flag off) and the loop has no stop instruction.
    [[gnu::always_inline]] static void runNow(VM &m, C &n)
    {
        m.FCurrentInstruction = &n;
        m.FNextInstruction = n.Next;
        n.Compute.Code(m, n);
    }
    // PushOut: the PushOutput after the call runs with it (see CallPushOutput). A call that
    // can enter the callee inline is done here in one go, with the effects of callScriptSlow,
    // EnterInlineFrame and the callee's Prepare; anything else, every error included, goes
    // the general way. RunFirst: the callee's first instruction after its Prepare then runs
    // at once, as the frame's loop would run it next (the step checks off, so none would
    // run between them); address solving chooses it only where that instruction's handler
    // runs no further instruction itself, so this never nests.
    template <bool PushOut, bool RunFirst = false>
    static void callScript(VM &m, C &c)
    {
        C *target = c.Target();
        const int top = m.FStackTop;
        if (!target || target->Compute.Code != Prepare || m.FInlineLoopBase < 0 || m.FInlineTop >= kInlineFrames ||
            m.SlowPath() || m.FNestDepth >= m.NestLimit()) [[unlikely]]
            return callScriptSlow<PushOut>(m, c);
        const int n = target->vInteger;
        if (n < 0 || n > m.FSlotLimit - top) [[unlikely]]
            return callScriptSlow<PushOut>(m, c);
        // The callee's locals are nulled before the frame is entered when none holds a text
        // or array from earlier use (nothing to release); the slots nulled before one that
        // does are nulled again, with the others, where the frame has been entered.
        Variant *locals = &m.FProcStack[top];
        for (int i = 0; i < n; ++i) {
            if (locals[i].bodyId()) [[unlikely]]
                return enterReleasing<PushOut, RunFirst>(m, c, target, top, n);
            overwrite(locals[i], kNullSlot);
        }
        enterInline<PushOut, RunFirst, false>(m, c, target, top, n);
    }
    template <bool PushOut, bool RunFirst, bool Release>
    [[gnu::always_inline]] static void enterInline(VM &m, C &c, C *target, int top, int n)
    {
        const int argCount = c.vByte;
        TInlineFrame &f = m.FInlineFrames[m.FInlineTop++];
        f.Caller = m.SaveFrameRegisters();
        f.Caller.Regs.OutputBase = m.FOutputBase = top + n;
        m.FCurrentInstruction = target;
        f.ArgCount = argCount;
        f.PushOutput = PushOut;
        m.BeginFrame(argCount, &f.Caller);
        if constexpr (Release)
            for (int i = 0; i < n; ++i)
                m.FProcStack[top + i].setNull();
        m.FStackTop = top + n;
        m.FPrepareInstruction = target;
        C *first = target->Next;
        if constexpr (RunFirst)
            runNow(m, *first);
        else
            m.FNextInstruction = first;
    }
    template <bool PushOut, bool RunFirst>
    [[gnu::noinline]] static void enterReleasing(VM &m, C &c, C *target, int top, int n)
    {
        enterInline<PushOut, RunFirst, true>(m, c, target, top, n);
    }
    // Handlers that run a further instruction themselves: a call never runs one of these
    // as its callee's first.
    static bool runsFurther(TComputeCode code)
    {
        return code == JumpOn || code == Call || code == callScript<false> || code == callScript<true> ||
               code == callScript<false, true> || code == callScript<true, true> || code == PushVarRet || code == Ret;
    }
    template <bool PushOut>
    [[gnu::noinline]] static void callScriptSlow(VM &m, C &c)
    {
        C *target = c.Target();
        m.FCurrentInstruction = target;
        const std::int64_t output = std::int64_t(m.FStackTop) + (target ? target->vInteger : 0);
        if (output < 0 || output > kStackSize) [[unlikely]]
            m.StackOverflow();
        m.FOutputBase = int(output);
        if (m.FInlineLoopBase >= 0 && m.FInlineTop < kInlineFrames && !m.SlowPath()) [[likely]] {
            m.EnterInlineFrame(c.vByte, PushOut); // the loop runs the callee and ends the call
            return;
        }
        m.ExecuteFrame(c.vByte);
        drop(m, c.vByte);
        if constexpr (PushOut)
            pushOutputAfterCall(m, c);
    }
    static void Call(VM &m, C &c) { callScript<false>(m, c); }
    // Ends the frame. A frame this loop entered inline returns to its caller at once, as the
    // loop would do next (the step checks off), without leaving the loop; while a halt
    // unwinds, the loop drops its inline frames instead.
    static void endFrame(VM &m)
    {
        if (m.FInlineTop > m.FInlineLoopBase && m.FInlineLoopBase >= 0 && !m.FHalted && !m.SlowPath()) [[likely]]
            m.LeaveInlineFrame();
        else
            m.FNextInstruction = nullptr;
    }
    static void Ret(VM &m, C &) { endFrame(m); }
    static void Jump(VM &m, C &c) { m.FNextInstruction = c.Target(); }
    // A jump that runs its target at once, as a frame's loop would run it next (the step
    // checks off, so none runs between them): the back edge of a loop and the jump to a
    // routine's end cost no dispatch of their own. Only in ExecuteFrame's loop, which has no
    // stop instruction (a try block's loop stops before its end, global initialization
    // before the main block). A jump to a jump leaves it to the loop, so chains and a jump
    // to itself never nest.
    static void JumpOn(VM &m, C &c)
    {
        C *target = c.Target();
        m.FNextInstruction = target;
        if (target && m.FInlineLoopBase >= 0 && !m.SlowPath() && target->Compute.Code != JumpOn) [[likely]]
            runNow(m, *target);
    }
    static void JumpIfFalse(VM &m, C &c)
    {
        const bool b = condition(top(m));
        --m.FStackTop;
        if (!b)
            m.FNextInstruction = c.Target();
    }
    static void JumpIfTrue(VM &m, C &c)
    {
        const bool b = condition(top(m));
        --m.FStackTop;
        if (b)
            m.FNextInstruction = c.Target();
    }
    static void TestIfFalse(VM &m, C &c)
    {
        if (!condition(top(m)))
            m.FNextInstruction = c.Target();
    }
    static void TestIfTrue(VM &m, C &c)
    {
        if (condition(top(m)))
            m.FNextInstruction = c.Target();
    }
    static void Abort(VM &, C &) { throw EAbort(); }
    static void BreakPoint(VM &m, C &c)
    {
        // The hit may restore the record (run to point/line): call through a copy.
        const TMachineProc hit = c.vProc;
        if (hit)
            hit(m);
    }
    static void ExecFun(VM &m, C &) { m.RuntimeError(u"Use methods instead of obsolete user functions"); }

    // ---- pushes ---------------------------------------------------------------------------
    static void PushInteger(VM &m, C &c) { push(m, Variant(c.vInt64)); }
    static void PushDouble(VM &m, C &c) { push(m, Variant(c.vDouble)); }
    static void PushString(VM &m, C &c) { push(m, c.vCachedValue); }
    static void PushConst(VM &m, C &c) { push(m, constantValue(c.vByte)); }
    static void PushOutput(VM &m, C &c)
    {
        push(m, slot(m, std::int64_t(m.FOutputBase) + c.vInteger));
    }
    static void PushClass(VM &m, C &c) { push(m, VariantFromObject(m.ResolveClass(c, false))); }
    static void PushVar(VM &m, C &c)
    {
        Variant &src = local(m, c.vInteger);
        push(m, src.deref());
    }
    static void PushGlobalVar(VM &m, C &c)
    {
        Variant &src = slot(m, c.vInteger);
        push(m, src.deref());
    }
    static void PushVarByRef(VM &m, C &c) { push(m, Variant::byRefFinal(&local(m, c.vInteger))); }
    static void PushGlobalVarByRef(VM &m, C &c) { push(m, Variant::byRefFinal(&slot(m, c.vInteger))); }
    // An index that needs no conversion: Integer, or Int64 within the Integer range.
    static bool plainIndex(const Variant &v, std::int32_t &i)
    {
        if (v.type() == varInteger) {
            i = v.rawInteger();
            return true;
        }
        if (v.type() == varInt64 && v.rawInt64() == std::int64_t(std::int32_t(v.rawInt64()))) {
            i = std::int32_t(v.rawInt64());
            return true;
        }
        return false;
    }
    static void pushIndexed(VM &m, Variant &var, int n)
    {
        // a[i] of a one-dimensional array: the element replaces the index on the stack.
        std::int32_t i;
        if (n == 1 && m.FStackTop >= 1) {
            Variant &index = m.FProcStack[m.FStackTop - 1];
            if (plainIndex(index.deref(), i) && VariantAccess::vectorGet(var.deref(), i, index))
                return;
        }
        drop(m, n);
        Variant element = m.ReadElement(var.deref(), n, 1, m.FStackTop);
        push(m, std::move(element));
    }
    static void PushIdxVar(VM &m, C &c) { pushIndexed(m, local(m, c.vInteger), c.vByte); }
    static void PushGlobalIdxVar(VM &m, C &c) { pushIndexed(m, slot(m, c.vInteger), c.vByte); }
    static void ArrayOf(VM &m, C &c)
    {
        const int n = c.vInteger;
        if (n < 0)
            m.StackUnderflow();
        drop(m, n);
        std::vector<Variant> items;
        items.reserve(size_t(n));
        // References would point into the stack the values are leaving: store the values.
        for (int i = 0; i < n; ++i)
            items.push_back(finalValue(m.FProcStack[m.FStackTop + i]));
        push(m, Variant::createVector(std::move(items)));
    }

    // ---- stack manipulation ------------------------------------------------------------------
    static void Duplicate(VM &m, C &)
    {
        Variant v = top(m);
        push(m, std::move(v));
    }
    static void Duplicate2(VM &m, C &)
    {
        if (m.FStackTop < 2)
            m.StackUnderflow();
        const int t = m.FStackTop;
        push(m, Variant(m.FProcStack[t - 2]));
        push(m, Variant(m.FProcStack[t - 1]));
    }
    static void Drop2(VM &m, C &) { drop(m, 2); }
    static void Swap2(VM &m, C &)
    {
        if (m.FStackTop < 2)
            m.StackUnderflow();
        m.FProcStack[m.FStackTop - 1].swap(m.FProcStack[m.FStackTop - 2]);
    }
    static void SaveStackValue(VM &m, C &c)
    {
        for (int i = 0; i < c.vInteger; ++i) {
            if (m.FTempStackTop >= kTempStackSize)
                throw Exception(u"Temporary stack overflow");
            Variant &t = top(m);
            m.FTempStack[m.FTempStackTop++] = std::move(t);
            --m.FStackTop;
        }
    }
    static void LoadStackValue(VM &m, C &c)
    {
        for (int i = 0; i < c.vInteger; ++i) {
            if (m.FTempStackTop <= 0)
                throw Exception(u"Temporary stack underflow");
            push(m, std::move(m.FTempStack[--m.FTempStackTop]));
        }
    }

    // ---- operators -----------------------------------------------------------------------------
    // Replaces the two top slots by f(second, top); inlined into each operator handler.
    template <class F>
    static inline void ReplaceTopTwo(VM &m, F &&f)
    {
        const int t = m.FStackTop;
        if (t < 2) [[unlikely]]
            m.StackUnderflow();
        Variant &a = m.FProcStack[t - 2];
        a = f(a, m.FProcStack[t - 1]);
        m.FStackTop = t - 1;
    }
    template <VarOp Op>
    static void Binary(VM &m, C &)
    {
        ReplaceTopTwo(m, [](Variant &a, Variant &b) { return machineBinary<Op>(a.deref(), b.deref()); });
    }
    template <VarCmp Op>
    static void Compare(VM &m, C &)
    {
        ReplaceTopTwo(m, [](Variant &a, Variant &b) { return Variant(machineCompare<Op>(a.deref(), b.deref())); });
    }
    // Text + text appends into the left operand when nothing else holds its text (a
    // temporary such as (S + X) in S + X + Y), so chains of appends do not copy.
    static bool appendOwnedText(VM &m, int t)
    {
        Variant &a = m.FProcStack[t - 2];
        if (a.type() != varUString || a.bodyRefCount() != 1)
            return false;
        const Variant &b = m.FProcStack[t - 1].deref();
        if (b.type() != varUString)
            return false;
        a.appendTextInPlace(b.rawString());
        m.FStackTop = t - 1;
        return true;
    }
    // No breakpoint was set inside the assignment since address solving checked it: one
    // would stop the run where the local already reads the longer text.
    static bool appendWindowIntact(const C &c)
    {
        const C *store = static_cast<const C *>(c.vPointer);
        int steps = 0;
        for (const C *n = c.Next; n && ++steps <= 16; n = n->Next) {
            if (n == store)
                return n->OpCode == inStoreVar || n->OpCode == inStoreGlobalVar || n->OpCode == inStoreVarRef;
            if (n->OpCode == inBreakPoint)
                return false;
        }
        return false;
    }
    static void OperAdd(VM &m, C &c)
    {
        const int t = m.FStackTop;
        if (t >= 2 && appendOwnedText(m, t))
            return;
        Binary<VarOp::Add>(m, c);
    }
    // The variable an append's store assigns: a local, a global, or what a var argument
    // refers to. None when the slot is outside the stack.
    static Variant *appendTarget(VM &m, const C &store)
    {
        const std::int64_t x = std::int64_t(store.OpCode == inStoreGlobalVar ? 0 : m.FStackBase) + store.vInteger;
        if (x < 0 || x >= kStackSize)
            return nullptr;
        Variant &slot = m.FProcStack[x];
        return store.OpCode == inStoreVarRef ? &slot.deref() : &slot;
    }
    // OperAdd inside an assignment X := X + ... whose store is c.vPointer (address solving
    // checked that the instructions up to it only push values and add, and never read X).
    // X's text shared only by X and the left operand grows in place, so building a text by
    // appends is linear; X reads the longer text only until the store replaces it anyway.
    static void OperAddIntoLocal(VM &m, C &c) { operAddInto<localAppendTarget>(m, c); }
    static Variant *localAppendTarget(VM &m, const C &c)
    {
        return appendWindowIntact(c) ? appendTarget(m, *static_cast<const C *>(c.vPointer)) : nullptr;
    }
    // The append itself, once Target found the variable the store assigns.
    template <Variant *(*Target)(VM &, const C &)>
    static void operAddInto(VM &m, C &c)
    {
        const int t = m.FStackTop;
        if (t >= 2 && !m.SlowPath()) {
            if (appendOwnedText(m, t))
                return;
            Variant &a = m.FProcStack[t - 2];
            Variant *target = a.type() == varUString && a.bodyRefCount() == 2 ? Target(m, c) : nullptr;
            if (target && target->sharesBodyWith(a)) {
                const Variant &b = m.FProcStack[t - 1].deref();
                if (b.type() == varUString && (!m.FPendingAppend.Slot || m.FPendingAppend.Slot == target)) {
                    if (!m.FPendingAppend.Slot)
                        m.FPendingAppend = {target, a.bodyId(), a.rawString().size()};
                    a.appendTextInPlace(b.rawString());
                    m.FStackTop = t - 1;
                    return;
                }
            }
        }
        OperAdd(m, c);
    }
    // The same for X[I] := X[I] + ...: X a local or global array of variants held by that
    // variable alone, I pushed right before the store by a constant or a variable push (the
    // window checked by address solving neither reads X nor changes I). The element's text
    // shared only by the element and the left operand grows in place.
    static Variant *appendElementTarget(VM &m, const C &c)
    {
        const C *store = static_cast<const C *>(c.vPointer);
        const C *index = nullptr;
        int steps = 0;
        for (const C *n = c.Next; n && ++steps <= 16; n = n->Next) {
            if (n->OpCode == inBreakPoint)
                return nullptr;
            if (n->Next == store) {
                index = n;
                break;
            }
        }
        if (!index)
            return nullptr;
        auto slotAt = [&m](std::int64_t x) -> Variant * {
            return x >= 0 && x < m.FSlotLimit ? &m.FProcStack[x] : nullptr;
        };
        Variant *array = slotAt(std::int64_t(store->OpCode == inStoreGlobalIdxVar ? 0 : m.FStackBase) + store->vInteger);
        Variant i;
        if (index->OpCode == inPushInteger) {
            i = Variant(index->vInt64);
        } else if (const Variant *v = slotAt(std::int64_t(index->OpCode == inPushGlobalVar ? 0 : m.FStackBase) +
                                            index->vInteger)) {
            i = v->deref();
        }
        std::int32_t at;
        if (!array || !plainIndex(i, at))
            return nullptr;
        Variant &x = array->deref();
        if (x.type() != (varArray | varVariant) || x.bodyRefCount() != 1 || x.arrayDimCount() != 1 ||
            at < x.arrayLowBound(1) || at > x.arrayHighBound(1))
            return nullptr;
        const std::int32_t indexes[] = {at};
        return x.arrayElementForWrite(indexes);
    }
    static void OperAddIntoElement(VM &m, C &c) { operAddInto<appendElementTarget>(m, c); }
    // A store that ends an append assignment (X := X + ... or X[I] := X[I] + ...).
    template <void (*Store)(VM &, C &)>
    static void StoreAfterAppend(VM &m, C &c)
    {
        Store(m, c);
        m.FPendingAppend.Slot = nullptr;
    }
    static void OperNE(VM &m, C &)
    {
        ReplaceTopTwo(m, [](Variant &a, Variant &b) {
            return Variant(!machineCompare<VarCmp::Equal>(a.deref(), b.deref()));
        });
    }
    static void OperConcat(VM &m, C &)
    {
        ReplaceTopTwo(m, [](Variant &a, Variant &b) { return variantConcat(finalValue(a), finalValue(b)); });
    }
    static void OperIs(VM &m, C &)
    {
        const int t = m.FStackTop;
        if (t < 2) [[unlikely]]
            m.StackUnderflow();
        Variant &a = m.FProcStack[t - 2];
        void *object = ObjectFromVariant(a.deref());
        bool result = false;
        if (object && m.FScripter) {
            auto *cls = static_cast<TatClass *>(ObjectFromVariant(m.FProcStack[t - 1].deref()));
            result = cls && m.FScripter->ObjectInheritsFrom(object, cls);
        }
        a = Variant(result);
        m.FStackTop = t - 1;
    }
    static void OperNeg(VM &m, C &)
    {
        Variant &a = top(m);
        a = variantNeg(a.deref());
    }
    static void OperNot(VM &m, C &)
    {
        Variant &a = top(m);
        a = variantNot(a.deref());
    }

    // ---- stores ---------------------------------------------------------------------------------
    static void StoreVar(VM &m, C &c)
    {
        Variant &v = top(m);
        local(m, c.vInteger) = std::move(v);
        --m.FStackTop;
    }
    static void StoreVarRef(VM &m, C &c)
    {
        Variant &v = top(m);
        writeThrough(local(m, c.vInteger), v.deref());
        --m.FStackTop;
    }
    static void StoreGlobalVar(VM &m, C &c)
    {
        Variant &v = top(m);
        if (v.isByRef()) [[unlikely]]
            slot(m, c.vInteger) = Variant(finalValue(v));
        else
            slot(m, c.vInteger) = std::move(v);
        --m.FStackTop;
    }
    static void storeIndexed(VM &m, Variant &var, int n)
    {
        drop(m, n + 1);
        const int t = m.FStackTop;
        std::int32_t i;
        if (n == 1 && plainIndex(m.FProcStack[t + 1].deref(), i) && VariantAccess::vectorPut(var.deref(), i, m.FProcStack[t]))
            return;
        Variant value = m.FProcStack[t].deref();
        m.StoreElement(var.deref(), value, n, 1, t);
    }
    static void StoreIdxVar(VM &m, C &c) { storeIndexed(m, local(m, c.vInteger), c.vByte); }
    static void StoreGlobalIdxVar(VM &m, C &c) { storeIndexed(m, slot(m, c.vInteger), c.vByte); }
    static void StoreVarInteger(VM &m, C &c) { local(m, c.vInteger) = Variant(c.vInt64); }
    static void StoreVarRefInteger(VM &m, C &c) { writeThrough(local(m, c.vInteger), Variant(c.vInt64)); }
    static void StoreVarDouble(VM &m, C &c) { local(m, c.vInteger) = Variant(c.vDouble); }
    static void StoreVarRefDouble(VM &m, C &c) { writeThrough(local(m, c.vInteger), Variant(c.vDouble)); }
    static void StoreVarString(VM &m, C &c) { local(m, c.vInteger) = c.vCachedValue; }
    static void StoreVarRefString(VM &m, C &c) { writeThrough(local(m, c.vInteger), c.vCachedValue); }
    static void StoreVarConst(VM &m, C &c) { local(m, c.vInteger) = constantValue(c.vByte); }
    static void StoreVarRefConst(VM &m, C &c) { writeThrough(local(m, c.vInteger), constantValue(c.vByte)); }
    static void CopyVar(VM &m, C &c)
    {
        const Variant &v = local(m, c.vInteger).deref();
        local(m, c.vInteger2) = v;
    }
    static void CopyVarRef(VM &m, C &c)
    {
        Variant v = local(m, c.vInteger).deref();
        writeThrough(local(m, c.vInteger2), v);
    }
    static void StoreInput(VM &m, C &c)
    {
        Variant v = slot(m, m.FInputBase + m.FInputOffset).deref();
        local(m, c.vInteger) = std::move(v);
        ++m.FInputOffset;
    }

    // ---- superinstructions ------------------------------------------------------------------------
    // Address solving binds these to the first instruction of a run such as PushVar I,
    // PushVar Stop, OperLE, JumpIfFalse. On integer operands they do the whole run at once;
    // otherwise, and whenever the step checks are on (debugging, exec hook, a breakpoint
    // anywhere in the code), they run the first instruction's own handler and the run goes
    // on one instruction at a time, each instruction of it keeping its own handler. So the
    // run's records need not be read again: only a breakpoint rewrites one after address
    // solving. The fast path starts only what cannot fail.
    // ftJumpStore: a jump to a StoreVar (the step of a for loop), stored at once.
    enum FuseTail { ftNone, ftStore, ftJumpIfFalse, ftJumpIfTrue, ftJump, ftJumpStore };
    struct IntOperand {
        std::int64_t v;
        bool is32;
    };
    // Integer keeps its value sign-extended in the whole payload: one load serves both kinds.
    [[gnu::always_inline]] static inline bool intOf(const Variant &d, IntOperand &o)
    {
        const TVarType t = d.type();
        o = {d.rawInt64(), t == varInteger};
        return t == varInteger || t == varInt64;
    }
    struct IntResult {
        std::int64_t v;
        TVarType type; // varInteger, varInt64 or varBoolean
    };
    template <VarCmp Cmp>
    static bool cmpResult(IntOperand x, IntOperand y, IntResult &r)
    {
        r = {machineIntCompare<Cmp>(x.v, y.v) ? -1 : 0, varBoolean};
        return true;
    }
    template <TInstruction Op>
    [[gnu::always_inline]] static inline bool intResult(IntOperand x, IntOperand y, IntResult &r)
    {
        const bool both32 = x.is32 && y.is32;
        switch (Op) {
        case inOperAdd: return machineIntBinary<VarOp::Add>(x.v, y.v, both32, r.v, r.type);
        case inOperSub: return machineIntBinary<VarOp::Sub>(x.v, y.v, both32, r.v, r.type);
        case inOperMul: return machineIntBinary<VarOp::Mul>(x.v, y.v, both32, r.v, r.type);
        case inOperDiv: return machineIntBinary<VarOp::IntDiv>(x.v, y.v, both32, r.v, r.type);
        case inOperMod: return machineIntBinary<VarOp::Mod>(x.v, y.v, both32, r.v, r.type);
        case inOperAnd: return machineIntBinary<VarOp::And>(x.v, y.v, both32, r.v, r.type);
        case inOperOr: return machineIntBinary<VarOp::Or>(x.v, y.v, both32, r.v, r.type);
        case inOperXor: return machineIntBinary<VarOp::Xor>(x.v, y.v, both32, r.v, r.type);
        case inOperEqual: return cmpResult<VarCmp::Equal>(x, y, r);
        case inOperNE: return cmpResult<VarCmp::NotEqual>(x, y, r);
        case inOperLess: return cmpResult<VarCmp::Less>(x, y, r);
        case inOperLE: return cmpResult<VarCmp::LessEqual>(x, y, r);
        case inOperGreater: return cmpResult<VarCmp::Greater>(x, y, r);
        case inOperGE: return cmpResult<VarCmp::GreaterEqual>(x, y, r);
        default: return false;
        }
    }
    // Where a run with the given tail goes on (tail: the instruction after its last
    // operator), and the local a store there writes.
    static void decodeTail(TIntRun &run, C *tail, FuseTail t)
    {
        switch (t) {
        case ftNone: run.Then = tail; break;
        case ftJump: run.Then = tail->Target(); break;
        case ftStore:
            run.StoreSlot = tail->vInteger;
            run.Then = tail->Next;
            break;
        case ftJumpStore:
            run.StoreSlot = tail->Target()->vInteger;
            run.Then = tail->Target()->Next;
            break;
        case ftJumpIfFalse:
            run.Then = tail->Next;
            run.Else = tail->Target();
            break;
        case ftJumpIfTrue:
            run.Then = tail->Target();
            run.Else = tail->Next;
            break;
        }
    }
    // The frame's slots when the run's locals all lie below the slot limit (above it every
    // slot is Null, which no run takes anyway), else none.
    [[gnu::always_inline]] static inline Variant *runFrame(VM &m, const TIntRun &run)
    {
        const std::int64_t base = m.FStackBase;
        const std::uint64_t limit = static_cast<std::uint64_t>(m.FSlotLimit);
        if (static_cast<std::uint64_t>(base + run.MinSlot) >= limit || static_cast<std::uint64_t>(base + run.MaxSlot) >= limit)
            return nullptr;
        return m.FProcStack + base;
    }
    // What a recorded push pushes, when it is an integer.
    [[gnu::always_inline]] static inline bool runOperand(const Variant *frame, const TIntRun::Operand &o, IntOperand &out)
    {
        if (o.IsConst) {
            out = {o.Value, false}; // PushInteger pushes an Int64
            return true;
        }
        return intOf(frame[o.Slot].deref(), out);
    }
    // The run's end. `popped` slots of operands already on the stack go away first (the
    // result takes the lowest one's place); a store writes frame[run.StoreSlot], which the
    // caller checked.
    template <FuseTail T>
    [[gnu::always_inline]] static inline bool finishRecorded(VM &m, Variant *frame, const TIntRun &run, IntResult r,
                                                             int popped)
    {
        const int t = m.FStackTop - popped;
        if constexpr (T == ftNone || T == ftJump) {
            if (t >= m.FSlotLimit)
                return false;
            if (T == ftNone && run.Element && readElement(m, run, r, t))
                return true;
            m.FProcStack[t].setOrdinal(r.type, r.v);
            m.FStackTop = t + 1;
            m.FNextInstruction = run.Then;
        } else if constexpr (T == ftStore || T == ftJumpStore) {
            frame[run.StoreSlot].setOrdinal(r.type, r.v);
            if (popped)
                m.FStackTop = t;
            m.FPendingAppend.Slot = nullptr; // a store ends any assignment in progress
            m.FNextInstruction = run.Then;
            runAtOnce(m, run.Chain);
        } else {
            if (popped)
                m.FStackTop = t;
            m.FNextInstruction = r.v != 0 ? run.Then : run.Else;
        }
        return true;
    }
    // The element a run's result indexes, pushed in its place as the PushIdxVar after the
    // run would push it (the step checks off, so none runs between them); false, having
    // done nothing, where that instruction should run (other indexes, arrays, bounds).
    [[gnu::always_inline]] static inline bool readElement(VM &m, const TIntRun &run, IntResult r, int t)
    {
        if (r.type == varBoolean || r.v != std::int64_t(std::int32_t(r.v)))
            return false;
        const std::int64_t ax = (run.Element == 2 ? 0 : std::int64_t(m.FStackBase)) + run.ElementSlot;
        if (static_cast<std::uint64_t>(ax) >= static_cast<std::uint64_t>(m.FSlotLimit))
            return false;
        Variant &a = m.FProcStack[ax].deref();
        if (&a == &m.FProcStack[t] || !VariantAccess::vectorGet(a, std::int32_t(r.v), m.FProcStack[t]))
            return false;
        m.FStackTop = t + 1;
        m.FNextInstruction = run.Then->Next;
        return true;
    }
    // The same for a run decoded as it runs (the operator alone, its operands on the stack).
    template <FuseTail T>
    [[gnu::always_inline]] static inline bool finishRun(VM &m, C *tail, IntResult r, int popped)
    {
        TIntRun run{};
        decodeTail(run, tail, T);
        Variant *frame = m.FProcStack + m.FStackBase;
        if constexpr (T == ftStore || T == ftJumpStore) {
            const std::int64_t x = std::int64_t(m.FStackBase) + run.StoreSlot;
            if (static_cast<std::uint64_t>(x) >= static_cast<std::uint64_t>(m.FSlotLimit))
                return false;
        }
        return finishRecorded<T>(m, frame, run, r, popped);
    }
    // A statement's end runs the loop test or step after it at once, as the frame's loop
    // would run it next: only in ExecuteFrame's loop (a try block's loop has stop
    // instructions) and with the step checks off, so none would run between them. Address
    // solving names only handlers that run nothing further this way, so this never nests.
    // A for loop's step is done here without its call; should it not go (not integers), the
    // loop runs it next as it stands.
    [[gnu::always_inline]] static inline void runAtOnce(VM &m, C *n)
    {
        if (n && m.FInlineLoopBase >= 0 && !m.SlowPath()) [[likely]] {
            const TComputeCode code = n->Compute.Code;
            if (code == ForStep<true>) {
                forStep<true>(m, *static_cast<const TForStep *>(n->vPointer));
            } else if (code == ForStep<false>) {
                forStep<false>(m, *static_cast<const TForStep *>(n->vPointer));
            } else {
                runNow(m, *n);
            }
        }
    }
    // A run (Body: its fast path, false having changed nothing) that leads back to itself (a
    // loop whose body is this one statement, its step or test run at once) goes round again
    // here, as the frame's loop would run it next; should the fast path not go on a later
    // round, the loop runs the instruction as it stands.
    template <FuseTail T, class Body>
    [[gnu::always_inline]] static inline bool repeatRun(VM &m, C &c, const TIntRun &run, Body body)
    {
        const bool repeats = T == ftStore && run.Repeats; // read first: the chain may be a call
        if (!body())
            return false;
        if (!repeats) [[likely]]
            return true;
        // Only the chain can lead back here, and it runs only in a frame's loop with the step
        // checks off, which it tests itself on every round.
        while (m.FNextInstruction == &c) {
            m.FCurrentInstruction = &c;
            if (!body())
                break;
        }
        return true;
    }
    static const TIntRun &runOf(const C &c) { return *static_cast<const TIntRun *>(c.vPointer); }
    static void runOwnHandler(VM &m, C &c) { m.FComputeProcs[c.OpCode].Code(m, c); }
    // Push, push, operator[, tail].
    template <TInstruction Op, FuseTail T>
    static void FusedPushPushOp(VM &m, C &c)
    {
        if (!m.SlowPath()) [[likely]] {
            const TIntRun &run = runOf(c);
            if (repeatRun<T>(m, c, run, [&m, &run]() __attribute__((always_inline)) {
                    Variant *frame = runFrame(m, run);
                    IntOperand x, y;
                    IntResult r;
                    return frame && runOperand(frame, run.X, x) && runOperand(frame, run.Y, y) &&
                           intResult<Op>(x, y, r) && finishRecorded<T>(m, frame, run, r, 0);
                }))
                return;
        }
        runOwnHandler(m, c);
    }
    // Push, operator[, tail]: the left operand is on the stack.
    template <TInstruction Op, FuseTail T>
    static void FusedPushOp(VM &m, C &c)
    {
        if (!m.SlowPath() && m.FStackTop >= 1) [[likely]] {
            const TIntRun &run = runOf(c);
            Variant *frame = runFrame(m, run);
            IntOperand x, y;
            IntResult r;
            if (frame && intOf(m.FProcStack[m.FStackTop - 1], x) && runOperand(frame, run.Y, y) &&
                intResult<Op>(x, y, r) && finishRecorded<T>(m, frame, run, r, 1))
                return;
        }
        runOwnHandler(m, c);
    }
    // Operator, tail: both operands are on the stack.
    template <TInstruction Op, FuseTail T>
    static void FusedOp(VM &m, C &c)
    {
        const int t = m.FStackTop;
        if (!m.SlowPath() && t >= 2) [[likely]] {
            IntOperand x, y;
            IntResult r;
            if (intOf(m.FProcStack[t - 2], x) && intOf(m.FProcStack[t - 1], y) && intResult<Op>(x, y, r) &&
                finishRun<T>(m, c.Next, r, 2))
                return;
        }
        if (Op == inOperAdd && c.vPointer)
            OperAddIntoLocal(m, c); // also the end of a text append (X := X + Y)
        else
            runOwnHandler(m, c);
    }

    // Two operators over three pushes, integers throughout: shape 3 is X op2 (Y op1 Z)
    // (push, push, push, op1, op2: S + I mod 7), shape 4 is (X op1 Y) op2 Z (push, push, op1,
    // push, op2: N - 1 - I).
    template <TInstruction Op1, TInstruction Op2, FuseTail T, bool Nested>
    static void FusedTwoOps(VM &m, C &c)
    {
        if (!m.SlowPath()) [[likely]] {
            const TIntRun &run = runOf(c);
            if (repeatRun<T>(m, c, run, [&m, &run]() __attribute__((always_inline)) {
                    Variant *frame = runFrame(m, run);
                    IntOperand x, y, z;
                    IntResult r1, r;
                    if (!frame || !runOperand(frame, run.X, x) || !runOperand(frame, run.Y, y) ||
                        !runOperand(frame, run.Z, z))
                        return false;
                    if constexpr (Nested)
                        return intResult<Op1>(y, z, r1) && intResult<Op2>(x, {r1.v, r1.type == varInteger}, r) &&
                               finishRecorded<T>(m, frame, run, r, 0);
                    else
                        return intResult<Op1>(x, y, r1) && intResult<Op2>({r1.v, r1.type == varInteger}, z, r) &&
                               finishRecorded<T>(m, frame, run, r, 0);
                }))
                return;
        }
        runOwnHandler(m, c);
    }
    // A for loop's step: PushInteger step, PushVar I, OperAdd, Jump to StoreVar I, PushVar I,
    // PushVar Stop, OperLE (OperGE counting down), JumpIfFalse. On integers the whole
    // iteration's bookkeeping is one step: I advanced, stored and tested, the loop
    // continued or left (TForStep holds the run as address solving decoded it).
    template <bool Up>
    [[gnu::always_inline]] static inline bool forStep(VM &m, const TForStep &f)
    {
        const std::int64_t base = m.FStackBase;
        const std::uint64_t limit = static_cast<std::uint64_t>(m.FSlotLimit);
        const IntOperand step{f.Step, false}; // PushInteger pushes an Int64
        IntOperand i, last;
        IntResult r;
        // The run pushes two values: near the stack's end it goes its own way to the error.
        // Slots above the limit are Null, so the final value is checked against it as well.
        if (m.FStackTop > kStackSize - 2 || static_cast<std::uint64_t>(base + f.Counter) >= limit ||
            static_cast<std::uint64_t>(base + f.Stop) >= limit) [[unlikely]]
            return false;
        Variant *frame = m.FProcStack + base;
        Variant &slot = frame[f.Counter];
        const Variant &stop = frame[f.Stop].deref();
        if (intOf(slot.deref(), i) && intOf(stop, last) && intResult<inOperAdd>(step, i, r)) [[likely]] {
            // The counter held an integer or a reference to one: nothing to release.
            if (r.type == varInteger)
                new (&slot) Variant(std::int32_t(r.v));
            else
                new (&slot) Variant(r.v);
            m.FPendingAppend.Slot = nullptr; // a store ends any assignment in progress
            // The final value may be the variable just stored: through a reference, `stop`
            // reads the new value; in the slot itself, the reference there is gone.
            last.v = f.Stop == f.Counter ? r.v : stop.rawInt64();
            const bool more = Up ? r.v <= last.v : r.v >= last.v;
            m.FNextInstruction = more ? f.Body : f.Exit;
            return true;
        }
        return false;
    }
    template <bool Up>
    static void ForStep(VM &m, C &c)
    {
        if (!m.SlowPath() && forStep<Up>(m, *static_cast<const TForStep *>(c.vPointer))) [[likely]]
            return;
        runOwnHandler(m, c);
    }

    template <TInstruction Op1, TInstruction Op2>
    static TComputeCode twoOpsTail(bool nested, FuseTail t)
    {
        if (t == ftStore)
            return nested ? FusedTwoOps<Op1, Op2, ftStore, true> : FusedTwoOps<Op1, Op2, ftStore, false>;
        return nested ? FusedTwoOps<Op1, Op2, ftNone, true> : FusedTwoOps<Op1, Op2, ftNone, false>;
    }
    template <TInstruction Op1>
    static TComputeCode twoOpsSecond(bool nested, TInstruction op2, FuseTail t)
    {
        switch (op2) {
        case inOperAdd: return twoOpsTail<Op1, inOperAdd>(nested, t);
        case inOperSub: return twoOpsTail<Op1, inOperSub>(nested, t);
        default: return nullptr;
        }
    }
    // Nothing for operator pairs without a fused form.
    static TComputeCode twoOpsHandler(bool nested, TInstruction op1, TInstruction op2, FuseTail t)
    {
        switch (op1) {
        case inOperAdd: return twoOpsSecond<inOperAdd>(nested, op2, t);
        case inOperSub: return twoOpsSecond<inOperSub>(nested, op2, t);
        case inOperMul: return twoOpsSecond<inOperMul>(nested, op2, t);
        case inOperDiv: return twoOpsSecond<inOperDiv>(nested, op2, t);
        case inOperMod: return twoOpsSecond<inOperMod>(nested, op2, t);
        case inOperAnd: return twoOpsSecond<inOperAnd>(nested, op2, t);
        default: return nullptr;
        }
    }

    // A call and the PushOutput after it, when the call returns to that instruction.
    template <void (*CallHandler)(VM &, C &)>
    static void CallPushOutput(VM &m, C &c)
    {
        CallHandler(m, c);
        pushOutputAfterCall(m, c);
    }
    static void pushOutputAfterCall(VM &m, C &c)
    {
        C *p = c.Next;
        if (!m.SlowPath() && m.FNextInstruction == p && p->OpCode == inPushOutput) [[likely]] {
            m.FCurrentInstruction = p;
            PushOutput(m, *p);
            m.FNextInstruction = p->Next;
        }
    }
    // Two instructions in one dispatch, the second run as the loop would run it next (the
    // step checks off, so none runs between them): PushVar I before an element access a[I].
    template <void (*First)(VM &, C &), void (*Second)(VM &, C &)>
    static void Pair(VM &m, C &c)
    {
        First(m, c);
        C *n = c.Next;
        if (!m.SlowPath() && m.FNextInstruction == n) [[likely]] {
            m.FCurrentInstruction = n;
            m.FNextInstruction = n->Next;
            Second(m, *n);
        }
    }
    // PushVar I; StoreIdxVar a 1 (or StoreGlobalIdxVar) with I an integer and a a plain
    // vector: the element is stored from the local without pushing the index. Anything else
    // goes as the pair goes; an error is raised where the store would raise it.
    template <bool Global>
    static void StoreElementByLocal(VM &m, C &c)
    {
        C &store = *c.Next;
        const int t = m.FStackTop - 1; // the value
        const std::uint64_t limit = static_cast<std::uint64_t>(m.FSlotLimit);
        const std::int64_t ix = std::int64_t(m.FStackBase) + c.vInteger;
        const std::int64_t ax = (Global ? 0 : std::int64_t(m.FStackBase)) + store.vInteger;
        std::int32_t i;
        if (!m.SlowPath() && t >= 0 && static_cast<std::uint64_t>(ix) < limit &&
            static_cast<std::uint64_t>(ax) < limit && plainIndex(m.FProcStack[ix].deref(), i)) [[likely]] {
            // The slot the index would have taken is not written: an array read from there
            // (only corrupted code names it) goes the long way, where the index replaces it.
            Variant &array = m.FProcStack[ax].deref();
            m.FCurrentInstruction = &store;
            m.FNextInstruction = store.Next;
            m.FStackTop = t;
            if (&array != &m.FProcStack[t + 1] && VariantAccess::vectorPut(array, i, m.FProcStack[t])) [[likely]] {
                runAtOnce(m, static_cast<C *>(c.vPointer));
                return;
            }
            m.FStackTop = t + 1; // nothing was stored
            m.FCurrentInstruction = &c;
            m.FNextInstruction = c.Next;
        }
        Pair<PushVar, Global ? StoreGlobalIdxVar : StoreIdxVar>(m, c);
    }
    // PushVar I; PushIdxVar a 1 (or PushGlobalIdxVar) likewise: the element is pushed where
    // the index would have gone.
    template <bool Global>
    static void PushElementByLocal(VM &m, C &c)
    {
        C &read = *c.Next;
        const int t = m.FStackTop;
        const std::uint64_t limit = static_cast<std::uint64_t>(m.FSlotLimit);
        const std::int64_t ix = std::int64_t(m.FStackBase) + c.vInteger;
        const std::int64_t ax = (Global ? 0 : std::int64_t(m.FStackBase)) + read.vInteger;
        std::int32_t i;
        if (!m.SlowPath() && static_cast<std::uint64_t>(t) < limit && static_cast<std::uint64_t>(ix) < limit &&
            static_cast<std::uint64_t>(ax) < limit && plainIndex(m.FProcStack[ix].deref(), i) &&
            &m.FProcStack[ax].deref() != &m.FProcStack[t] && // the element must not replace its array
            VariantAccess::vectorGet(m.FProcStack[ax].deref(), i, m.FProcStack[t])) [[likely]] {
            m.FStackTop = t + 1;
            m.FCurrentInstruction = &read;
            m.FNextInstruction = read.Next;
            // if a[I] then: a Boolean element is tested by the conditional jump after the read
            // (c.vPointer, named by address solving), as that would run next.
            const Variant &e = m.FProcStack[t];
            if (C *jump = static_cast<C *>(c.vPointer); jump && e.type() == varBoolean) {
                m.FStackTop = t;
                m.FCurrentInstruction = jump;
                m.FNextInstruction = e.rawBoolean() == (jump->OpCode == inJumpIfTrue) ? jump->Target() : jump->Next;
            }
            return;
        }
        Pair<PushVar, Global ? PushGlobalIdxVar : PushIdxVar>(m, c);
    }
    // The pair for PushVar followed by `second`, none when there is none.
    static TComputeCode pushVarPair(const C &second)
    {
        const bool one = second.vByte == 1;
        switch (second.OpCode) {
        case inStoreIdxVar:
        case inStoreIdxVarRef: return one ? StoreElementByLocal<false> : Pair<PushVar, StoreIdxVar>;
        case inStoreGlobalIdxVar: return one ? StoreElementByLocal<true> : Pair<PushVar, StoreGlobalIdxVar>;
        case inPushIdxVar: return one ? PushElementByLocal<false> : Pair<PushVar, PushIdxVar>;
        case inPushGlobalIdxVar: return one ? PushElementByLocal<true> : Pair<PushVar, PushGlobalIdxVar>;
        default: return nullptr;
        }
    }
    // The registers a registry constant's getter call (c) sets, its output slot t.
    static void setGetterRegisters(VM &m, const C &c, int t)
    {
        m.FCurrentOutputArgIndex = m.FOutputBase = m.FCurrentArrayIndexBase = m.FCurrentInputArgBase = t;
        m.FCurrentObject = c.vPointer;
        m.FCurrentClass = nullptr;
    }
    // A registry constant's getter call and the PushOutput after it: what the getter would
    // leave in the output slot (slot T, which PushOutput 0 pushes) is put there directly,
    // with the registers the call would set.
    static void ConstantPushOutput(VM &m, C &c)
    {
        C *p = c.Next;
        if (m.SlowPath() || c.OpCode != inCallProc || p->OpCode != inPushOutput || p->vInteger != 0) [[unlikely]] {
            CallProc(m, c);
            return;
        }
        const int t = m.FStackTop;
        if (t >= m.FSlotLimit) [[unlikely]]
            m.RaiseSlotLimit(t);
        setGetterRegisters(m, c, t);
        m.FProcStack[t] = *static_cast<const Variant *>(c.vPointer2);
        m.FStackTop = t + 1;
        m.FCurrentInstruction = p;
        m.FNextInstruction = p->Next;
    }
    // A registry constant stored into an element: the getter's call, PushOutput 0, PushVar I,
    // StoreIdxVar a 1 (Flags[J] := False). With I an integer inside a vector that takes the
    // constant as it is, the constant goes into the element at once, and into the output
    // slot with the registers the getter would set; the index slot is left alone, as in
    // StoreElementByLocal. Anything else runs as the four instructions do.
    template <bool Global>
    static void ConstantToElement(VM &m, C &c)
    {
        C &index = *c.Next->Next, &store = *index.Next;
        const int t = m.FStackTop;
        const std::uint64_t limit = static_cast<std::uint64_t>(m.FSlotLimit);
        const std::int64_t ix = std::int64_t(m.FStackBase) + index.vInteger;
        const std::int64_t ax = (Global ? 0 : std::int64_t(m.FStackBase)) + store.vInteger;
        std::int32_t i;
        if (!m.SlowPath() && static_cast<std::uint64_t>(t) + 1 < limit && static_cast<std::uint64_t>(ix) < limit &&
            static_cast<std::uint64_t>(ax) < limit && plainIndex(m.FProcStack[ix].deref(), i)) [[likely]] {
            Variant &array = m.FProcStack[ax].deref();
            const Variant &value = *static_cast<const Variant *>(c.vPointer2);
            if (&array != &m.FProcStack[t] && &array != &m.FProcStack[t + 1] &&
                VariantAccess::vectorPutPlain(array, i, value)) [[likely]] {
                setGetterRegisters(m, c, t);
                m.FProcStack[t] = Variant(value); // no body: the copy is a plain one
                m.FNextInstruction = store.Next;
                runAtOnce(m, static_cast<C *>(index.vPointer));
                return;
            }
        }
        ConstantPushOutput(m, c);
    }
    // Leaves the innermost inline frame: the caller's registers back, the nesting counts
    // down. The record stays readable until the next call takes its place.
    [[gnu::always_inline]] static const TInlineFrame &popInlineFrame(VM &m)
    {
        const TInlineFrame &f = m.FInlineFrames[--m.FInlineTop];
        --m.FDebugStackLevel;
        --m.FNestDepth;
        m.RestoreFrameRegisters(f.Caller);
        return f;
    }
    // PushVar Result; Ret: the last two instructions of a function. Returning from a frame
    // this loop entered inline to a call whose PushOutput reads the slot the push fills (as
    // compiled code always does), the value goes to that slot and to where the PushOutput
    // puts it in one step; anything else goes the long way, which does the same.
    static void PushVarRet(VM &m, C &c)
    {
        if (m.FInlineTop <= m.FInlineLoopBase || m.FInlineLoopBase < 0 || m.FHalted || m.SlowPath()) [[unlikely]]
            return pushVarRetSlow(m, c);
        const TInlineFrame &f = m.FInlineFrames[m.FInlineTop - 1];
        C *p = f.Caller.Next;
        const int t = m.FStackTop;
        const std::int64_t r = std::int64_t(m.FStackBase) + c.vInteger;
        const int dest = f.Caller.Regs.Top - f.ArgCount;
        const std::uint64_t limit = static_cast<std::uint64_t>(m.FSlotLimit);
        if (!f.PushOutput || static_cast<std::uint64_t>(t) >= limit || static_cast<std::uint64_t>(r) >= limit ||
            std::int64_t(t) != std::int64_t(f.Caller.Regs.OutputBase) + p->vInteger || dest < 0) [[unlikely]]
            return pushVarRetSlow(m, c);
        const Variant &v = m.FProcStack[r].deref();
        Variant &pushed = m.FProcStack[t];
        Variant &out = m.FProcStack[dest];
        if (v.bodyId() || pushed.bodyId() || out.bodyId()) [[unlikely]]
            return returnCopying(m, v, t, dest);
        {
            unsigned char value[sizeof(Variant)]; // v may be either slot
            std::memcpy(value, static_cast<const void *>(&v), sizeof value);
            std::memcpy(static_cast<void *>(&pushed), value, sizeof value);
            std::memcpy(static_cast<void *>(&out), value, sizeof value);
        }
        popInlineFrame(m);
        m.FStackTop = dest + 1;
        C *q = p->Next;
        // What follows the PushOutput runs at once, as the loop would run it next, when
        // address solving found that it runs nothing further itself (p's vPointer names it).
        if (p->vPointer == q && q) [[likely]]
            return runNow(m, *q);
        m.FCurrentInstruction = p;
        m.FNextInstruction = q;
    }
    // The call's PushOutput, run as its callee returns. Out of line: a procedure's return
    // then needs no saved registers.
    [[gnu::noinline]] static void pushOutputOnReturn(VM &m, C *p)
    {
        m.FCurrentInstruction = p;
        PushOutput(m, *p);
        m.FNextInstruction = p->Next;
    }
    // The same with texts or arrays to hold and release, in the order of the instructions.
    [[gnu::noinline]] static void returnCopying(VM &m, const Variant &v, int t, int dest)
    {
        m.FProcStack[t] = v;
        C *p = popInlineFrame(m).Caller.Next;
        m.FCurrentInstruction = p;
        m.FProcStack[dest] = m.FProcStack[t];
        m.FStackTop = dest + 1;
        m.FNextInstruction = p->Next;
    }
    [[gnu::noinline]] static void pushVarRetSlow(VM &m, C &c)
    {
        PushVar(m, c);
        if (!m.SlowPath()) [[likely]]
            endFrame(m);
    }

    template <TInstruction Op, FuseTail T>
    static TComputeCode byShape(int shape)
    {
        return shape == 0 ? FusedPushPushOp<Op, T> : shape == 1 ? FusedPushOp<Op, T> : FusedOp<Op, T>;
    }
    template <TInstruction Op>
    static TComputeCode pickTail(int shape, FuseTail t)
    {
        constexpr bool comparison = Op == inOperEqual || Op == inOperNE || Op == inOperLess || Op == inOperLE ||
                                    Op == inOperGreater || Op == inOperGE;
        if constexpr (comparison) {
            switch (t) {
            case ftNone: return byShape<Op, ftNone>(shape);
            case ftJumpIfFalse: return byShape<Op, ftJumpIfFalse>(shape);
            case ftJumpIfTrue: return byShape<Op, ftJumpIfTrue>(shape);
            default: return byShape<Op, ftNone>(shape);
            }
        } else {
            switch (t) {
            case ftNone: return byShape<Op, ftNone>(shape);
            case ftStore: return byShape<Op, ftStore>(shape);
            case ftJump: return byShape<Op, ftJump>(shape);
            case ftJumpStore: return byShape<Op, ftJumpStore>(shape);
            default: return byShape<Op, ftNone>(shape);
            }
        }
    }
    // shape 0: push, push, operator; 1: push, operator; 2: operator. Nothing for others.
    static TComputeCode fusedHandler(int shape, TInstruction op, FuseTail t)
    {
        switch (op) {
        case inOperAdd: return pickTail<inOperAdd>(shape, t);
        case inOperSub: return pickTail<inOperSub>(shape, t);
        case inOperMul: return pickTail<inOperMul>(shape, t);
        case inOperDiv: return pickTail<inOperDiv>(shape, t);
        case inOperMod: return pickTail<inOperMod>(shape, t);
        case inOperAnd: return pickTail<inOperAnd>(shape, t);
        case inOperOr: return pickTail<inOperOr>(shape, t);
        case inOperXor: return pickTail<inOperXor>(shape, t);
        case inOperEqual: return pickTail<inOperEqual>(shape, t);
        case inOperNE: return pickTail<inOperNE>(shape, t);
        case inOperLess: return pickTail<inOperLess>(shape, t);
        case inOperLE: return pickTail<inOperLE>(shape, t);
        case inOperGreater: return pickTail<inOperGreater>(shape, t);
        case inOperGE: return pickTail<inOperGE>(shape, t);
        default: return nullptr;
        }
    }

    // ---- case tests -----------------------------------------------------------------------------
    static void branchOn(VM &m, C &c, bool equal)
    {
        if (std::uint8_t(equal ? 1 : 0) == c.vByte)
            m.FNextInstruction = c.Target();
    }
    static void VarTest(VM &m, C &c)
    {
        const bool eq = variantEquals(local(m, c.vInteger2).deref(), top(m).deref());
        --m.FStackTop;
        branchOn(m, c, eq);
    }
    static void VarTestInteger(VM &m, C &c)
    {
        branchOn(m, c, variantEquals(local(m, c.vInteger2).deref(), Variant(std::int32_t(c.vInteger3))));
    }
    static void VarTestDouble(VM &m, C &c)
    {
        branchOn(m, c, variantEquals(local(m, c.vInteger1).deref(), Variant(c.vDouble)));
    }
    static void VarTestString(VM &m, C &c)
    {
        branchOn(m, c, variantEquals(local(m, c.vInteger2).deref(), c.vCachedValue));
    }
    static void VarTestVar(VM &m, C &c)
    {
        branchOn(m, c, variantEquals(local(m, c.vInteger2).deref(), local(m, c.vInteger3).deref()));
    }

    // ---- host calls and objects -----------------------------------------------------------------
    static void takeCurrentObject(VM &m, C &c)
    {
        // Instance -1 takes the object from the stack; a default or script instance that
        // does not exist is no object, and takes nothing.
        m.FCurrentObject = c.vPointer;
        if (c.vInteger != -1)
            return;
        drop(m, 1);
        m.FCurrentOleObject = m.FProcStack[m.FStackTop];
        try {
            m.FCurrentObject = ObjectFromVariant(m.FProcStack[m.FStackTop].deref());
        } catch (const std::exception &) {
            m.FCurrentObject = nullptr;
        }
    }
    static void callHost(VM &m, C &c)
    {
        if (!c.vProc)
            m.RuntimeError(FormatMessage(u"Member '%s' has no handler", {c.vString}) +
                           m.FScript.SourcePositionText(c.vDebugInfo));
        c.vProc(m);
    }
    static void CallProc(VM &m, C &c)
    {
        if (m.FStackTop >= m.FSlotLimit) [[unlikely]]
            m.RaiseSlotLimit(m.FStackTop); // the host's output goes to slot T
        m.FCurrentOutputArgIndex = m.FOutputBase = m.FStackTop;
        drop(m, c.vInteger1);
        m.FCurrentArrayIndexBase = m.FStackTop;
        if (c.vByte == 255) {
            takeCurrentObject(m, c);
            drop(m, 1);
            m.FCurrentInputArgBase = m.FStackTop;
        } else {
            drop(m, c.vByte);
            m.FCurrentInputArgBase = m.FStackTop;
            takeCurrentObject(m, c);
        }
        m.FCurrentClass = nullptr;
        callHost(m, c);
    }
    // The operands of a host call that takes no object from the stack: the index values,
    // then the arguments (the value alone for a property assignment).
    static void takeOperands(VM &m, C &c)
    {
        if (m.FStackTop >= m.FSlotLimit) [[unlikely]]
            m.RaiseSlotLimit(m.FStackTop); // the host's output goes to slot T
        m.FCurrentOutputArgIndex = m.FOutputBase = m.FStackTop;
        drop(m, c.vInteger1);
        m.FCurrentArrayIndexBase = m.FStackTop;
        drop(m, c.vByte == 255 ? 1 : c.vByte);
        m.FCurrentInputArgBase = m.FStackTop;
    }
    static void CallClassProc(VM &m, C &c)
    {
        takeOperands(m, c);
        m.FCurrentObject = nullptr;
        m.FCurrentOleObject = Variant::null();
        m.FCurrentClass = static_cast<TatClass *>(c.vPointer);
        callHost(m, c);
    }
    // The call an inWithObject feeds (address solving binds it to this handler): its
    // object is the one the inWithObject left in vPointer, nil included.
    static void CallProcWith(VM &m, C &c)
    {
        takeOperands(m, c);
        m.FCurrentObject = c.vPointer;
        m.FCurrentOleObject = Variant::null();
        m.FCurrentClass = nullptr;
        callHost(m, c);
    }
    static void WithObject(VM &m, C &c)
    {
        // Only the call bound to take the with object is written to, whatever follows in
        // the list; a breakpoint on that call stands in front of the call's own record.
        C *call = c.Next;
        if (call && call->OpCode == inBreakPoint)
            call = call->Next;
        if (!call || call->Compute.Code != CallProcWith)
            m.RuntimeError(u"Invalid compiled code: with object not followed by its call");
        call->vPointer = ObjectFromVariant(local(m, c.vInteger).deref());
    }
    static void CastClass(VM &m, C &c)
    {
        TatClass *cls = m.ResolveClass(c, true);
        const UString pos = m.FScript.SourcePositionText(c.vDebugInfo);
        void *object = ObjectFromVariant(top(m).deref());
        if (!object)
            m.RuntimeError(FormatMessage(u"Invalid object to type cast (nil)" + pos, {c.vString}));
        if (!m.FScripter || !m.FScripter->ObjectInheritsFrom(object, cls))
            m.RuntimeError(FormatMessage(u"Object is not of expected class '%s'" + pos, {c.vString}));
    }

    // ---- exceptions -----------------------------------------------------------------------------
    struct NestGuard {
        VM &m;
        explicit NestGuard(VM &vm) : m(vm)
        {
            if (m.FNestDepth >= m.NestLimit())
                m.NestOverflow();
            ++m.FNestDepth;
        }
        ~NestGuard() { --m.FNestDepth; }
    };
    static void TryFinally(VM &m, C &c)
    {
        NestGuard nest(m);
        C *finallyStart = c.Target();
        C *after = c.Target2();
        const int savedTop = m.FStackTop;
        bool exitFrame = false;
        try {
            m.FCurrentInstruction = m.FNextInstruction;
            m.FStopInstruction = finallyStart;
            m.RunBlock(finallyStart, nullptr);
            m.FStopInstruction = nullptr;
            m.ClearLastException();
            exitFrame = m.FCurrentInstruction == nullptr;
        } catch (const std::exception &e) {
            m.AbandonPendingAppend();
            m.FStopInstruction = nullptr;
            // A stopped run ends at once: its finally blocks could loop as well.
            if (m.StopRequested())
                m.EndStoppedRun(e);
            m.RecordLastException(e);
            m.KeepRaisePoint(e);
            m.FStackTop = savedTop;
            try {
                runFinally(m, finallyStart, after);
            } catch (...) {
                m.DropRaisePoint(e); // the finally block's own error replaces this one
                throw;
            }
            throw;
        }
        runFinally(m, finallyStart, after);
        if (exitFrame) {
            // The function returns Result as the finally block left it.
            if (m.FReturnedBy && m.FStackTop == savedTop + 1 && !m.FHalted)
                m.FProcStack[savedTop] = local(m, m.FReturnedBy->vInteger).deref();
            m.FNextInstruction = nullptr;
        }
    }
    static void runFinally(VM &m, C *finallyStart, C *after)
    {
        m.FNextInstruction = m.FCurrentInstruction = finallyStart;
        m.FStopInstruction = after;
        struct ClearStop {
            VM &m;
            ~ClearStop() { m.FStopInstruction = nullptr; }
        } clearStop{m};
        m.RunBlock(after, nullptr);
        m.FNextInstruction = m.FCurrentInstruction;
    }
    static void TryExcept(VM &m, C &c)
    {
        NestGuard nest(m);
        C *exceptStart = c.Target();
        C *after = c.Target2();
        const int savedTop = m.FStackTop;
        bool exitFrame = false;
        ++m.FInTryExcept;
        try {
            m.FCurrentInstruction = m.FNextInstruction;
            m.FStopInstruction = exceptStart;
            m.RunBlock(exceptStart, after);
            m.FStopInstruction = nullptr;
            --m.FInTryExcept;
            exitFrame = m.FCurrentInstruction == nullptr;
            m.FNextInstruction = after;
        } catch (const std::exception &e) {
            m.AbandonPendingAppend();
            m.FStopInstruction = nullptr;
            --m.FInTryExcept;
            // A script cannot catch a stop.
            if (m.StopRequested())
                m.EndStoppedRun(e);
            m.RecordLastException(e);
            m.FStackTop = savedTop;
            m.FNextInstruction = m.FCurrentInstruction = exceptStart;
            m.FStopInstruction = after;
            struct ClearStop {
                VM &m;
                ~ClearStop() { m.FStopInstruction = nullptr; }
            } clearStop{m};
            m.RunBlock(after, nullptr);
            m.FNextInstruction = m.FCurrentInstruction;
        }
        if (exitFrame)
            m.FNextInstruction = nullptr;
    }
};

// The machine's own handler of each opcode.
const TComputeCode *TatVirtualMachine::BuiltinHandlers()
{
    using H = TatVirtualMachine::Handlers;
    static constexpr TComputeCode table[kInstructionCount] = {
        H::Prepare,                      // inPrepare
        H::PushInteger,                  // inPushInteger
        H::PushDouble,                   // inPushDouble
        H::PushString,                   // inPushString
        H::PushConst,                    // inPushConst
        H::PushOutput,                   // inPushOutput
        H::PushClass,                    // inPushClass
        H::Duplicate,                    // inDuplicate
        H::Duplicate2,                   // inDuplicate2
        H::Drop2,                        // inDrop2
        H::Swap2,                        // inSwap2
        H::OperNE,                       // inOperNE
        H::Compare<VarCmp::GreaterEqual>, // inOperGE
        H::Compare<VarCmp::LessEqual>,   // inOperLE
        H::Compare<VarCmp::Equal>,       // inOperEqual
        H::Compare<VarCmp::Greater>,     // inOperGreater
        H::Compare<VarCmp::Less>,        // inOperLess
        H::OperAdd,                      // inOperAdd
        H::OperConcat,                   // inOperConcat
        H::Binary<VarOp::Sub>,           // inOperSub
        H::Binary<VarOp::Or>,            // inOperOr
        H::Binary<VarOp::Xor>,           // inOperXor
        H::Binary<VarOp::Mul>,           // inOperMul
        H::Binary<VarOp::Slash>,         // inOperSlash
        H::Binary<VarOp::IntDiv>,        // inOperDiv
        H::Binary<VarOp::Mod>,           // inOperMod
        H::Binary<VarOp::And>,           // inOperAnd
        H::Binary<VarOp::Shl>,           // inOperShl
        H::Binary<VarOp::Shr>,           // inOperShr
        H::Binary<VarOp::Power>,         // inOperExp
        H::OperIs,                       // inOperIs
        H::OperNeg,                      // inOperNeg
        H::OperNot,                      // inOperNot
        H::JumpIfFalse,                  // inJumpIfFalse
        H::JumpIfTrue,                   // inJumpIfTrue
        H::Jump,                         // inJump
        H::StoreVar,                     // inStoreVar
        H::StoreVarRef,                  // inStoreVarRef
        H::StoreIdxVar,                  // inStoreIdxVar
        H::StoreIdxVar,                  // inStoreIdxVarRef
        H::StoreVarInteger,              // inStoreVarInteger
        H::StoreVarRefInteger,           // inStoreVarRefInteger
        H::StoreVarDouble,               // inStoreVarDouble
        H::StoreVarRefDouble,            // inStoreVarRefDouble
        H::StoreVarString,               // inStoreVarString
        H::StoreVarRefString,            // inStoreVarRefString
        H::StoreVarConst,                // inStoreVarConst
        H::StoreVarRefConst,             // inStoreVarRefConst
        H::CopyVar,                      // inCopyVar
        H::CopyVarRef,                   // inCopyVarRef
        H::StoreInput,                   // inStoreInput
        H::PushVar,                      // inPushVar
        H::PushIdxVar,                   // inPushIdxVar
        H::PushVarByRef,                 // inPushVarByRef
        H::VarTest,                      // inVarTest
        H::VarTestInteger,               // inVarTestInteger
        H::VarTestDouble,                // inVarTestDouble
        H::VarTestString,                // inVarTestString
        H::VarTestVar,                   // inVarTestVar
        H::StoreGlobalVar,               // inStoreGlobalVar
        H::StoreGlobalIdxVar,            // inStoreGlobalIdxVar
        H::PushGlobalVar,                // inPushGlobalVar
        H::PushGlobalIdxVar,             // inPushGlobalIdxVar
        H::PushGlobalVarByRef,           // inPushGlobalVarByRef
        H::Call,                         // inCall
        H::Ret,                          // inRet
        H::ExecFun,                      // inExecFun
        H::CallProc,                     // inCallProc
        H::TryFinally,                   // inTryFinally
        H::TryExcept,                    // inTryExcept
        H::CallClassProc,                // inCallClassProc
        H::BreakPoint,                   // inBreakPoint
        H::Abort,                        // inAbort
        H::ArrayOf,                      // inArrayOf
        H::CastClass,                    // inCastClass
        H::WithObject,                   // inWithObject
        H::GlobalPrepare,                // inGlobalPrepare
        H::TestIfFalse,                  // inTestIfFalse
        H::TestIfTrue,                   // inTestIfTrue
        H::SaveStackValue,               // inSaveStackValue
        H::LoadStackValue,               // inLoadStackValue
    };
    return table;
}

// ---------------------------------------------------------------------------------------
// Construction and state

TatVirtualMachine::TatVirtualMachine(TatScript &script) : FScript(script), FScripter(script.Scripter())
{
    const TComputeCode *table = BuiltinHandlers();
    for (int i = 0; i < kInstructionCount; ++i)
        FComputeProcs[size_t(i)] = TGenericProc{table[i], this};
    for (auto &v : FProcStack)
        v.setNull();
    FBreakPoints = std::make_unique<TatScriptBreakPoints>(*this);
    FDebugWatches = std::make_unique<TatDebugWatches>(*this);
}

TatVirtualMachine::~TatVirtualMachine()
{
    Clear();
    FDebugWatches.reset();
    FBreakPoints.reset();
}

void TatVirtualMachine::Clear()
{
    FDebugStackLevel = 0;
    FNestOverflows = 0;
    FRunning = false;
    if (FBreakPoints)
        FBreakPoints->Clear();
    FInitialized = false;
    // The code these point into is going away: an error raised before the next run (while
    // solving loaded code) must not take its position from a freed record.
    FMainBegin = FCurrentInstruction = FNextInstruction = FStopInstruction = FPrepareInstruction = nullptr;
    FRaisePoints.clear();
    FInTryExcept = 0;
    ClearSlotsFrom(0);
    for (auto &v : FTempStack)
        if (!v.isEmpty())
            v.clear();
    FTempStackTop = 0;
}

void TatVirtualMachine::Halt()
{
    FCurrentInstruction = nullptr;
    FNextInstruction = nullptr;
    FHalted = FRunning;
    SetPaused(false);
}

TatClass *TatVirtualMachine::CurrentClass() const
{
    if (FCurrentClass || !FCurrentObject || !FScripter)
        return FCurrentClass;
    return FScripter->ClassOfObject(FCurrentObject);
}

void TatVirtualMachine::RuntimeError(const UString &msg)
{
    FScript.RuntimeError(msg);
}

void TatVirtualMachine::CheckNotHalted() const
{
    if (FHalted)
        throw EatScripterFatal(u"Script execution is being halted. A new execution can only start after the current "
                               u"execution finishes.");
}

void TatVirtualMachine::RunningChanged()
{
    if (OnRunningChanged)
        OnRunningChanged(*this);
    if (FScripter && !FScript.IsDebugScript())
        FScripter->CheckRunningChanged(*this);
}

void TatVirtualMachine::SetRunning(bool value)
{
    if (value == FRunning)
        return;
    if (value)
        Execute();
    else
        Halt();
}

void TatVirtualMachine::SetPaused(bool value)
{
    if (value == FPaused)
        return;
    FPaused = value;
    UpdateSlowPath();
    if (FScripter)
        FScripter->PausedChanged(*this, value);
    if (OnPauseChanged)
        OnPauseChanged(*this);
}

void TatVirtualMachine::SetCallExecHookEvent(bool value)
{
    FCallExecHookEvent = value;
    UpdateSlowPath();
}

void TatVirtualMachine::SetAutoPause(bool value, int curLine, int maxStackLevel)
{
    FAutoPause = value;
    FAutoPauseCurLine = curLine;
    FMaxPauseStackLevel = maxStackLevel;
    UpdateSlowPath();
}

Variant &TatVirtualMachine::StackSlot(int index)
{
    return Handlers::slot(*this, index);
}

void TatVirtualMachine::Push(const Variant &v)
{
    Handlers::push(*this, v);
}

Variant TatVirtualMachine::Pop()
{
    Variant v = std::move(Handlers::top(*this));
    --FStackTop;
    return v;
}

void *TatVirtualMachine::ObjectFromVariant(const Variant &v)
{
    // 64-bit addresses do not fit the classic 32-bit Integer: read the value as 64 bits.
    return reinterpret_cast<void *>(static_cast<std::intptr_t>(v.deref().toHostInt64()));
}

Variant TatVirtualMachine::VariantFromObject(const void *p)
{
    return Variant(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p)));
}

void TatVirtualMachine::NestOverflow()
{
    ++FNestOverflows;
    StackOverflow();
}

void TatVirtualMachine::RaiseSlotLimit(std::int64_t index)
{
    if (index < 0)
        StackUnderflow();
    if (index >= kStackSize)
        StackOverflow();
    // In steps, so that a growing stack crosses the limit rarely.
    FSlotLimit = int(std::min<std::int64_t>(kStackSize, (index + 64) & ~std::int64_t(63)));
}

void TatVirtualMachine::ClearSlotsFrom(int from)
{
    from = std::clamp(from, 0, int(kStackSize));
    for (int i = from; i < FSlotLimit; ++i)
        if (!FProcStack[i].isNull())
            FProcStack[i].setNull();
    FSlotLimit = std::min(FSlotLimit, from);
}

void TatVirtualMachine::StackOverflow()
{
    throw Exception(u"Stack overflow");
}

void TatVirtualMachine::StackUnderflow()
{
    throw Exception(u"Stack underflow");
}

// ---------------------------------------------------------------------------------------
// Dispatch

void TatVirtualMachine::StepChecks()
{
    const unsigned char requests = FSlowPath.load(std::memory_order_relaxed);
    if (requests & kSlowStop)
        RaiseStop();
    if (requests & kSlowPoll) {
        FSlowPath.fetch_and(static_cast<unsigned char>(~kSlowPoll));
        if (TatRunControl *control = RunControl())
            control->DoPoll();
        if (StopRequested())
            RaiseStop();
    }
    if (FAutoPause) {
        const int line = FNextInstruction ? SourceLine(FNextInstruction->vDebugInfo) : -1;
        if (line != FAutoPauseCurLine && FDebugStackLevel <= FMaxPauseStackLevel) {
            FPaused = true;
            FAutoPause = false;
            UpdateSlowPath();
        }
    }
    if (FPaused) {
        WaitWhilePaused();
        if (StopRequested())
            RaiseStop();
    }
    if (FCallExecHookEvent && OnExecHook)
        OnExecHook(*this);
}

void TatVirtualMachine::RequestStop(TatStopReason reason) noexcept
{
    FSlowPath.fetch_or(reason == stTimeLimit ? kSlowStopLimit : kSlowStopUser);
}

TatRunControl *TatVirtualMachine::RunControl() const
{
    return FScripter ? FScripter->RunControl() : nullptr;
}

void TatVirtualMachine::RaiseStop()
{
    const TatRunControl *control = RunControl();
    const bool limit = FSlowPath.load(std::memory_order_relaxed) & kSlowStopLimit;
    RuntimeError(TatRunControl::StopMessage(limit ? stTimeLimit : stUser, control ? control->TimeLimit() : 0));
}

void TatVirtualMachine::EndStoppedRun(const std::exception &e)
{
    if (dynamic_cast<const EatScripterRuntime *>(&e))
        throw;
    RaiseStop();
}

void TatVirtualMachine::RunBlock(const TSimplifiedCode *stop1, const TSimplifiedCode *stop2)
{
    // The block ends at its stops, not where a callee returns.
    TNoInlineCalls noInline(*this);
    TSimplifiedCode *ci = FCurrentInstruction;
    TSimplifiedCode *ran = nullptr, *last = nullptr, *before = nullptr;
    while (ci && ci != stop1 && ci != stop2) {
        FNextInstruction = ci->Next;
        ci->Compute.Code(*this, *ci);
        ran = ci;
        before = last;
        last = FCurrentInstruction; // a combined handler ends on its last instruction
        if (SlowPath())
            StepChecks();
        ci = FCurrentInstruction = FNextInstruction;
    }
    if (!ci && ran)
        NoteBlockReturn(ran, before, last);
}

void TatVirtualMachine::NoteBlockReturn(TSimplifiedCode *ran, TSimplifiedCode *before, TSimplifiedCode *last)
{
    // A try block nested in this one ended the frame: it noted how.
    if (ran->OpCode == inTryFinally || ran->OpCode == inTryExcept)
        return;
    FReturnedBy = nullptr;
    if (!last || FHalted)
        return;
    if (last->OpCode == inRet && before && before->OpCode == inPushVar && before->Next == last)
        FReturnedBy = before;
    else if (last->OpCode == inPushVar && last->Next && last->Next->OpCode == inRet) // PushVar Result; Ret as one
        FReturnedBy = last;
}

int TatVirtualMachine::ExecuteFrame(int argCount)
{
    if (FNestDepth >= NestLimit())
        NestOverflow();
    struct Saved {
        TatVirtualMachine &m;
        TFrameRegisters caller;
        ~Saved()
        {
            if (!m.FHalted)
                m.FNextInstruction = caller.Next;
            --m.FDebugStackLevel;
            --m.FNestDepth;
            m.RestoreFrameRegisters(caller);
        }
    } saved{*this, SaveFrameRegisters()};
    BeginFrame(argCount, &saved.caller);
    // The calls this loop made inline and has not ended are dropped with it (a halt, an
    // error); `saved` then restores the registers from before the frame.
    struct InlineScope {
        TatVirtualMachine &m;
        int base, outerBase;
        ~InlineScope()
        {
            const int open = m.FInlineTop - base;
            m.FDebugStackLevel -= open;
            m.FNestDepth -= open;
            m.FInlineTop = base;
            m.FInlineLoopBase = outerBase;
        }
    } inlineScope{*this, FInlineTop, FInlineLoopBase};
    if (!FInlineFrames)
        FInlineFrames = std::make_unique<TInlineFrame[]>(kInlineFrames);
    FInlineLoopBase = FInlineTop;
    try {
        // The hot loop: one indirect call and one flag test per instruction.
        TSimplifiedCode *ci = FCurrentInstruction;
        for (;;) {
            while (ci) {
                FNextInstruction = ci->Next;
                ci->Compute.Code(*this, *ci);
                if (SlowPath()) [[unlikely]]
                    StepChecks();
                ci = FCurrentInstruction = FNextInstruction;
            }
            if (FInlineTop == inlineScope.base || FHalted)
                break;
            // A callee ended: back in its caller, where the call's own step checks run.
            LeaveInlineFrame();
            if (SlowPath()) [[unlikely]]
                StepChecks();
            ci = FCurrentInstruction = FNextInstruction;
        }
    } catch (const std::exception &e) {
        AbandonPendingAppend();
        try {
            ConvertFrameException(e);
        } catch (const std::exception &converted) {
            // The callers left inline record what passes through them, as nested frames do.
            if (FInlineTop > inlineScope.base)
                ConvertFrameException(converted);
            throw;
        }
        throw;
    }
    return FStackTop - saved.caller.Regs.Top;
}

TatVirtualMachine::TFrameRegisters TatVirtualMachine::SaveFrameRegisters() const
{
    return {FFrames, FPrepareInstruction, FNextInstruction, FRegisters};
}

void TatVirtualMachine::RestoreFrameRegisters(const TFrameRegisters &r)
{
    FFrames = r.Outer;
    FPrepareInstruction = r.Prepare;
    FRegisters = r.Regs;
}

[[gnu::always_inline]] inline void TatVirtualMachine::BeginFrame(int argCount, const TFrameRegisters *link)
{
    FFrames = link;
    FInputBase = FStackTop - argCount;
    FInputOffset = 0;
    ++FDebugStackLevel;
    ++FNestDepth;
    FStackBase = FStackTop;
}

[[gnu::always_inline]] inline void TatVirtualMachine::EnterInlineFrame(int argCount, bool pushOutput)
{
    // As a nested ExecuteFrame would: the overflow is raised before anything is saved.
    if (FNestDepth >= NestLimit())
        NestOverflow();
    TInlineFrame &f = FInlineFrames[FInlineTop++];
    f.Caller = SaveFrameRegisters();
    f.ArgCount = argCount;
    f.PushOutput = pushOutput;
    BeginFrame(argCount, &f.Caller);
    // The callee's inPrepare runs with the call: no step check is on, so none would run
    // between the two.
    TSimplifiedCode *entry = FCurrentInstruction;
    if (entry && entry->Compute.Code == Handlers::Prepare) [[likely]] {
        Handlers::Prepare(*this, *entry);
        FNextInstruction = entry->Next;
    } else {
        FNextInstruction = entry;
    }
}

[[gnu::always_inline]] inline void TatVirtualMachine::LeaveInlineFrame()
{
    const TInlineFrame &f = Handlers::popInlineFrame(*this);
    FNextInstruction = f.Caller.Next;
    Handlers::drop(*this, f.ArgCount); // the call's arguments
    if (f.PushOutput && !SlowPath()) [[likely]]
        Handlers::pushOutputOnReturn(*this, FNextInstruction);
}

void TatVirtualMachine::AbandonPendingAppend() noexcept
{
    TPendingAppend &p = FPendingAppend;
    if (p.Slot && p.Slot->type() == varUString && p.Slot->bodyId() == p.Body)
        p.Slot->truncateTextInPlace(p.Length);
    p.Slot = nullptr;
}

void TatVirtualMachine::ClearLastException()
{
    FLastExceptionMessage.clear();
    FLastExceptionHelpContext = 0;
    FLastExceptionClassName.clear();
    FLastExceptionLine = 0;
    FLastExceptionCol = 0;
}

void TatVirtualMachine::RecordLastException(const std::exception &e)
{
    FLastExceptionMessage = messageOf(e);
    FLastExceptionHelpContext = 0;
    FLastExceptionClassName = ExceptionClassName(e);
    if (FCurrentInstruction && FLastExceptionLine == 0 && FLastExceptionCol == 0)
        FScript.InstructionRowCol(*FCurrentInstruction, FLastExceptionLine, FLastExceptionCol);
}

void TatVirtualMachine::KeepRaisePoint(const std::exception &e)
{
    if (FInTryExcept > 0 || dynamic_cast<const EatScripterRuntime *>(&e) || dynamic_cast<const EAbort *>(&e))
        return;
    for (const TRaisePoint &p : FRaisePoints)
        if (p.Exception == &e)
            return;
    FRaisePoints.push_back({&e, FCurrentInstruction, StackContentText()});
}

void TatVirtualMachine::DropRaisePoint(const std::exception &e)
{
    TRaisePoint ignored;
    TakeRaisePoint(e, ignored);
}

bool TatVirtualMachine::TakeRaisePoint(const std::exception &e, TRaisePoint &point)
{
    for (size_t i = FRaisePoints.size(); i-- > 0;)
        if (FRaisePoints[i].Exception == &e) {
            point = std::move(FRaisePoints[i]);
            // Anything kept above it belonged to nested runs that are over.
            FRaisePoints.resize(i);
            return true;
        }
    return false;
}

void TatVirtualMachine::ConvertFrameException(const std::exception &e)
{
    if (FInTryExcept > 0)
        return;
    TRaisePoint raised;
    const bool keptRaisePoint = TakeRaisePoint(e, raised) && raised.Instruction;
    if (keptRaisePoint)
        FCurrentInstruction = raised.Instruction;
    RecordLastException(e);
    if (dynamic_cast<const EatScripterRuntime *>(&e) || dynamic_cast<const EAbort *>(&e))
        return;
    if (!FCurrentInstruction)
        RuntimeError(u"Undefined instruction");
    const TSimplifiedCode &c = *FCurrentInstruction;
    UString name = InstructionName(c.OpCode);
    if (name.compare(0, 2, u"in") == 0)
        name.erase(0, 2);
    RuntimeError(FormatMessage(u"%s when evaluating instruction %s ($%X,$%X,$%X,$%X,'%s').\r\nStack content is: [%s]",
                               {messageOf(e), name, c.vInteger, int(c.vByte), c.vInteger2, c.vInteger3, c.vString,
                                keptRaisePoint ? raised.StackContent : StackContentText()}) +
                 FScript.SourcePositionText(c.vDebugInfo));
}

UString TatVirtualMachine::StackContentText()
{
    const int t = FStackTop < 0 ? 0 : (FStackTop > kStackSize ? kStackSize : FStackTop);
    UString text;
    for (int i = t - 1; i >= 0 && i >= t - 4; --i) {
        if (i != t - 1)
            text += u',';
        text += describeSlot(FProcStack[i].deref());
    }
    if (t > 4)
        text += u"...";
    return text;
}

// ---------------------------------------------------------------------------------------
// Element access

Variant TatVirtualMachine::ReadElement(const Variant &container, int n, int k, int indexBase)
{
    if (!container.isArray() && container.isString()) {
        if (n != k)
            RuntimeError(u"String variable has only one dimension");
        return container.stringChar(StackSlot(indexBase + k - 1).deref().toInteger());
    }
    if (container.isArray()) {
        const int d = container.arrayDimCount();
        if (k + d - 1 > n)
            throw EVariantInvalidArgError();
        IndexList idx(d);
        for (int i = 0; i < d; ++i)
            idx[i] = StackSlot(indexBase + k - 1 + i).deref().toInteger();
        Variant element = container.arrayGet(idx.span());
        if (k + d - 1 < n)
            return ReadElement(element.deref(), n, k + d, indexBase);
        return element;
    }
    if ((container.type() == varInteger || container.type() == varInt64) && FScripter) {
        void *object = ObjectFromVariant(container);
        TatDefaultProperty prop;
        if (object && FScripter->DefaultPropertyOf(object, prop) && prop.Getter) {
            FCurrentObject = object;
            FCurrentClass = nullptr;
            FCurrentArrayIndexBase = indexBase + k - 1;
            FOutputBase = indexBase + n;
            if (FOutputBase >= kStackSize)
                StackOverflow();
            prop.Getter(*this);
            return StackSlot(FOutputBase).deref();
        }
    }
    RuntimeError(u"Variable is not an array");
}

void TatVirtualMachine::StoreElement(Variant &target, const Variant &value, int n, int k, int indexBase)
{
    if (target.isArray()) {
        const int d = target.arrayDimCount();
        if (k + d - 1 > n)
            throw EVariantInvalidArgError();
        IndexList idx(d);
        for (int i = 0; i < d; ++i)
            idx[i] = StackSlot(indexBase + k + i).deref().toInteger();
        if (k + d - 1 == n) {
            target.arrayPut(idx.span(), value);
            return;
        }
        Variant element = target.arrayGet(idx.span());
        StoreElement(element.deref(), value, n, k + d, indexBase);
        target.arrayPut(idx.span(), element);
        return;
    }
    if (!target.isString()) {
        if ((target.type() == varInteger || target.type() == varInt64) && FScripter) {
            void *object = ObjectFromVariant(target);
            TatDefaultProperty prop;
            if (object && FScripter->DefaultPropertyOf(object, prop) && prop.Setter) {
                FCurrentInputArgBase = indexBase;
                FCurrentArrayIndexBase = indexBase + 1;
                for (int i = 0; i < prop.IndexCount; ++i)
                    StackSlot(indexBase + 1 + i) = Variant(StackSlot(indexBase + k + i));
                FCurrentObject = object;
                FCurrentClass = nullptr;
                prop.Setter(*this);
                return;
            }
        }
        RuntimeError(u"Variable is not an array");
    }
    if (n != k)
        RuntimeError(u"String variable has only one dimension");
    target.stringPutChar(StackSlot(indexBase + k).deref().toInteger(), value);
}

TatClass *TatVirtualMachine::ResolveClass(TSimplifiedCode &c, bool forCast)
{
    if (c.vPointer)
        return static_cast<TatClass *>(c.vPointer);
    TatClass *cls = FScripter ? FScripter->FindClass(c.vString) : nullptr;
    if (!cls) {
        const UString pos = FScript.SourcePositionText(c.vDebugInfo);
        if (forCast)
            RuntimeError(FormatMessage(u"Invalid type cast. Class '%s' is not valid" + pos, {c.vString}));
        RuntimeError(FormatMessage(u"Invalid class reference '%s'" + pos, {c.vString}));
    }
    c.vPointer = cls;
    return cls;
}

// ---------------------------------------------------------------------------------------
// Address solving

TatClass *TatVirtualMachine::SolveClass(int index, const UString &name)
{
    if (!FScripter)
        return nullptr;
    if (FFastSolving)
        return FScripter->ClassByIndex(index);
    TatScripterLink &link = *FScripter;
    const int found = FindClassIndexNear(link, index, name);
    if (found < 0)
        RuntimeError(FormatMessage(u"Error in loaded compiled code: Class \"%s\" not registered", {name}));
    return link.ClassByIndex(found);
}

TMachineProc TatVirtualMachine::SolveMember(TatClass *cls, int memberRef, const UString &memberName, bool byIndex)
{
    if (!cls || !FScripter)
        return {};
    TatScripterLink &link = *FScripter;
    const int kind = MemberRefKind(memberRef);
    int index = MemberRefIndex(memberRef);
    if (kind == mkMethod) {
        if (!byIndex) {
            index = FindMethodIndexNear(link, cls, index, memberName);
            if (index < 0)
                RuntimeError(FormatMessage(u"Error in loaded compiled code: Method \"%s.%s\" not registered",
                                           {link.ClassName(cls), memberName}));
        }
        return index < link.MethodCount(cls) ? link.MethodProc(cls, index) : TMachineProc{};
    }
    if (!byIndex) {
        index = FindPropertyIndexNear(link, cls, index, memberName);
        if (index < 0)
            RuntimeError(FormatMessage(u"Error in loaded compiled code: Property \"%s.%s\" not registered",
                                       {link.ClassName(cls), memberName}));
    }
    if (index >= link.PropertyCount(cls))
        return {};
    return kind == mkGetter ? link.PropertyGetter(cls, index) : link.PropertySetter(cls, index);
}

void TatVirtualMachine::SolveAbsoluteAddressing()
{
    if (!FScript.Compiled())
        FScript.Compile();
    // A breakpoint links its saved record into the list, which would shift the instruction
    // numbers: the records are restored first, and the line breaks come back below.
    const bool hadBreakPoints = FBreakPoints->Count() > 0;
    FBreakPoints->Clear();
    const int count = FScript.CodeSize();
    std::vector<TSimplifiedCode *> table;
    table.reserve(size_t(count));
    for (TSimplifiedCode *c = FScript.FirstInstruction(); c; c = c->Next)
        table.push_back(c);
    auto instructionAt = [&](int index) -> TSimplifiedCode * {
        return (index >= 0 && index < int(table.size())) ? table[size_t(index)] : nullptr;
    };
    auto literal = [](const TSimplifiedCode &c) {
        const size_t len = c.vInteger3 < 0 ? 0 : std::min(size_t(c.vInteger3), c.vString.size());
        return Variant(UString(c.vString, 0, len));
    };

    for (TSimplifiedCode *c : table) {
        // Records may come from a stream: never index the handler table with a bad code.
        if (!IsValidInstruction(c->OpCode))
            RuntimeError(FormatMessage(u"Invalid instruction code %d in compiled code", {int(c->OpCode)}));
        c->Compute = FComputeProcs[c->OpCode];
        c->vPointer = nullptr;
        switch (c->OpCode) {
        case inPushClass:
        case inCastClass:
            if (c->vInteger != -1)
                c->vPointer = SolveClass(c->vInteger, c->vString);
            break;
        case inJumpIfFalse:
        case inJumpIfTrue:
        case inJump:
        case inVarTest:
        case inVarTestInteger:
        case inVarTestDouble:
        case inVarTestString:
        case inVarTestVar:
        case inCall:
        case inTestIfFalse:
        case inTestIfTrue:
            c->vPointer = instructionAt(c->vInteger);
            if (c->OpCode == inCall && c->vInteger == -1)
                c->vPointer = c->vPointer2; // a watch script's call into the watched script
            if (c->OpCode == inVarTestString)
                c->vCachedValue = literal(*c);
            break;
        case inTryFinally:
        case inTryExcept:
            c->vPointer = instructionAt(c->vInteger);
            c->vPointer2 = instructionAt(c->vInteger2);
            break;
        case inCallProc:
        case inCallClassProc: {
            const bool isClassCall = c->OpCode == inCallClassProc;
            if (!isClassCall) {
                if (c->vInteger >= 0 && FScripter)
                    c->vPointer = FScripter->DefaultInstance(c->vInteger);
                else if (c->vInteger <= -2 && FScripter)
                    c->vPointer = FScripter->ScriptInstance(FScript, int(-(std::int64_t(c->vInteger) + 2)));
            } else if (c->vInteger != -1) {
                c->vPointer = SolveClass(c->vInteger, c->vString2);
            }
            std::int32_t ref = c->vSave2();
            const int kind = MemberRefKind(ref);
            const UString upper = UpperCaseAscii(c->vString2);
            const bool internal = upper.size() > 17 && upper.compare(0, 17, u"TATINTERNALOBJECT") == 0;
            int classIndex = MemberRefClass(ref);
            if (internal && FScripter)
                classIndex = FScripter->InternalObjectClassIndex(FScript);
            c->vProc = {};
            if (MemberRefIsLateBound(ref)) {
                // Only a kind: the member is looked up by name when the call runs.
                if (!isClassCall)
                    c->vProc = LateBoundHandler(kind);
                break;
            }
            if (!FScripter)
                break;
            const bool byIndex = FFastSolving || internal;
            TatClass *cls = byIndex ? FScripter->ClassByIndex(classIndex) : SolveClass(classIndex, c->vString2);
            c->vProc = SolveMember(cls, ref, c->vString, byIndex);
            // A registry constant read without arguments (True, False...): its value's address,
            // for the handler that pushes it without calling the getter.
            c->vPointer2 = nullptr;
            if (byIndex && !isClassCall && kind == mkGetter && c->vPointer && c->vByte == 0 && c->vInteger1 == 0)
                c->vPointer2 = const_cast<Variant *>(FScripter->PropertyConstant(cls, MemberRefIndex(ref)));
            break;
        }
        case inPushString:
            c->vCachedValue = Variant(c->vString);
            break;
        case inStoreVarString:
        case inStoreVarRefString:
            c->vCachedValue = literal(*c);
            break;
        default:
            break;
        }
    }
    // Each with object's call takes that object instead of one from the stack.
    for (TSimplifiedCode *c : table)
        if (c->OpCode == inWithObject && c->Next && c->Next->OpCode == inCallProc)
            c->Next->Compute.Code = Handlers::CallProcWith;
    SpecializeHandlers(table);
    // Compiled code is checked here as loaded code is at load: nothing runs that the
    // handlers could not trust. A debugger's watch code is made from the paused routine and
    // reaches into its frame and its script, so it is not a list of its own to check.
    if (!FScript.IsDebugScript()) {
        try {
            VerifyCompiledCode(table, FScript.ScriptInfo());
        } catch (const EatInternalError &) {
            throw;
        } catch (const Exception &e) {
            throw EatInternalError(e.message());
        }
    }
    FScript.SetSolvedAddressing(true);
    FFastSolving = true;
    if (hadBreakPoints && FScript.ExpandedDebugInfo())
        FScript.Breaks().ReapplyBreaks();
}

void TatVirtualMachine::SpecializeHandlers(const std::vector<TSimplifiedCode *> &table)
{
    using H = Handlers;
    // Only instructions still bound to the standard handler are candidates: a descendant's
    // replacement in ComputeProcs stays as it is.
    auto standard = [this](const TSimplifiedCode *c, TComputeCode code) {
        return c && c->Compute.Code == code && FComputeProcs[c->OpCode].Code == code;
    };
    for (TSimplifiedCode *c : table) {
        if (!standard(c, H::OperAdd))
            continue;
        // X := X + ...: from this addition on, only pushes and additions that keep this sum
        // as their left operand, then the store into a local, a global or a var argument
        // that none of them reads. X[I] := X[I] + ...: the same up to a push of I (a
        // constant or a variable) right before the store of one index into a local or
        // global array.
        int depth = 1;
        TSimplifiedCode *store = nullptr, *prev = nullptr;
        std::vector<std::int32_t> readLocals, readGlobals;
        int steps = 0;
        for (TSimplifiedCode *n = c->Next; n && ++steps <= 16; prev = n, n = n->Next) {
            if (n->OpCode == inPushVar) {
                readLocals.push_back(n->vInteger);
                ++depth;
            } else if (n->OpCode == inPushGlobalVar) {
                readGlobals.push_back(n->vInteger);
                ++depth;
            } else if (n->OpCode == inPushInteger || n->OpCode == inPushDouble || n->OpCode == inPushString ||
                       n->OpCode == inPushConst) {
                ++depth;
            } else if (n->OpCode == inOperAdd && depth >= 2) {
                --depth;
            } else {
                const bool toVariable = n->OpCode == inStoreVar || n->OpCode == inStoreGlobalVar || n->OpCode == inStoreVarRef;
                const bool toElement = (n->OpCode == inStoreIdxVar || n->OpCode == inStoreGlobalIdxVar) && n->vByte == 1;
                const bool indexPushed = prev && (prev->OpCode == inPushInteger || prev->OpCode == inPushVar ||
                                                  prev->OpCode == inPushGlobalVar) &&
                                         standard(prev, FComputeProcs[prev->OpCode].Code);
                if ((toVariable && depth == 1) || (toElement && depth == 2 && indexPushed))
                    store = n;
                break;
            }
        }
        if (!store)
            continue;
        TComputeCode plain = nullptr, afterAppend = nullptr;
        switch (store->OpCode) {
        case inStoreVar: plain = H::StoreVar; afterAppend = H::StoreAfterAppend<H::StoreVar>; break;
        case inStoreGlobalVar: plain = H::StoreGlobalVar; afterAppend = H::StoreAfterAppend<H::StoreGlobalVar>; break;
        case inStoreVarRef: plain = H::StoreVarRef; afterAppend = H::StoreAfterAppend<H::StoreVarRef>; break;
        case inStoreIdxVar: plain = H::StoreIdxVar; afterAppend = H::StoreAfterAppend<H::StoreIdxVar>; break;
        default: plain = H::StoreGlobalIdxVar; afterAppend = H::StoreAfterAppend<H::StoreGlobalIdxVar>; break;
        }
        if (!standard(store, plain) && store->Compute.Code != afterAppend)
            continue;
        auto reads = [](const std::vector<std::int32_t> &v, std::int32_t x) {
            return std::find(v.begin(), v.end(), x) != v.end();
        };
        // Only arguments can refer to another variable: a var argument read in the window may
        // be the global or the var argument being assigned. A copy of an array X taken in
        // the window would see the longer element.
        const bool readsArgument = std::any_of(readLocals.begin(), readLocals.end(), [](std::int32_t i) { return i < 0; });
        const bool local = store->OpCode == inStoreVar || store->OpCode == inStoreIdxVar;
        const bool global = store->OpCode == inStoreGlobalVar || store->OpCode == inStoreGlobalIdxVar;
        if (local && reads(readLocals, store->vInteger))
            continue;
        if (global && (reads(readGlobals, store->vInteger) || readsArgument))
            continue;
        if (store->OpCode == inStoreVarRef && (!readGlobals.empty() || readsArgument || reads(readLocals, store->vInteger)))
            continue;
        c->Compute.Code = store->OpCode == inStoreIdxVar || store->OpCode == inStoreGlobalIdxVar ? H::OperAddIntoElement
                                                                                                : H::OperAddIntoLocal;
        c->vPointer = store;
        store->Compute.Code = afterAppend;
    }

    // Superinstructions. A run is fused only where each of its instructions still has the
    // handler the fused one stands in for.
    const TComputeCode *builtin = BuiltinHandlers();
    auto isBuiltin = [&](const TSimplifiedCode *c) {
        return c && IsValidInstruction(c->OpCode) && c->Compute.Code == builtin[c->OpCode] &&
               FComputeProcs[c->OpCode].Code == builtin[c->OpCode];
    };
    auto isPush = [&](const TSimplifiedCode *c) {
        return isBuiltin(c) && (c->OpCode == inPushVar || c->OpCode == inPushInteger);
    };
    auto isOperator = [&](const TSimplifiedCode *c) {
        if (!c || H::fusedHandler(0, c->OpCode, H::ftNone) == nullptr)
            return false;
        return isBuiltin(c) || (c->OpCode == inOperAdd && c->Compute.Code == H::OperAddIntoLocal);
    };
    auto tailOf = [&](const TSimplifiedCode *op) {
        const TSimplifiedCode *t = op->Next;
        const TInstruction k = op->OpCode;
        const bool comparison = k == inOperEqual || k == inOperNE || k == inOperLess || k == inOperLE ||
                                k == inOperGreater || k == inOperGE;
        if (!t)
            return H::ftNone;
        if (comparison) {
            if (t->OpCode == inJumpIfFalse && isBuiltin(t))
                return H::ftJumpIfFalse;
            if (t->OpCode == inJumpIfTrue && isBuiltin(t))
                return H::ftJumpIfTrue;
            return H::ftNone;
        }
        if (t->OpCode == inStoreVar && (isBuiltin(t) || t->Compute.Code == H::StoreAfterAppend<H::StoreVar>))
            return H::ftStore;
        if (t->OpCode == inJump && isBuiltin(t)) {
            const TSimplifiedCode *target = t->Target();
            if (target && target->OpCode == inStoreVar && isBuiltin(target))
                return H::ftJumpStore;
            return H::ftJump;
        }
        return H::ftNone;
    };
    // The runs the handlers below read, decoded here once: the pushes' operands and where the
    // run's last operator leads with the given tail.
    std::vector<std::pair<TSimplifiedCode *, TIntRun>> runs;
    auto record = [&](TSimplifiedCode *first, std::initializer_list<const TSimplifiedCode *> pushes,
                      const TSimplifiedCode *lastOp, H::FuseTail t) {
        TIntRun run{};
        TIntRun::Operand *operand[] = {&run.X, &run.Y, &run.Z};
        int k = pushes.size() == 1 ? 1 : 0; // a lone push is the right operand
        std::vector<std::int32_t> slots;
        for (const TSimplifiedCode *p : pushes) {
            *operand[k++] = {p->vInt64, p->vInteger, p->OpCode == inPushInteger};
            if (p->OpCode != inPushInteger)
                slots.push_back(p->vInteger);
        }
        H::decodeTail(run, lastOp->Next, t);
        const TSimplifiedCode *read = lastOp->Next;
        if (t == H::ftNone && isBuiltin(read) && (read->OpCode == inPushIdxVar || read->OpCode == inPushGlobalIdxVar) &&
            read->vByte == 1) {
            run.Element = read->OpCode == inPushGlobalIdxVar ? 2 : 1;
            run.ElementSlot = read->vInteger;
        }
        if (t == H::ftStore || t == H::ftJumpStore)
            slots.push_back(run.StoreSlot);
        if (!slots.empty()) {
            run.MinSlot = *std::min_element(slots.begin(), slots.end());
            run.MaxSlot = *std::max_element(slots.begin(), slots.end());
        }
        runs.emplace_back(first, run);
    };
    auto twoOps = [&](TSimplifiedCode *c) -> TComputeCode {
        if (!isPush(c) || !isPush(c->Next))
            return nullptr;
        TSimplifiedCode *third = c->Next->Next;
        const bool nested = isPush(third);
        TSimplifiedCode *op1 = nested ? third->Next : third;
        TSimplifiedCode *p3 = nested ? third : (op1 ? op1->Next : nullptr);
        TSimplifiedCode *op2 = nested ? (op1 ? op1->Next : nullptr) : (p3 ? p3->Next : nullptr);
        if (!isOperator(op1) || !isPush(p3) || !isOperator(op2))
            return nullptr;
        const H::FuseTail t = tailOf(op2) == H::ftStore ? H::ftStore : H::ftNone;
        TComputeCode handler = H::twoOpsHandler(nested, op1->OpCode, op2->OpCode, t);
        if (handler)
            record(c, {c, c->Next, p3}, op2, t);
        return handler;
    };
    BindForSteps(table);
    for (TSimplifiedCode *c : table) {
        const TSimplifiedCode *next = c->Next;
        if (isBuiltin(c) && isBuiltin(next) && c->OpCode == inCallProc && c->vPointer2 &&
            next->OpCode == inPushOutput && next->vInteger == 0) {
            const TSimplifiedCode *index = next->Next;
            const TSimplifiedCode *store = index ? index->Next : nullptr;
            c->Compute.Code = H::ConstantPushOutput;
            if (isBuiltin(index) && index->OpCode == inPushVar && isBuiltin(store) && store->vByte == 1) {
                if (store->OpCode == inStoreIdxVar || store->OpCode == inStoreIdxVarRef)
                    c->Compute.Code = H::ConstantToElement<false>;
                else if (store->OpCode == inStoreGlobalIdxVar)
                    c->Compute.Code = H::ConstantToElement<true>;
            }
        } else if (isBuiltin(c) && isBuiltin(next) && next->OpCode == inPushOutput &&
                   (c->OpCode == inCall || c->OpCode == inCallProc)) {
            c->Compute.Code = c->OpCode == inCall ? H::callScript<true> : H::CallPushOutput<H::CallProc>;
        } else if (isBuiltin(c) && isBuiltin(next) && c->OpCode == inPushVar && next->OpCode == inRet) {
            c->Compute.Code = H::PushVarRet;
        } else if (isBuiltin(c) && isBuiltin(next) && c->OpCode == inPushVar && H::pushVarPair(*next)) {
            c->Compute.Code = H::pushVarPair(*next);
        } else if (TComputeCode two = twoOps(c)) {
            c->Compute.Code = two;
        } else if (isPush(c) && isPush(c->Next) && isOperator(c->Next->Next)) {
            const TSimplifiedCode *op = c->Next->Next;
            c->Compute.Code = H::fusedHandler(0, op->OpCode, tailOf(op));
            record(c, {c, c->Next}, op, tailOf(op));
        } else if (isPush(c) && isOperator(c->Next)) {
            c->Compute.Code = H::fusedHandler(1, c->Next->OpCode, tailOf(c->Next));
            record(c, {c}, c->Next, tailOf(c->Next));
        } else if (isOperator(c)) {
            const H::FuseTail t = tailOf(c);
            if (t == H::ftNone || t == H::ftJump || t == H::ftJumpStore)
                continue; // nothing gained: the operator runs alone
            if (c->Compute.Code == H::OperAddIntoLocal && c->vPointer != c->Next)
                continue; // an append whose store comes later keeps its own handler
            c->Compute.Code = H::fusedHandler(2, c->OpCode, t);
        }
    }
    // Jumps last: the runs above end in plain jumps they take themselves.
    for (TSimplifiedCode *c : table)
        if (isBuiltin(c) && c->OpCode == inJump)
            c->Compute.Code = H::JumpOn;
    // A statement that ends in a store runs the loop's test or step after it (past a jump) at
    // once: a for step inline, a test without the jump's dispatch (a test straight after the
    // store would gain nothing). Tests and steps never run anything further themselves, so
    // the chain is one step long.
    auto isForStep = [](const TSimplifiedCode *c) {
        return c && (c->Compute.Code == H::ForStep<true> || c->Compute.Code == H::ForStep<false>);
    };
    // The tests among the runs above, by their first instruction.
    std::unordered_map<const TSimplifiedCode *, const TIntRun *> testAt;
    for (const auto &[first, run] : runs)
        if (run.Else)
            testAt[first] = &run;
    auto chainAfter = [&](TSimplifiedCode *then) -> TSimplifiedCode * {
        if (!isForStep(then)) {
            if (!then || then->OpCode != inJump || then->Compute.Code != H::JumpOn)
                return nullptr;
            then = then->Target();
        }
        return isForStep(then) || testAt.count(then) ? then : nullptr;
    };
    for (auto &[first, run] : runs) {
        run.Chain = run.Else ? nullptr : chainAfter(run.Then);
        if (const TSimplifiedCode *n = run.Chain) {
            const bool step = isForStep(n);
            const TForStep *f = step ? static_cast<const TForStep *>(n->vPointer) : nullptr;
            const TIntRun *test = step ? nullptr : testAt.at(n);
            run.Repeats = (f && f->Body == first) || (test && (test->Then == first || test->Else == first));
        }
    }
    for (TSimplifiedCode *c : table) {
        const TComputeCode code = c->Compute.Code;
        if (code == H::StoreElementByLocal<false> || code == H::StoreElementByLocal<true>)
            c->vPointer = chainAfter(c->Next->Next);
        if (code == H::PushElementByLocal<false> || code == H::PushElementByLocal<true>) {
            TSimplifiedCode *jump = c->Next->Next;
            const bool test = isBuiltin(jump) && (jump->OpCode == inJumpIfFalse || jump->OpCode == inJumpIfTrue);
            c->vPointer = test ? jump : nullptr;
        }
    }
    FIntRuns.clear();
    FIntRuns.reserve(runs.size());
    for (auto &[first, run] : runs) {
        FIntRuns.push_back(run);
        first->vPointer = &FIntRuns.back();
    }
    // Calls whose callee starts (after its Prepare) with an instruction that runs nothing
    // further run it with the call. Last: every handler is chosen by now.
    for (TSimplifiedCode *c : table) {
        const TComputeCode code = c->Compute.Code;
        const bool pushOut = code == H::callScript<true>;
        if (code != H::Call && !pushOut)
            continue;
        const TSimplifiedCode *target = c->Target();
        const TSimplifiedCode *first = target ? target->Next : nullptr;
        if (target && target->Compute.Code == H::Prepare && first && first->Compute.Code &&
            !H::runsFurther(first->Compute.Code))
            c->Compute.Code = pushOut ? H::callScript<true, true> : H::callScript<false, true>;
        // A function returning to this call's PushOutput likewise runs the instruction after it.
        TSimplifiedCode *p = c->Next;
        if (pushOut && !p->vPointer && p->Next && p->Next->Compute.Code && !H::runsFurther(p->Next->Compute.Code))
            p->vPointer = p->Next;
    }
}

void TatVirtualMachine::BindForSteps(const std::vector<TSimplifiedCode *> &table)
{
    using H = Handlers;
    const TComputeCode *builtin = BuiltinHandlers();
    auto is = [&](const TSimplifiedCode *c, TInstruction op) {
        return c && c->OpCode == op && c->Compute.Code == builtin[op] && FComputeProcs[op].Code == builtin[op];
    };
    struct Found {
        TSimplifiedCode *Step;
        TForStep Record;
        bool Up;
    };
    std::vector<Found> found;
    for (TSimplifiedCode *c : table) {
        if (!is(c, inPushInteger))
            continue;
        TSimplifiedCode *counter = c->Next;
        if (!is(counter, inPushVar) || !is(counter->Next, inOperAdd) || !is(counter->Next->Next, inJump))
            continue;
        TSimplifiedCode *store = counter->Next->Next->Target();
        if (!is(store, inStoreVar) || store->vInteger != counter->vInteger)
            continue;
        TSimplifiedCode *reread = store->Next;
        if (!is(reread, inPushVar) || reread->vInteger != counter->vInteger || !is(reread->Next, inPushVar))
            continue;
        TSimplifiedCode *test = reread->Next->Next;
        const bool up = is(test, inOperLE);
        if (!up && !is(test, inOperGE))
            continue;
        TSimplifiedCode *branch = test->Next;
        if (!is(branch, inJumpIfFalse) || !branch->Target() || !branch->Next)
            continue;
        found.push_back({c,
                         {c->vInt64, counter->vInteger, reread->Next->vInteger, branch->Next, branch->Target()},
                         up});
    }
    FForSteps.clear();
    FForSteps.reserve(found.size());
    for (const Found &f : found) {
        FForSteps.push_back(f.Record);
        f.Step->vPointer = &FForSteps.back();
        f.Step->Compute.Code = f.Up ? H::ForStep<true> : H::ForStep<false>;
    }
}

TMachineProc TatVirtualMachine::LateBoundHandler(int kind)
{
    switch (kind) {
    case mkGetter: return {[](void *o, TatVirtualMachine &) { static_cast<TatVirtualMachine *>(o)->LateBoundRead(); }, this};
    case mkSetter: return {[](void *o, TatVirtualMachine &) { static_cast<TatVirtualMachine *>(o)->LateBoundWrite(); }, this};
    case mkMethod: return {[](void *o, TatVirtualMachine &) { static_cast<TatVirtualMachine *>(o)->LateBoundCall(); }, this};
    default: return {};
    }
}

// ---------------------------------------------------------------------------------------
// Global initialization and entry points

void TatVirtualMachine::InitializeGlobals(bool notifyBeforeExecute)
{
    if (FInitialized || !FScript.Compiled() || FPrepareInstruction)
        return;
    if (notifyBeforeExecute && FScripter)
        FScripter->BeforeExecute(*this);
    CheckNotHalted();
    if (!FScript.SolvedAddressing())
        SolveAbsoluteAddressing();
    FScript.ExpandDebugInfo(false);
    TSimplifiedCode *ci = FScript.FirstInstruction();
    // The prelude only moves forward (reserve globals, jump to the main block), so it runs
    // fewer steps than there are instructions; more means corrupted loaded code that would
    // otherwise loop here for ever, outside every step check.
    long long budget = static_cast<long long>(FScript.CodeSize()) + 1;
    TNoInlineCalls noInline(*this);
    while (ci && ci->OpCode != inPrepare) {
        if (--budget < 0)
            RuntimeError(u"Invalid compiled code: global initialization does not reach the main block");
        FCurrentInstruction = ci;
        FNextInstruction = ci->Next;
        ci->Compute.Code(*this, *ci);
        ci = FNextInstruction;
    }
    FCurrentInstruction = ci;
    FMainBegin = ci;
    FInitialStackTop = FStackTop;
    FInitialized = true;
}

void TatVirtualMachine::EnsureGlobalsInitialized()
{
    if (FInitialized || FPrepareInstruction)
        return;
    FStackTop = 0;
    InitializeGlobals(false);
}

TSimplifiedCode *TatVirtualMachine::EntryPoint(const UString &label)
{
    for (TSimplifiedCode *c = FScript.FirstInstruction(); c; c = c->Next)
        if (c->OpCode == inPrepare && SameText(c->vString, label))
            return c;
    RuntimeError(FormatMessage(u"Subroutine '%s' does not exist in script", {label}));
}

Variant TatVirtualMachine::Execute(const Variant &input)
{
    return ExecuteSubroutine(UString(), input);
}

Variant TatVirtualMachine::Execute()
{
    return ExecuteSubroutine(UString(), Variant::null());
}

Variant TatVirtualMachine::ExecuteSubroutine(const UString &label, const Variant &input)
{
    // Input Null: no argument; an array: its elements in order; anything else: one argument.
    std::vector<Variant> args;
    if (input.isArray()) {
        const int low = input.arrayLowBound(1), high = input.arrayHighBound(1);
        if (high >= low)
            args.reserve(size_t(high - low + 1));
        for (int i = low; i <= high; ++i)
            args.push_back(input.arrayGet({i}));
    } else if (!input.isNull()) {
        args.push_back(input);
    }
    return RunSubroutine(label, args, nullptr);
}

TatVarRec TatVarRec::Extended(double v)
{
    TatVarRec r;
    r.Kind = vtExtended;
    r.Real = v;
    return r;
}

TatVarRec TatVarRec::Currency(double v)
{
    TatVarRec r;
    r.Kind = vtCurrency;
    r.Real = v;
    return r;
}

TatVarRec TatVarRec::String(UString v, TatVarRecKind kind)
{
    TatVarRec r;
    r.Kind = kind;
    r.Text = std::move(v);
    return r;
}

TatVarRec TatVarRec::ObjectRef(const void *o)
{
    TatVarRec r;
    r.Kind = vtObject;
    r.Object = o;
    return r;
}

TatVarRec TatVarRec::VariantOf(Variant &v)
{
    TatVarRec r;
    r.Kind = vtVariant;
    r.VariantRef = &v;
    return r;
}

Variant TatVirtualMachine::ExecuteSubroutine(const UString &label, std::span<const TatVarRec> typed)
{
    std::vector<Variant> args;
    args.reserve(typed.size());
    for (const TatVarRec &a : typed) {
        switch (a.Kind) {
        case vtInteger: args.emplace_back(std::int32_t(a.Ordinal)); break;
        case vtBoolean: args.emplace_back(a.Ordinal != 0); break;
        case vtChar: args.emplace_back(UString(1, char16_t(a.Ordinal))); break;
        case vtExtended: args.emplace_back(a.Real); break;
        case vtString:
        case vtAnsiString:
        case vtUnicodeString: args.emplace_back(a.Text); break;
        case vtObject: args.push_back(VariantFromObject(a.Object)); break;
        case vtCurrency: args.push_back(Variant::fromCurrency(a.Real)); break;
        case vtVariant: args.push_back(a.VariantRef ? *a.VariantRef : Variant()); break;
        case vtInt64: args.emplace_back(std::int64_t(a.Ordinal)); break;
        default:
            throw EatScripterFatal(FormatMessage(u"Unsupported parameter type in array of const: %d", {int(a.Kind)}));
        }
    }
    std::uint32_t mask = 0;
    Variant result;
    try {
        result = RunSubroutine(label, args, &mask);
    } catch (...) {
        if (mask)
            DropReferencesInto(args.data(), args.data() + args.size());
        throw;
    }
    if (mask)
        DropReferencesInto(args.data(), args.data() + args.size());
    // var parameters reach the caller through the variants it passed.
    for (size_t i = 0; i < typed.size(); ++i)
        if (typed[i].Kind == vtVariant && typed[i].VariantRef)
            *typed[i].VariantRef = finalValue(args[i]);
    return result;
}

Variant TatVirtualMachine::RunSubroutine(const UString &label, std::vector<Variant> &args, std::uint32_t *byRefMask)
{
    if (FScripter)
        FScripter->ExecutionStarting(*this, label);
    CheckNotHalted();
    if (!FScript.Compiled())
        FScript.Compile();
    if (!FScript.SolvedAddressing())
        SolveAbsoluteAddressing();
    FScript.ExpandDebugInfo(false);
    if (!label.empty() && !FScript.ScriptInfo().RoutineByName(label))
        RuntimeError(FormatMessage(u"Subroutine '%s' does not exist in script", {label}));
    // Read only now: the routine's var parameters are known once the script is compiled.
    std::uint32_t refMask = 0;
    if (byRefMask && !label.empty())
        if (TatRoutineInfo *r = FScript.ScriptInfo().RoutineByName(label))
            *byRefMask = refMask = std::uint32_t(r->ByRefArgMask());

    ClearLastException();
    const bool nested = FPrepareInstruction != nullptr;
    const bool anyWasRunning = FScripter ? FScripter->AnyMachineRunning() : FRunning;
    TatScript *previousScript = FScripter ? FScripter->CurrentScript() : nullptr;
    struct Finish {
        TatVirtualMachine &m;
        bool nested, anyWasRunning;
        TatScript *previousScript;
        TSimplifiedCode *savedNext;
        int savedTop = 0;
        ~Finish()
        {
            if (nested) {
                m.FNextInstruction = savedNext;
                m.FStackTop = savedTop;
            } else {
                m.FNextInstruction = nullptr;
                m.FPendingAppend = {};
                m.ClearWorkingSlots();
                m.ClearTempStack();
                m.FCurrentOleObject.clear();
                m.FRunning = false;
                if (TatRunControl *control = m.RunControl())
                    control->Leave(m);
                m.ClearRunRequests();
                m.RunningChanged();
            }
            if (!anyWasRunning)
                m.SetPaused(false);
            if (m.FScripter)
                m.FScripter->SetCurrentScript(previousScript);
        }
    };

    if (!nested) {
        ClearRunRequests();
        if (TatRunControl *control = RunControl())
            control->Enter(*this);
    }
    FRunning = true;
    if (FScripter)
        FScripter->SetCurrentScript(&FScript);
    Finish finish{*this, nested, anyWasRunning, previousScript, FNextInstruction};
    if (nested) {
        // The new frame starts above the operands of the host call in progress.
        finish.savedTop = FStackTop;
        FStackTop = FOutputBase;
    } else {
        RunningChanged();
        ClearWorkingSlots();
        FNestOverflows = 0;
        FRaisePoints.clear();
        if (FInitialized) {
            FStackTop = FInitialStackTop;
            FNextInstruction = FMainBegin;
        } else {
            FStackTop = 0;
            InitializeGlobals(true);
        }
    }

    TSimplifiedCode *entry = label.empty() ? FMainBegin : EntryPoint(label);
    Variant result;
    if (!FScript.FirstInstruction())
        result = Variant::null();
    if (entry) {
        if (entry->OpCode != inPrepare)
            RuntimeError(u"Invalid subroutine call. Entry point should be a \"Prepare\" instruction");
        const int argCount = int(args.size());
        for (int i = 0; i < argCount; ++i) {
            if (i < 32 && ((refMask >> i) & 1u))
                Push(Variant::byRef(&args[size_t(i)]));
            else
                Push(args[size_t(i)]);
        }
        const int start = FStackTop;
        FCurrentInstruction = entry;
        const int left = ExecuteFrame(argCount) - entry->vInteger;
        // Values go back by value: the slots they sit in are cleared when the run ends.
        if (left <= 0) {
            result = Variant::null();
        } else if (left == 1) {
            result = finalValue(StackSlot(start + entry->vInteger));
        } else {
            std::vector<Variant> items;
            items.reserve(size_t(left));
            for (int i = 0; i < left; ++i)
                items.push_back(finalValue(StackSlot(start + entry->vInteger + i)));
            result = Variant::createVector(std::move(items));
        }
        FStackTop -= argCount;
    }
    FHalted = false;
    return result;
}

void TatVirtualMachine::ClearTempStack()
{
    for (int i = 0; i < FTempStackTop && i < kTempStackSize; ++i)
        FTempStack[i].clear();
    FTempStackTop = 0;
}

void TatVirtualMachine::DropReferencesInto(const Variant *begin, const Variant *end)
{
    // Legit code leaves no such reference behind; corrupted code could park one in a
    // global or an outer frame, where it would dangle once the argument list is gone.
    auto drop = [&](Variant &v) {
        const Variant *t = v.refTarget();
        if (t && t >= begin && t < end)
            v.setNull();
    };
    for (auto &v : FProcStack)
        drop(v);
    for (auto &v : FTempStack)
        drop(v);
    drop(FCurrentOleObject);
}

void TatVirtualMachine::ClearWorkingSlots()
{
    if (FScripter && FScripter->PreventStackInitialization())
        return;
    int from = FScript.ScriptInfo().Globals().Count();
    if (FInitialized)
        from = std::max(from, FInitialStackTop); // never wipe reserved global slots
    ClearSlotsFrom(from);
}

} // namespace tarn
