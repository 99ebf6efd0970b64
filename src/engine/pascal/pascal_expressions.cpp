// Expressions, literals and identifier chains. Operands are pushed left to right and
// operators wait on stPendingOperators until one of lower or equal binding strength comes,
// so equal strengths associate to the left. A chain element is compiled when its code node
// starts: by then its identifier is on stIdentifierList and its argument and index values
// are on the machine stack.
#include "engine/pascal/pascal_script.h"

#include "engine/pascal/pascal_tree.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/scripter_link.h"

#include <charconv>
#include <climits>

namespace tarn {

using namespace pascal_tree;

namespace {

// One binary operator: its upper-case token, its instruction, and its priority, where a lower
// number binds tighter.
struct OperatorEntry {
    const char16_t *token;
    TInstruction opcode;
    int priority;
};

constexpr OperatorEntry kOperators[] = {
    {u"^", inOperExp, 1},      {u"IS", inOperIs, 1},     {u"*", inOperMul, 2},     {u"/", inOperSlash, 2},
    {u"DIV", inOperDiv, 2},    {u"MOD", inOperMod, 2},   {u"AND", inOperAnd, 2},   {u"SHL", inOperShl, 2},
    {u"SHR", inOperShr, 2},    {u"+", inOperAdd, 3},     {u"-", inOperSub, 3},     {u"OR", inOperOr, 3},
    {u"XOR", inOperXor, 3},    {u"<>", inOperNE, 4},     {u">=", inOperGE, 4},     {u"<=", inOperLE, 4},
    {u"=", inOperEqual, 4},    {u">", inOperGreater, 4}, {u"<", inOperLess, 4},
};

// NOT and unary minus get 0, so any later binary operator finds them pending and emits them first.
// Concatenation ranks with the additive operators, and an instruction not in the table gets 4.
int Priority(TInstruction op)
{
    switch (op) {
    case inOperNot:
    case inOperNeg:
        return 0;
    case inOperConcat:
        return 3;
    default:
        for (const auto &o : kOperators)
            if (o.opcode == op)
                return o.priority;
        return 4;
    }
}

// A pending operator is packed as opcode * 2^20 + its operator number. Dividing recovers the
// opcode, and the remainder recovers the number. For example, opcode 7 with number 3 packs to
// 7340035, and 7340035 / 1048576 = 7 remainder 3. This decodes correctly only while numbers stay
// below 2^20.
constexpr std::int32_t kOperatorShift = 1 << 20;

// The index of a name in these arrays is the which code given to CompileBuiltIn. Both arrays hold
// five names, matching TryBuiltIn's loop bound.
const char16_t *const kBuiltInValues[] = {u"TRUE", u"FALSE", u"NULL", u"UNASSIGNED", u"NIL"};
const char16_t *const kBuiltInStatements[] = {u"EXIT", u"BREAK", u"CONTINUE", u"ABORT", u"NOTHING"};

} // namespace

struct TatPascalScript::Element : TElementContext {
    TNoTerminalNode *Chain = nullptr;   // the <data_val>, <data_ref> or <call> node
    TNoTerminalNode *ArgList = nullptr;
    bool OriginalHasSubNode = false;
    bool DefaultPending = false;        // a default property follows the element
    TatHostProperty DefaultProperty;
};

TatClass *TatPascalScript::VariantClass() const
{
    TatCompilerHost *host = CompilerHost();
    return host ? host->VariantClass() : nullptr;
}

// A linear search of the registry. It returns -1 for a null class, for no scripter, or for a class
// that is not registered.
int TatPascalScript::ClassIndexOf(TatClass *cls) const
{
    if (cls && FScripter)
        for (int i = 0, n = FScripter->ClassCount(); i < n; ++i)
            if (FScripter->ClassByIndex(i) == cls)
                return i;
    return -1;
}

void TatPascalScript::PushOutput()
{
    Emit(inPushOutput);
}

// Handles are indexes into FPushVarListObjects. A handle of -1 or one out of range gives null, so
// callers test the result.
std::vector<TSimplifiedCode *> *TatPascalScript::PushVarList(int handle) const
{
    return handle >= 0 && handle < int(FPushVarListObjects.size()) ? FPushVarListObjects[size_t(handle)].get()
                                                                   : nullptr;
}

// ---------------------------------------------------------------------------------------
// Operators

void TatPascalScript::ExpressionBefore(TNoTerminalNode *)
{
    // The null marker bounds this expression's operators, so a nested expression, such as an
    // argument, stops at its own marker and leaves the outer operators pending.
    PushNullElement(stPendingOperators);
}

void TatPascalScript::ExpressionAfter(TNoTerminalNode *)
{
    while (!PeekIsNull(stPendingOperators))
        PopOperator();
    PopElement(stPendingOperators);
}

void TatPascalScript::UnaryAfter(TNoTerminalNode *n)
{
    // A number is consumed for every unary node, even when the token is neither "-" nor NOT and
    // nothing is pushed.
    FCurrentOperator = ++FOperatorCount;
    const UString token = UpperCaseAscii(TokenOf(n));
    if (token == u"-")
        PushElement(stPendingOperators, Variant(std::int32_t(inOperNeg * kOperatorShift + FCurrentOperator)));
    else if (token == u"NOT")
        PushElement(stPendingOperators, Variant(std::int32_t(inOperNot * kOperatorShift + FCurrentOperator)));
}

void TatPascalScript::OperatorAfter(TNoTerminalNode *n)
{
    const UString token = UpperCaseAscii(TokenOf(n));
    const OperatorEntry *entry = nullptr;
    // A linear scan in which the last match wins. The tokens are unique, so at most one entry
    // matches.
    for (const auto &o : kOperators)
        if (token == o.token)
            entry = &o;
    // An unknown token is reported and nothing is pushed, so the operands around it stay without
    // an operator.
    if (!entry) {
        CompileError(FormatMessage(u"Unknown operator '%s'", {token}), ScanningPosition());
        return;
    }
    FCurrentOperator = ++FOperatorCount;
    const int number = FCurrentOperator;
    // Pending operators of lower or equal priority number are emitted first. In a - b + c, '-' (3)
    // is emitted when '+' (3) arrives, giving (a-b)+c. In a + b * c, '+' (3) stays pending under
    // '*' (2).
    while (!PeekIsNull(stPendingOperators) &&
           Priority(TInstruction(PeekInteger(stPendingOperators) / kOperatorShift)) <= entry->priority)
        PopOperator();
    TatCompilerHost *host = CompilerHost();
    // With short evaluation, a test that references label @OperN is emitted right after the left
    // operand. PopOperator defines that label after the operator's instruction, so a jump taken by
    // the test skips the right operand and the operator.
    if (host && host->ShortBooleanEval() && (entry->opcode == inOperOr || entry->opcode == inOperAnd)) {
        Emit(entry->opcode == inOperOr ? inTestIfTrue : inTestIfFalse);
        ReferenceLabel(u"@Oper" + IntToUStr(number));
    }
    PushElement(stPendingOperators, Variant(std::int32_t(entry->opcode * kOperatorShift + number)));
}

void TatPascalScript::PopOperator()
{
    // The entry is decoded as in kOperatorShift: the quotient is the instruction and the remainder
    // is the number that names the short-evaluation label.
    const std::int32_t entry = PopInteger(stPendingOperators);
    const auto op = TInstruction(entry / kOperatorShift);
    Emit(op);
    TatCompilerHost *host = CompilerHost();
    if (host && host->ShortBooleanEval() && (op == inOperOr || op == inOperAnd))
        DefineLabel(u"@Oper" + IntToUStr(entry % kOperatorShift));
}

// ---------------------------------------------------------------------------------------
// Literals

void TatPascalScript::RealAfter(TNoTerminalNode *n)
{
    const UString text = TokenOf(n);
    // Any '.', 'e' or 'E' makes the token a double, so "1e3" is a double and "42" is a 64-bit
    // integer.
    if (text.find_first_of(u".eE") != UString::npos) {
        double d = 0;
        if (!ParseNumber(text, d))
            CompileError(FormatMessage(u"'%s' is not a valid floating point value", {text}), ScanningPosition());
        Emit(inPushDouble)->vDouble = d;
    } else {
        std::int64_t v = 0;
        // Out of the 64-bit range: a compile error at the literal.
        if (!ParseNumber(text, v))
            CompileError(FormatMessage(u"'%s' is not a valid integer value", {text}), ScanningPosition());
        Emit(inPushInteger)->vInt64 = v;
    }
}

void TatPascalScript::HexAfter(TNoTerminalNode *n)
{
    // A 32-bit register: only the last eight digits count, and the value is sign-extended.
    // More significant digits than a 64-bit value holds are refused, as a decimal literal
    // out of range is, instead of being cut silently.
    const UString text = TokenOf(n);
    // Leading '$' and zeros do not count as significant digits, so long zero-padded literals are
    // accepted.
    const size_t first = text.find_first_not_of(u"$0");
    if (first != UString::npos && text.size() - first > 16)
        CompileError(FormatMessage(u"'%s' is not a valid integer value", {text}), ScanningPosition());
    std::uint32_t value = 0;
    for (char16_t c : text) {
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            continue; // the '$'
        // The 32-bit product wraps modulo 2^32, which keeps the last eight digits. For example,
        // "$FFFFFFFF" and "$1FFFFFFFF" both become 0xFFFFFFFF and push -1.
        value = value * 16u + std::uint32_t(digit);
    }
    Emit(inPushInteger)->vInt64 = std::int64_t(std::int32_t(value));
}

// Concatenates quoted runs and #codes in order. A doubled quote inside a run yields one quote, and
// characters outside both forms are skipped. For example, 'It''s'#65#$0A decodes to It's, then
// code 65, then code 10.
UString TatPascalScript::DecodeStringLiteral(UStringView text)
{
    UString out;
    size_t i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (c == u'\'') {
            ++i;
            while (i < text.size()) {
                if (text[i] == u'\'') {
                    if (i + 1 < text.size() && text[i + 1] == u'\'') {
                        out += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += text[i++];
            }
        } else if (c == u'#') {
            ++i;
            bool hex = false;
            if (i < text.size() && text[i] == u'$') {
                hex = true;
                ++i;
            }
            std::string digits;
            // Digits run until the next '#', '$' or quote. A non-ASCII character becomes '?', so
            // from_chars stops there and the code is treated as invalid.
            while (i < text.size() && text[i] != u'#' && text[i] != u'$' && text[i] != u'\'')
                digits.push_back(text[i] < 128 ? char(text[i++]) : (++i, '?'));
            long long code = 0;
            const char *last = digits.data() + digits.size();
            auto [ptr, ec] = std::from_chars(digits.data(), last, code, hex ? 16 : 10);
            const bool digitsOnly = !digits.empty() && ptr == last;
            // A code past the character range is refused like a decimal literal out of range,
            // not cut to its low 16 bits.
            if (digitsOnly && (ec == std::errc::result_out_of_range || (ec == std::errc() && code > 0xFFFF)))
                CompileError(FormatMessage(u"'#%s%s' is not a valid character code", {UString(hex ? u"$" : u""),
                                                                                      fromUtf8(digits)}),
                             ScanningPosition());
            // An empty, malformed or out-of-range code is emitted as '.' so decoding can go on.
            if (!digitsOnly || ec != std::errc() || code > 0xFFFF)
                out += u'.';
            else
                out += char16_t(code);
        } else {
            ++i;
        }
    }
    return out;
}

void TatPascalScript::StringAfter(TNoTerminalNode *n)
{
    Emit(inPushString)->vString = DecodeStringLiteral(TokenOf(n));
}

void TatPascalScript::VectorAfter(TNoTerminalNode *n)
{
    // The element count is the number of child nodes, that is, the element values already pushed.
    Emit(inArrayOf)->vInteger = n->Nodes().Count();
}

// ---------------------------------------------------------------------------------------
// Argument lists and indexes: chains inside them must not disturb the enclosing chain.

void TatPascalScript::ArgListBefore(TNoTerminalNode *n)
{
    // The outer list handle is saved, and this argument list gets a fresh list of candidate
    // reference pushes.
    PushElement(stContext, Variant(std::int32_t(FPushVarList)));
    FPushVarListObjects.push_back(std::make_unique<std::vector<TSimplifiedCode *>>());
    FPushVarList = int(FPushVarListObjects.size()) - 1;
    // The class context and mask are saved only for a non-empty list. ArgListAfter tests the same
    // count, so the pops mirror these pushes in reverse order.
    if (n->Nodes().Count() > 0) {
        PushElement(stContext, PointerElement(FCurrentClass));
        PushElement(stContext, Variant(FIsClassReference));
        PushElement(stContext, Variant(std::int64_t(FByRefArgMask)));
        FByRefArgMask = 0;
    }
}

void TatPascalScript::ArgListAfter(TNoTerminalNode *n)
{
    if (n->Nodes().Count() > 0) {
        // The mask built by this list's arguments is kept for FixReferenceArguments at the element
        // compiled next, and then the outer list's mask is restored.
        FLastByRefArgMask = FByRefArgMask;
        FByRefArgMask = std::uint32_t(PopElement(stContext).toInt64());
        FIsClassReference = PopBoolean(stContext);
        FCurrentClass = ElementPointer<TatClass>(PopElement(stContext));
    } else {
        // An empty list compiled no reference; a stale mask would fail the next check.
        FLastByRefArgMask = 0;
    }
    // FLastPushVarList hands this list to the element that owns it, and the enclosing list becomes
    // current again.
    FLastPushVarList = FPushVarList;
    FPushVarList = PopInteger(stContext);
}

void TatPascalScript::IndexingBefore(TNoTerminalNode *n)
{
    if (n->Nodes().Count() == 0)
        return;
    // Chains inside the index expressions may change the class context and FLastPushVarList. These
    // values are saved so the element compiled after its indexes still sees its own class and
    // argument list.
    PushElement(stContext, PointerElement(FCurrentClass));
    PushElement(stContext, Variant(FIsClassReference));
    PushElement(stContext, Variant(std::int32_t(FLastPushVarList)));
}

void TatPascalScript::IndexingAfter(TNoTerminalNode *n)
{
    if (n->Nodes().Count() == 0)
        return;
    FLastPushVarList = PopInteger(stContext);
    FIsClassReference = PopBoolean(stContext);
    FCurrentClass = ElementPointer<TatClass>(PopElement(stContext));
}

// ---------------------------------------------------------------------------------------
// Chain elements

void TatPascalScript::DataValCodeBefore(TNoTerminalNode *n) { CompileElement(n, doRead); }
void TatPascalScript::DataRefCodeBefore(TNoTerminalNode *n) { CompileElement(n, doWrite); }
void TatPascalScript::CallCodeBefore(TNoTerminalNode *n) { CompileElement(n, doExec); }

// The code node's parent is the chain node. Its item 1 is the argument list, item 2 the indexes,
// and its last item is a nested chain of the same rule when a member follows. The identifier
// popped here was pushed when the chain's name was scanned.
void TatPascalScript::CompileElement(TNoTerminalNode *codeNode, TDataOperation op)
{
    Element e;
    e.Chain = codeNode->ParentNode();
    e.ElementName = PopString(stIdentifierList);
    e.Operation = op;
    e.ArgList = e.Chain->GetItem(1);
    TNoTerminalNode *indexing = e.Chain->GetItem(2);
    e.ArgCount = e.ArgList->Nodes().Count();
    e.IdxCount = indexing->Nodes().Count();
    // Empty parentheses still count as an argument list because their token text is not empty, so
    // "f()" is treated as a call.
    e.HasArgList = e.ArgCount > 0 || !TokenOf(e.ArgList).empty();
    TNoTerminalNode *up = e.Chain->ParentNode();
    e.HasUpnode = up && up->NoTerminalIndex() == e.Chain->NoTerminalIndex();
    const int last = e.Chain->Nodes().Count() - 1;
    e.HasSubNode = e.Chain->GetItem(last)->NoTerminalIndex() == e.Chain->NoTerminalIndex();
    e.OriginalHasSubNode = e.HasSubNode;
    // Only a first element, one not reached through a dot, starts without a class. Later elements
    // inherit FCurrentClass from the element before them.
    if (!e.HasUpnode) {
        FCurrentClass = nullptr;
        FIsClassReference = false;
    }
    e.CurrentClass = FCurrentClass;

    if (!ResolveElement(e)) {
        // An unresolved plain assignment target is declared as a local variable at the chain's
        // position. This happens only inside a routine with the explicit-variable option off;
        // every other unresolved element is reported.
        const bool plainTarget = op == doWrite && !e.HasArgList && !e.HasUpnode && !e.HasSubNode;
        const bool explicitVars = FScripter && FScripter->OptionExplicit();
        if (plainTarget && !explicitVars && CurrentRoutine()) {
            TatVariableInfo *v =
                CurrentRoutine()->DeclareVariable(e.ElementName, e.Chain->InputInitialPos(), -1, moNone);
            CompileVariable(e, *v);
        } else {
            ReportUnresolved(e);
        }
    }
    // The element's reference list has served its call.
    if (auto *list = PushVarList(FLastPushVarList))
        list->clear();
    FLastPushVarList = -1;
}

bool TatPascalScript::ResolveElement(Element &e)
{
    TatCompilerHost *host = CompilerHost();
    for (int pass = 0; pass < 2; ++pass) {
        // Lookups run in a fixed order, and the first success ends the search. Script variables
        // come before routines, with-members before other members, and properties before methods.
        if (TryVariable(e) || TryRoutine(e) || TryWithMember(e, false) || TryWithMember(e, true) ||
            TryMember(e, false) || TryMember(e, true) || TryClassReference(e) || TryClassCast(e) || TryBuiltIn(e))
            return true;
        if (pass > 0 || !host)
            return false;
        e.IsNewClause = false;
        e.RepeatChecking = false;
        // The hook runs at most once per element. Only when it sets RepeatChecking do the lookups
        // run a second time, and a second failure is final.
        host->UnknownElement(*this, e);
        if (!e.RepeatChecking)
            return false;
    }
    return false;
}

void TatPascalScript::ReportUnresolved(Element &e)
{
    const char16_t *format;
    if (e.HasUpnode && e.HasArgList)
        format = e.CurrentClass ? u"Unknown member method: '%s'" : u"Object required to access member method: '%s'";
    else if (e.HasUpnode)
        format = e.CurrentClass ? u"Unknown member identifier: '%s'" : u"Object required to access member: '%s'";
    else if (e.HasArgList)
        format = u"Unknown method or routine: '%s'";
    else
        format = u"Unknown identifier or variable is not declared: '%s'";
    CompileError(FormatMessage(format, {e.ElementName}), ScanningPosition());
}

// ---- default property ----------------------------------------------------------------

bool TatPascalScript::BeginDefaultProperty(Element &e, TatClass *cls)
{
    TatCompilerHost *host = CompilerHost();
    if (!host || !cls || e.IdxCount < 1 || cls == host->VariantClass())
        return false;
    TatHostProperty dp;
    if (!host->FindDefaultProperty(cls, dp) || dp.IndexCount < 1 || dp.IndexCount > e.IdxCount)
        return false;
    // The default property's indexes wait on the temporary stack while the object is made;
    // an inWithObject must stay right in front of the call it feeds.
    TSimplifiedCode *with = (FLastInstruction && FLastInstruction->OpCode == inWithObject && FCodeLine > 0)
                                ? DetachLastInstruction()
                                : nullptr;
    // The last dp.IndexCount pushed index values are the ones saved.
    Emit(inSaveStackValue)->vInteger = dp.IndexCount;
    if (with)
        AttachInstruction(with);
    e.IdxCount -= dp.IndexCount;
    e.HasSubNode = true;
    e.DefaultPending = true;
    e.DefaultProperty = dp;
    return true;
}

void TatPascalScript::EndDefaultProperty(Element &e)
{
    if (!e.DefaultPending)
        return;
    const TatHostProperty &dp = e.DefaultProperty;
    Emit(inLoadStackValue)->vInteger = dp.IndexCount;
    // The copy keeps the element's operation and its original HasSubNode, so in "obj[i] := x" the
    // write goes to the default property and not to the variable.
    Element d = e;
    d.ElementName = dp.Name;
    d.IdxCount = dp.IndexCount;
    d.HasSubNode = e.OriginalHasSubNode;
    d.DefaultPending = false;
    // The default property is reached through the object just produced, not through a class
    // reference.
    FIsClassReference = false;
    CompileProperty(d, &dp, -1);
}

// ---- variables ---------------------------------------------------------------------

bool TatPascalScript::TryVariable(Element &e)
{
    // Only bare names not after a dot can be variables. The current routine's variables shadow
    // globals of the same name.
    if (e.HasArgList || e.HasUpnode)
        return false;
    TatVariableInfo *v = CurrentRoutine() ? CurrentRoutine()->VariableByName(e.ElementName) : nullptr;
    if (!v)
        v = FScriptInfo.Globals().FindByName(e.ElementName);
    if (!v)
        return false;
    BeginDefaultProperty(e, v->DeclaredClass());
    CompileVariable(e, *v);
    EndDefaultProperty(e);
    return true;
}

bool TatPascalScript::IsReferenceArgument(const Element &e, int &position) const
{
    // Only a plain variable read with no indexes, member or arguments, inside an open argument
    // list, can go by reference.
    if (e.Operation != doRead || e.HasSubNode || e.HasUpnode || e.IdxCount > 0 || e.HasArgList || FPushVarList < 0)
        return false;
    TNoTerminalNode *code = e.Chain->GetItem(3);
    if (code->Nodes().Count() > 0) // an "as" cast
        return false;
    TNoTerminalNode *expr = e.Chain->ParentNode();
    // The variable must be the whole argument: its expression has this chain as its only child and
    // sits directly in an argument list. The position is that argument's index.
    if (!expr || expr->NoTerminalIndex() != prExpression || expr->Nodes().Count() != 1)
        return false;
    TNoTerminalNode *args = expr->ParentNode();
    if (!args || args->NoTerminalIndex() != prArgList)
        return false;
    for (int i = 0; i < args->Nodes().Count(); ++i)
        if (args->GetItem(i) == expr) {
            position = i;
            return true;
        }
    return false;
}

void TatPascalScript::CompileVariable(Element &e, TatVariableInfo &v)
{
    const int c = e.IdxCount;
    const bool global = v.Global();
    if (e.HasSubNode || e.Operation == doRead) {
        int position = 0;
        if (IsReferenceArgument(e, position)) {
            // The reference push is recorded in the list and its bit set in the mask. The callee's
            // parameters later decide, in FixReferenceArguments, whether it stays a reference or
            // becomes a value push.
            TSimplifiedCode *push = Emit(global ? inPushGlobalVarByRef : inPushVarByRef);
            push->vInteger = v.VarIndex();
            push->vString = v.VarName();
            push->vInteger2 = position;
            PushVarList(FPushVarList)->push_back(push);
            FByRefArgMask |= 1u << (unsigned(position) & 31u);
        } else {
            TSimplifiedCode *push =
                Emit(c == 0 ? (global ? inPushGlobalVar : inPushVar) : (global ? inPushGlobalIdxVar : inPushIdxVar));
            push->vInteger = v.VarIndex();
            push->vString = v.VarName();
            if (c > 0)
                push->vByte = std::uint8_t(c);
        }
        TatCompilerHost *host = CompilerHost();
        const bool defer = host && host->DeferObjectResolution();
        // A following member resolves against the declared class. Without one, or when resolution
        // is deferred, it resolves against the variant class, which is null without a host.
        FCurrentClass = (v.DeclaredClass() && !defer) ? v.DeclaredClass() : VariantClass();
        return;
    }
    if (e.Operation == doExec) {
        CompileError(FormatMessage(u"Variable '%s' cannot be called as a function or routine", {e.ElementName}),
                     ScanningPosition());
        return;
    }
    // A store without indexes goes through EmitStoreVariable. An indexed local declared as a var
    // parameter stores through its reference.
    if (c == 0) {
        EmitStoreVariable(v, false);
        return;
    }
    TSimplifiedCode *store =
        Emit(global ? inStoreGlobalIdxVar : v.Modifier() == moVar ? inStoreIdxVarRef : inStoreIdxVar);
    store->vInteger = v.VarIndex();
    store->vByte = std::uint8_t(c);
    store->vString = v.VarName();
}

// ---- script routines ---------------------------------------------------------------

bool TatPascalScript::TryRoutine(Element &e)
{
    // Routines are never members, and a plain assignment target without arguments or a member is
    // not taken as a routine call.
    if (e.HasUpnode || (e.Operation == doWrite && !e.HasArgList && !e.HasSubNode))
        return false;
    TatRoutineInfo *r = FScriptInfo.RoutineByName(e.ElementName);
    if (!r)
        return false;
    CompileRoutine(e, *r);
    return true;
}

// Each recorded reference push whose argument is not a var parameter of the callee goes back to a
// value push.
void TatPascalScript::FixReferenceArguments(Element &e, std::uint32_t calleeMask, const UString &what)
{
    std::vector<TSimplifiedCode *> *list = PushVarList(FLastPushVarList);
    if (list)
        for (TSimplifiedCode *c : *list) {
            if (!((calleeMask >> (unsigned(c->vInteger2) & 31u)) & 1u))
                c->OpCode = c->OpCode == inPushGlobalVarByRef ? inPushGlobalVar : inPushVar;
            c->vInteger2 = 0;
        }
    // Any var parameter not filled by a plain variable is reported at its argument. For example,
    // callee mask 101 with argument mask 001 leaves 100, which reports the third argument, or the
    // scanning position when that argument is absent.
    const std::uint32_t missing = calleeMask & ~FLastByRefArgMask;
    if (!missing)
        return;
    int position = 0;
    while (!((missing >> position) & 1u))
        ++position;
    const int at = position < e.ArgList->Nodes().Count() ? e.ArgList->GetItem(position)->InputInitialPos() - 1
                                                          : ScanningPosition();
    CompileError(FormatMessage(what, {e.ElementName}), at);
}

void TatPascalScript::CompileRoutine(Element &e, TatRoutineInfo &r)
{
    if (e.Operation == doWrite && !e.HasSubNode) {
        CompileError(FormatMessage(u"Assign to routine '%s' is not allowed", {e.ElementName}), ScanningPosition());
        return;
    }
    // The argument count must match exactly. A mismatch is reported, but the call is still
    // emitted.
    if (e.ArgCount < r.ArgCount())
        CompileError(FormatMessage(u"Not enough actual parameters for subroutine '%s'. Expected %d parameters",
                                   {e.ElementName, r.ArgCount()}),
                     ScanningPosition());
    else if (e.ArgCount > r.ArgCount())
        CompileError(FormatMessage(u"Too many parameters for subroutine '%s'. Expected %d parameters",
                                   {e.ElementName, r.ArgCount()}),
                     ScanningPosition());
    FixReferenceArguments(e, std::uint32_t(r.ByRefArgMask()), u"Subroutine '%s' expects variable reference");
    TSimplifiedCode *call = Emit(inCall);
    // The call references the routine's name as a label.
    ReferenceLabel(e.ElementName);
    call->vByte = std::uint8_t(e.ArgCount);
    call->vString = e.ElementName;
    if (e.IdxCount > 0)
        CompileError(u"Call indexation as an array is not supported", ScanningPosition());
    if (e.HasSubNode || e.Operation == doRead)
        PushOutput();
    // A following member needs the result's class; without one it is bound late.
    FCurrentClass = r.ResultClass() ? r.ResultClass() : VariantClass();
    FIsClassReference = false;
}

// ---- host members --------------------------------------------------------------------

bool TatPascalScript::TryWithMember(Element &e, bool methods)
{
    TatCompilerHost *host = CompilerHost();
    if (!host || e.CurrentClass || e.HasUpnode || (!methods && e.HasArgList))
        return false;
    for (TStackElement *s = TopElement(stTempVariables); s; s = s->Previous) {
        auto *temp = ElementPointer<TatVariableInfo>(s->Element);
        if (!temp)
            continue;
        TatClass *cls = temp->DeclaredClass();
        if (cls == host->VariantClass()) {
            CompileError(u"\"With\" clause is not supporting variables yet", ScanningPosition());
            return false;
        }
        TatHostProperty prop;
        TatHostMethod method;
        if (methods ? !host->FindMethod(cls, e.ElementName, false, method)
                    : !host->FindProperty(cls, e.ElementName, false, prop))
            continue;
        // inWithObject names the with-variable, so the call that follows targets it with instance
        // -1.
        TSimplifiedCode *with = Emit(inWithObject);
        with->vInteger = temp->VarIndex();
        with->vString = temp->VarName();
        FCurrentClass = cls;
        if (methods) {
            BeginDefaultProperty(e, method.ResultClass);
            CompileMethod(e, &method, -1);
        } else {
            // A property's class takes a default property only when the element has more indexes
            // than the property takes.
            BeginDefaultProperty(e, prop.IndexCount < e.IdxCount ? prop.PropertyClass : nullptr);
            CompileProperty(e, &prop, -1);
        }
        EndDefaultProperty(e);
        return true;
    }
    return false;
}

bool TatPascalScript::TryMember(Element &e, bool methods)
{
    TatCompilerHost *host = CompilerHost();
    if (!host || (!methods && e.HasArgList))
        return false;
    TatHostProperty prop;
    TatHostMethod method;
    auto find = [&](TatClass *cls, bool classLevel) {
        return methods ? host->FindMethod(cls, e.ElementName, classLevel, method)
                       : host->FindProperty(cls, e.ElementName, classLevel, prop);
    };
    int instance = -1;
    bool lateBound = false;
    // A first element with no class is looked up on the default instances. Script instance i is
    // encoded as -i-2 (0 gives -2, 1 gives -3), and scripter instance i as i. Otherwise instance
    // -1 means the object produced by the previous element.
    if (!e.CurrentClass) {
        if (e.HasUpnode)
            return false;
        bool found = false;
        for (int i = 0, n = host->ScriptInstanceCount(*this); i < n && !found; ++i)
            if (find(host->ScriptInstanceClass(*this, i), false)) {
                instance = -i - 2;
                found = true;
            }
        for (int i = 0, n = host->DefaultInstanceCount(); i < n && !found; ++i)
            if (find(host->DefaultInstanceClass(i), false)) {
                instance = i;
                found = true;
            }
        if (!found)
            return false;
    } else if (e.CurrentClass == host->VariantClass()) {
        // A variant-class object has no registered members, so the call is emitted by name without
        // a descriptor and resolved when it runs.
        lateBound = true;
    } else if (!find(e.CurrentClass, FIsClassReference)) {
        return false;
    }
    if (methods) {
        if (!lateBound)
            BeginDefaultProperty(e, method.ResultClass);
        CompileMethod(e, lateBound ? nullptr : &method, instance);
    } else {
        if (!lateBound)
            BeginDefaultProperty(e, prop.IndexCount < e.IdxCount ? prop.PropertyClass : nullptr);
        CompileProperty(e, lateBound ? nullptr : &prop, instance);
    }
    EndDefaultProperty(e);
    return true;
}

void TatPascalScript::CompileProperty(Element &e, const TatHostProperty *prop, int instance)
{
    const UString &name = e.ElementName;
    const int c = e.IdxCount;
    TatMemberLocation loc;
    if (prop)
        loc = {prop->Index, prop->ClassIndex, prop->ClassName};
    // A write here means assigning to this property itself. With a member following, the property
    // is read to reach that member.
    const bool write = e.Operation == doWrite && !e.HasSubNode;
    auto indexesMatch = [&] {
        if (c == prop->IndexCount)
            return true;
        CompileError(FormatMessage(u"Invalid array indexing for property '%s'. Expected %d dimensions",
                                   {name, prop->IndexCount}),
                     ScanningPosition());
        return false;
    };
    // The access of a resolved property: on the class for a class reference, else on the
    // instance; vByte tells reads (0) from writes (1 on a class, 255 on an instance).
    auto emitResolvedCall = [&](std::uint8_t classByte, std::uint8_t instanceByte) {
        TSimplifiedCode *call;
        if (FIsClassReference) {
            call = Emit(inCallClassProc);
            call->vInteger = ClassIndexOf(FCurrentClass);
            call->vByte = classByte;
        } else {
            call = Emit(inCallProc);
            call->vInteger = instance;
            call->vByte = instanceByte;
        }
        return call;
    };
    if (!write) {
        if (prop) {
            if (e.Operation == doExec && !e.HasSubNode) {
                CompileError(FormatMessage(u"Property '%s' cannot be called as a method", {name}), ScanningPosition());
                return;
            }
            if (!prop->CanRead) {
                CompileError(FormatMessage(u"Property '%s' cannot be read", {name}), ScanningPosition());
                return;
            }
            if (!indexesMatch())
                return;
            TSimplifiedCode *call = emitResolvedCall(0, 0);
            EncodeGetterReference(&loc, *call);
            call->vString = name;
            call->vInteger1 = c;
            FCurrentClass = prop->PropertyClass;
        } else {
            TSimplifiedCode *call = Emit(inCallProc);
            call->vInteger = instance;
            call->vByte = 0;
            EncodeGetterReference(nullptr, *call);
            call->vString = name;
            call->vInteger1 = c;
            // A late-bound member used as a statement is flagged as a call, with vInteger1 zeroed.
            if (e.Operation == doExec && !e.HasSubNode) {
                call->vSmallInt = 1;
                call->vInteger1 = 0;
            }
            FCurrentClass = VariantClass();
        }
    } else if (!prop) {
        TSimplifiedCode *call = Emit(inCallProc);
        call->vInteger = instance;
        call->vByte = 255;
        EncodeSetterReference(nullptr, *call);
        call->vString = name;
        call->vInteger1 = c;
    } else {
        if (!prop->CanWrite) {
            CompileError(FormatMessage(u"Property '%s' cannot be written", {name}), ScanningPosition());
            return;
        }
        if (!indexesMatch())
            return;
        TSimplifiedCode *call = emitResolvedCall(1, 255);
        EncodeSetterReference(&loc, *call);
        call->vString = name;
        call->vInteger1 = c;
    }
    if (e.HasSubNode || e.Operation == doRead)
        PushOutput();
    FIsClassReference = false;
}

void TatPascalScript::CompileMethod(Element &e, const TatHostMethod *method, int instance)
{
    const UString &name = e.ElementName;
    const bool assignTarget = e.Operation == doWrite && !e.HasSubNode;
    const int a = e.ArgCount;
    if (method) {
        UString msg;
        // The checks run in order, and only the first failing one is reported. For example, with
        // ArgCount 3, DefArgCount 1 and one argument, 1 < 3-1 gives "Expected 2 to 3 parameters".
        if (!method->HasResult && (e.HasSubNode || e.Operation == doRead))
            msg = FormatMessage(u"Method '%s' not result any value", {name});
        else if (e.HasSubNode && !method->ResultIsObject)
            msg = FormatMessage(u"Method '%s' not result an object", {name});
        else if (!method->Implemented)
            msg = FormatMessage(u"Method '%s' was not defined", {name});
        else if (assignTarget)
            msg = FormatMessage(u"Assign to method '%s' is not allowed", {name});
        else if (method->DefArgCount > 0 && a < method->ArgCount - method->DefArgCount)
            msg = FormatMessage(u"Not enough actual parameters for method '%s'. Expected %d to %d parameters",
                                {name, method->ArgCount - method->DefArgCount, method->ArgCount});
        else if (method->DefArgCount == 0 && a < method->ArgCount)
            msg = FormatMessage(u"Not enough actual parameters for method '%s'. Expected %d parameters",
                                {name, method->ArgCount});
        else if (a > method->ArgCount)
            msg = FormatMessage(u"Too many parameters for method '%s'. Expected %d parameters",
                                {name, method->ArgCount});
        if (!msg.empty()) {
            CompileError(msg, ScanningPosition());
            return;
        }
        FixReferenceArguments(e, method->ByRefArgMask, u"Method '%s' expects variable reference");
        TSimplifiedCode *call;
        if (FIsClassReference) {
            call = Emit(inCallClassProc);
            call->vInteger = method->ClassIndex;
        } else {
            call = Emit(inCallProc);
            call->vInteger = instance;
        }
        call->vByte = std::uint8_t(a);
        call->vSmallInt = 1;
        TatMemberLocation loc{method->Index, method->ClassIndex, method->ClassName};
        EncodeMethodReference(&loc, *call);
        call->vString = name;
        FCurrentClass = method->ResultClass;
    } else {
        if (assignTarget) {
            CompileError(FormatMessage(u"Assign to method '%s' is not allowed", {name}), ScanningPosition());
            return;
        }
        // Late binding: every plain variable argument goes by reference.
        if (auto *list = PushVarList(FLastPushVarList))
            for (TSimplifiedCode *c : *list)
                c->vInteger2 = 0;
        TSimplifiedCode *call = Emit(inCallProc);
        call->vInteger = instance;
        call->vByte = std::uint8_t(a);
        call->vSmallInt = 1;
        EncodeMethodReference(nullptr, *call);
        call->vString = name;
        FCurrentClass = VariantClass();
    }
    // The index check comes after the call is emitted, so the call stays in the code even when the
    // error is reported.
    if (e.IdxCount > 0) {
        CompileError(u"Method indexation as an array is not supported", ScanningPosition());
        return;
    }
    if (e.HasSubNode || e.Operation == doRead)
        PushOutput();
    FIsClassReference = false;
}

// ---- classes ------------------------------------------------------------------------

bool TatPascalScript::TryClassReference(Element &e)
{
    // Only a read of a bare class name, or one followed by a member, qualifies.
    if (!FScripter || e.HasUpnode || e.HasArgList || !(e.HasSubNode || e.Operation == doRead))
        return false;
    TatClass *cls = FScripter->FindClass(e.ElementName);
    if (!cls)
        return false;
    if (e.IdxCount > 0) {
        CompileError(FormatMessage(u"Invalid use of class reference '%s'", {e.ElementName}), ScanningPosition());
        // An indexed class name is reported, but it still counts as resolved, so no further lookup
        // runs.
        return true;
    }
    // Setting the class-reference flag makes the next element look up class-level members and call
    // them through inCallClassProc.
    if (e.HasSubNode) {
        FCurrentClass = cls;
        FIsClassReference = true;
        return true;
    }
    TSimplifiedCode *push = Emit(inPushClass);
    push->vInteger = ClassIndexOf(cls);
    push->vString = e.ElementName;
    return true;
}

// A one-argument call named after a class emits nothing. The argument's value, already on the
// stack, is typed as that class for the members that follow.
bool TatPascalScript::TryClassCast(Element &e)
{
    if (!FScripter || e.HasUpnode || e.ArgCount != 1)
        return false;
    TatClass *cls = FScripter->FindClass(e.ElementName);
    if (!cls)
        return false;
    // The cast works on the argument's value: a lone variable pushed as a reference (the
    // rule for call arguments) goes back to a value push.
    if (auto *list = PushVarList(FLastPushVarList))
        for (TSimplifiedCode *c : *list) {
            c->OpCode = c->OpCode == inPushGlobalVarByRef ? inPushGlobalVar : inPushVar;
            c->vInteger2 = 0;
        }
    FCurrentClass = cls;
    return true;
}

void TatPascalScript::AsClassAfter(TNoTerminalNode *n)
{
    const UString name = TokenOf(n);
    if (!FCurrentClass) {
        CompileError(FormatMessage(u"Object required to cast to '%s'", {name}), ScanningPosition());
        return;
    }
    // An unknown class name still emits the cast, with index -1, and members that follow are bound
    // late.
    TatClass *cls = FScripter ? FScripter->FindClass(name) : nullptr;
    TSimplifiedCode *cast = Emit(inCastClass);
    cast->vInteger = ClassIndexOf(cls);
    cast->vString = name;
    FCurrentClass = cls ? cls : VariantClass();
}

// ---- built-in names -----------------------------------------------------------------

bool TatPascalScript::TryBuiltIn(Element &e)
{
    if (e.HasArgList || e.HasSubNode || e.Operation == doWrite)
        return false;
    const UString upper = UpperCaseAscii(e.ElementName);
    // Reads are matched against value names, and statement calls against statement names.
    // Upper-casing makes the match ignore ASCII case.
    const auto &names = e.Operation == doRead ? kBuiltInValues : kBuiltInStatements;
    for (int i = 0; i < 5; ++i)
        if (upper == names[i]) {
            CompileBuiltIn(e, i);
            return true;
        }
    return false;
}

void TatPascalScript::CompileBuiltIn(Element &e, int which)
{
    if (e.Operation == doRead) {
        // The operand is the name's index in kBuiltInValues.
        TSimplifiedCode *c = Emit(inPushConst);
        c->vByte = std::uint8_t(which);
        c->vString = kBuiltInValues[which];
        return;
    }
    // Takes the innermost loop from FCurrentLoop: BREAK jumps to its end label, CONTINUE to its
    // step or test label. Outside a loop the label is empty, which the caller reports.
    auto loopLabel = [&](bool isBreak) -> UString {
        switch (FCurrentLoop) {
        case lsFor: return (isBreak ? u"@EndFor" : u"@ForStep") + IntToUStr(FCurrentFor);
        case lsWhile: return (isBreak ? u"@EndWhile" : u"@WhileLoop") + IntToUStr(FCurrentWhile);
        case lsRepeat: return (isBreak ? u"@EndRepeat" : u"@RepeatTest") + IntToUStr(FCurrentRepeat);
        default: return UString();
        }
    };
    switch (which) {
    case 0: { // EXIT
        TSimplifiedCode *c = Emit(inJump);
        // EXIT jumps to the current routine's end label, using index 0 outside any routine.
        ReferenceLabel(u"@EndSub" + IntToUStr(CurrentRoutine() ? CurrentRoutine()->Index() : 0));
        c->vString = u"EXIT";
        return;
    }
    case 1:
    case 2: { // BREAK, CONTINUE
        const bool isBreak = which == 1;
        const UString label = loopLabel(isBreak);
        if (label.empty()) {
            CompileError(isBreak ? u"BREAK allowed only inside FOR, WHILE or REPEAT"
                                 : u"CONTINUE allowed only inside FOR, WHILE or REPEAT",
                         ScanningPosition());
            return;
        }
        Emit(inJump);
        ReferenceLabel(label);
        return;
    }
    case 3:
        Emit(inAbort);
        return;
    default: // NOTHING
        return;
    }
}

} // namespace tarn
