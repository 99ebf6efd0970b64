/*
 * TatPascalScript compiles Pascal source: the constructor loads the grammar into FParser and hooks
 * handlers before and after grammar rules, CheckSyntax parses the source lines, and GenerateCode
 * walks the parsed tree so each handler fires as its node is scanned, appending instructions or
 * declaring routines and variables. Identifiers reach handlers through the stIdentifierList stack,
 * pushed by IdAfter and popped by the handler that owns them. When subroutines exist, the code
 * opens with a jump to the main label so their bodies are skipped. Clear resets counters and
 * shared state between compiles, and ExtractRemark reads {$FORM} and {$CLASS} directives from
 * comments into the script info.
 */
#include "engine/pascal/pascal_script.h"

#include "engine/pascal/pascal_tree.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/scripter_link.h"
#include "engine/runtime/virtual_machine.h"

namespace tarn {

using namespace pascal_tree;

namespace {

// Label and routine name of the main part; SubroutineBefore's jump targets it and MainBefore
// declares the routine under it.
const UString kMainName = u"___MAIN___";

} // namespace

TatPascalScript::TatPascalScript(TatScripterLink *scripter, MachineFactory machineFactory)
    : TatScript(scripter, std::move(machineFactory))
{
    // The grammar is loaded before HookRules, which looks rules up in NoTerminals() by their
    // indexes.
    LoadPascalGrammar(FParser);
    HookRules();
    FParser.OnExtractRemark = [this](TatSyntaxParser *p, int start, int final) { ExtractRemark(p, start, final); };
    // Reading a directive twice sets the same class name and behaviour again.
    FParser.SetRemarksRepeatable(true);
}

TatPascalScript::~TatPascalScript() = default;

// FHost wins when set; otherwise the scripter serves as host only if it implements
// TatCompilerHost, and the result is null without either.
TatCompilerHost *TatPascalScript::CompilerHost() const
{
    if (FHost)
        return FHost;
    return dynamic_cast<TatCompilerHost *>(FScripter);
}

void TatPascalScript::Hook(int rule, void (TatPascalScript::*before)(TNoTerminalNode *),
                           void (TatPascalScript::*after)(TNoTerminalNode *))
{
    // Each non-null member pointer becomes a lambda bound to this object; a null one leaves that
    // handler as it was.
    TNoTerminal *r = FParser.NoTerminals()[rule];
    if (before)
        r->OnBeforeNodeScan = [this, before](TNoTerminalNode *n) { (this->*before)(n); };
    if (after)
        r->OnAfterNodeScan = [this, after](TNoTerminalNode *n) { (this->*after)(n); };
}

void TatPascalScript::HookRules()
{
    using S = TatPascalScript;
    // Program, declarations, routines.
    Hook(prGlobaldecl, &S::GlobalDeclBefore, nullptr);
    // The main part ends with the same epilogue as a subroutine.
    Hook(prMain, &S::MainBefore, &S::RoutineEpilogue);
    Hook(prUses, nullptr, &S::UsesAfter);
    Hook(prImports, nullptr, &S::ImportsAfter);
    Hook(prSubroutine, &S::SubroutineBefore, &S::SubroutineAfter);
    Hook(prExternal, nullptr, &S::ExternalAfter);
    Hook(prInputargs, nullptr, &S::InputArgsAfter);
    Hook(prConstexpr, nullptr, &S::ConstExprAfter);
    Hook(prVardecl, nullptr, &S::VarDeclAfter);
    Hook(prLabel, nullptr, &S::LabelAfter);
    Hook(prId, nullptr, &S::IdAfter);
    // Statements.
    Hook(prFor, &S::ForBefore, &S::ForAfter);
    Hook(prForControl, nullptr, &S::ForControlAfter);
    // The to and downto loop heads share one handler.
    Hook(prForDowntoControl, nullptr, &S::ForControlAfter);
    Hook(prStep, nullptr, &S::StepAfter);
    Hook(prWhile, &S::WhileBefore, &S::WhileAfter);
    Hook(prWhileControl, nullptr, &S::WhileControlAfter);
    Hook(prRepeat, &S::RepeatBefore, nullptr);
    Hook(prUntil, &S::UntilBefore, &S::UntilAfter);
    Hook(prIf, &S::IfBefore, &S::IfAfter);
    Hook(prThen, &S::ThenBefore, &S::ThenAfter);
    Hook(prElse, &S::ElseBefore, nullptr);
    Hook(prTry, &S::TryBefore, nullptr);
    Hook(prTryStatements, nullptr, &S::TryStatementsAfter);
    Hook(prTryUpshot, nullptr, &S::TryUpshotAfter);
    Hook(prCase, &S::CaseBefore, &S::CaseAfter);
    Hook(prCaseExpr, nullptr, &S::CaseExprAfter);
    Hook(prCaseBranch, &S::CaseBranchBefore, &S::CaseBranchAfter);
    Hook(prCaseTest, nullptr, &S::CaseTestAfter);
    Hook(prCaseMatch, &S::CaseMatchBefore, &S::CaseMatchAfter);
    Hook(prWith, nullptr, &S::WithAfter);
    Hook(prWithObj, nullptr, &S::WithObjAfter);
    // Expressions and identifier chains.
    Hook(prExpression, &S::ExpressionBefore, &S::ExpressionAfter);
    Hook(prOperator, nullptr, &S::OperatorAfter);
    Hook(prUnary, nullptr, &S::UnaryAfter);
    Hook(prReal, nullptr, &S::RealAfter);
    Hook(prHex, nullptr, &S::HexAfter);
    Hook(prString, nullptr, &S::StringAfter);
    Hook(prVector, nullptr, &S::VectorAfter);
    Hook(prArgList, &S::ArgListBefore, &S::ArgListAfter);
    Hook(prIndexing, &S::IndexingBefore, &S::IndexingAfter);
    Hook(prDataValCode, &S::DataValCodeBefore, nullptr);
    Hook(prDataRefCode, &S::DataRefCodeBefore, nullptr);
    Hook(prCallCode, &S::CallCodeBefore, nullptr);
    Hook(prAsClass, nullptr, &S::AsClassAfter);
}

// ---------------------------------------------------------------------------------------
// Compile pipeline

void TatPascalScript::Clear()
{
    TatScript::Clear();
    // The info keeps its main routine reference across a clear; it would dangle.
    if (!FIsDebugScript)
        FScriptInfo.SetMainRoutine(nullptr);
    // Loop, branch, case, with and operator counters restart from FCounterInit for each compile.
    FForCount = FCurrentFor = FWhileCount = FCurrentWhile = FRepeatCount = FCurrentRepeat = FCounterInit;
    FIfCount = FCurrentIf = FCaseCount = FCurrentCase = FCounterInit;
    FCaseBranchLevel = FCaseVarIndex = FWithCount = FCurrentWith = FCounterInit;
    FOperatorCount = FCurrentOperator = FCounterInit;
    FCurrentLoop = lsNone;
    FThereIsAnySubrot = false;
    FCurrentClass = nullptr;
    FIsClassReference = false;
    FByRefArgMask = FLastByRefArgMask = 0;
    FPushVarListObjects.clear();
    FPushVarList = FLastPushVarList = -1;
}

bool TatPascalScript::CheckSyntax(int &errorPos)
{
    FParser.SetStrings(FSourceCode);
    TParsingResults results;
    FParser.CheckLanguage(results);
    // MaxInputPos, the furthest input position reached, is reported whether or not the source was
    // correct.
    errorPos = results.MaxInputPos;
    return results.Result == srCorrect;
}

void TatPascalScript::GenerateCode()
{
    // The code comes from the rule hooks, which fire while this walks the parsed tree.
    FParser.ScanSyntaxTree();
}

UString TatPascalScript::WatchEvaluationSource(const UString &name, const UString &expression) const
{
    // Example: name W and expression x + 1 give a dummy procedure, then var W; and a main part
    // holding W := x + 1;. Because a subroutine comes first, the compiled code opens with a jump
    // to the main part.
    return FormatMessage(u"procedure ____Dummy; begin end;\r\nvar %s;\r\nbegin\r\n  %s := %s;\r\nend;",
                         {name, name, expression});
}

TSimplifiedCode *TatPascalScript::Emit(TInstruction op)
{
    TSimplifiedCode *c = AppendInstruction(op);
    // Debug info is the current scan position; handlers that want a node's start call
    // AppendInstruction and set it themselves.
    c->vDebugInfo = std::uint32_t(ScanningPosition());
    return c;
}

// ---------------------------------------------------------------------------------------
// Program layout and routines

void TatPascalScript::IdAfter(TNoTerminalNode *n)
{
    // Every <id> pushes its token; each handler owning ids pops one per id so the stack stays
    // balanced.
    PushElement(stIdentifierList, Variant(TokenOf(n)));
}

void TatPascalScript::GlobalDeclBefore(TNoTerminalNode *n)
{
    // Counted before the children are scanned: one per constant and one per name in each var list,
    // e.g. var a, b: Integer; const c = 1; gives 3, stored in the inGlobalPrepare instruction.
    int count = 0;
    for (int i = 0; i < n->Nodes().Count(); ++i) {
        TNoTerminalNode *section = n->GetItem(i);
        for (int k = 0; k < section->Nodes().Count(); ++k) {
            TNoTerminalNode *item = section->GetItem(k);
            if (item->NoTerminalIndex() == prConstexpr)
                ++count;
            else if (item->NoTerminalIndex() == prVarlist)
                for (int j = 0; j < item->Nodes().Count(); ++j)
                    count += item->GetItem(j)->NoTerminalIndex() == prId;
        }
    }
    TSimplifiedCode *c = AppendInstruction(inGlobalPrepare);
    c->vInteger = count;
    c->vDebugInfo = std::uint32_t(n->InputInitialPos());
}

void TatPascalScript::SubroutineBefore(TNoTerminalNode *)
{
    // Only the first subroutine emits the jump to the main label, which is defined later through
    // MainBefore's DeclareRoutine.
    if (FThereIsAnySubrot)
        return;
    Emit(inJump);
    ReferenceLabel(kMainName);
    FThereIsAnySubrot = true;
}

void TatPascalScript::SubroutineAfter(TNoTerminalNode *n)
{
    RoutineEpilogue(n);
    // The result type's identifier was pushed like every other; nobody else takes it.
    if (ChildOf(n, prId))
        PopElement(stIdentifierList);
}

void TatPascalScript::LabelAfter(TNoTerminalNode *n)
{
    DeclareRoutine(n);
}

void TatPascalScript::MainBefore(TNoTerminalNode *n)
{
    // Main has no <label>, so its name is pushed here for DeclareRoutine to pop.
    PushElement(stIdentifierList, Variant(kMainName));
    DeclareRoutine(n);
    TatRoutineInfo *r = CurrentRoutine();
    FScriptInfo.SetMainRoutine(r);
    // A debug script's main part runs as the paused routine: its Result is that routine's.
    if (FIsDebugScript && r == FDebugScriptMainRoutine)
        return;
    // Result takes argument index -1, and its index is kept for the epilogue's push.
    TatVariableInfo *result = r->DeclareVariable(u"Result", ScanningPosition(), -1, moNone);
    r->SetResultIndex(result->VarIndex());
}

void TatPascalScript::DeclareRoutine(TNoTerminalNode *n)
{
    const UString name = PopString(stIdentifierList);
    const bool isMain = n->NoTerminalIndex() == prMain;
    // For a subroutine, n is the <label>, its parent the procedure or function node and that
    // node's parent the <subroutine>; a prototype has an external or forward clause and gets no
    // label or entry instruction.
    TNoTerminalNode *header = isMain ? nullptr : n->ParentNode();
    TNoTerminalNode *subroutine = header ? header->ParentNode() : nullptr;
    const bool prototype = subroutine && (ChildOf(subroutine, prExternal) || ChildOf(subroutine, prForward));

    TSimplifiedCode *entry = nullptr;
    if (!prototype) {
        DefineLabel(name);
        // RoutineEpilogue later fills this entry's vInteger with the local variable count.
        entry = AppendInstruction(inPrepare);
        entry->vString = name;
        entry->vDebugInfo = std::uint32_t(n->InputInitialPos());
    }

    // A debug script's routines and its main part are all compiled as the paused routine,
    // so their code addresses the frame's locals (the running script's own main routine
    // is among the copied routines and cannot be declared again).
    if (FIsDebugScript && FDebugScriptMainRoutine && !prototype) {
        SetCurrentRoutine(FDebugScriptMainRoutine);
        FDebugScriptMainRoutine->SetDeclarationInstruction(entry);
        FDebugScriptMainRoutine->SetIsFunction(false);
        return;
    }

    // Main counts as a function, so the epilogue pushes its Result.
    const bool isFunction = isMain || header->NoTerminalIndex() == prFunction;
    TatRoutineInfo *existing = FScriptInfo.RoutineByName(name);
    TatRoutineInfo *r = nullptr;
    if (existing) {
        if (prototype)
            CompileError(FormatMessage(u"Illegal redeclaration of routine '%s'", {name}), ScanningPosition());
        else if (existing->DeclarationInstruction())
            CompileError(FormatMessage(u"Illegal reimplementation of routine '%s'.\r\nUse forward clause for prototyping",
                                       {name}),
                         ScanningPosition());
        else {
            // Implementing a forward routine: the prototype is renamed with a # prefix so lookups
            // by name find the new routine, which keeps a link to it for the check in
            // InputArgsAfter.
            existing->SetName(u"#" + existing->Name());
            r = FScriptInfo.DeclareRoutine(name, entry, isFunction);
            r->SetPrototype(existing);
        }
    }
    // Reached also after an error of a silent compilation, which goes on with a new routine.
    if (!r)
        r = FScriptInfo.DeclareRoutine(name, prototype ? nullptr : entry, isFunction);
    SetCurrentRoutine(r);
    // The implementation of a forward function needs the result type as well: without it
    // the Result variables of the two declarations would differ for a class result.
    if (isFunction && subroutine)
        if (TNoTerminalNode *type = ChildOf(subroutine, prId)) {
            r->SetResultTypeDecl(TokenOf(type));
            r->SetResultClassName(TokenOf(type));
        }
}

void TatPascalScript::InputArgsAfter(TNoTerminalNode *n)
{
    TatRoutineInfo *r = CurrentRoutine();
    // Argument indexes run across groups: (a, b: Integer; var c) gives a 0, b 1 and c 2 by
    // reference; one identifier is popped per name.
    int argIndex = 0;
    for (int g = 0; g < n->Nodes().Count(); ++g) {
        TNoTerminalNode *group = n->GetItem(g);
        const bool byRef = group->NoTerminalIndex() == prByref;
        TNoTerminalNode *type = ChildOf(group, prVartype);
        for (int k = 0; k < group->Nodes().Count(); ++k) {
            TNoTerminalNode *varName = group->GetItem(k);
            if (varName->NoTerminalIndex() != prVarname)
                continue;
            TNoTerminalNode *id = varName->GetItem(0);
            TatVariableInfo *v =
                r->DeclareVariable(TokenOf(id), id->InputInitialPos(), argIndex, byRef ? moVar : moNone);
            if (type)
                v->SetTypeFromString(TokenOf(type));
            PopElement(stIdentifierList);
            ++argIndex;
        }
    }
    if (r->IsFunction()) {
        // Declared after the arguments, so Result follows them in the variable list.
        TatVariableInfo *result = r->DeclareVariable(u"Result", ScanningPosition(), -1, moNone);
        r->SetResultIndex(result->VarIndex());
        result->SetTypeFromString(r->ResultTypeDecl());
    }
    if (TatRoutineInfo *proto = r->Prototype()) {
        const TatVariablesInfo &mine = r->Variables();
        const TatVariablesInfo &theirs = proto->Variables();
        // Variables are compared pair by pair up to the shorter list; the first mismatch is
        // reported at its own declaration, and a count difference at the scan position.
        const int common = std::min(mine.Count(), theirs.Count());
        const UString msg = FormatMessage(u"Implementation of routine '%s' differs from previous declaration", {r->Name()});
        for (int i = 0; i < common; ++i)
            if (!mine[i]->SameDeclaration(*theirs[i])) {
                CompileError(msg, mine[i]->DeclarationSourcePos());
                return;
            }
        if (mine.Count() != theirs.Count())
            CompileError(msg, ScanningPosition());
    }
}

void TatPascalScript::RoutineEpilogue(TNoTerminalNode *)
{
    TatRoutineInfo *r = CurrentRoutine();
    // A prototype has no declaration instruction and gets no epilogue.
    if (!r || !r->DeclarationInstruction())
        return;
    DefineLabel(u"@EndSub" + IntToUStr(r->Index()));
    if (r->IsFunction()) {
        TSimplifiedCode *c = Emit(inPushVar);
        c->vInteger = r->ResultIndex();
        c->vString = u"Result";
    }
    // Patched only now, when every local of the routine has been declared.
    r->DeclarationInstruction()->vInteger = r->LocalVarCount();
    Emit(inRet);
}

// ---------------------------------------------------------------------------------------
// Declarations

void TatPascalScript::VarDeclAfter(TNoTerminalNode *n)
{
    // Declarations made while no routine is current, as in <globaldecl> before the main part, are
    // global.
    const bool global = CurrentRoutine() == nullptr;
    for (int i = 0; i < n->Nodes().Count(); ++i) {
        TNoTerminalNode *list = n->GetItem(i);
        if (list->NoTerminalIndex() != prVarlist)
            continue;
        TNoTerminalNode *type = ChildOf(list, prVartype);
        for (int k = 0; k < list->Nodes().Count(); ++k) {
            TNoTerminalNode *id = list->GetItem(k);
            if (id->NoTerminalIndex() != prId)
                continue;
            TatVariableInfo *v = DeclareVariable(TokenOf(id), -1, id->InputInitialPos(), global, moNone);
            if (type)
                v->SetTypeFromString(TokenOf(type));
            // Keeps the identifier stack balanced: the names were read from the nodes.
            PopElement(stIdentifierList);
        }
    }
}

void TatPascalScript::ConstExprAfter(TNoTerminalNode *n)
{
    // The first child is <constname>, which holds no <id>, so nothing is popped; the expression
    // child is scanned before this handler, and EmitStoreVariable stores into the constant.
    TNoTerminalNode *nameNode = n->GetItem(0);
    TatVariableInfo *v =
        DeclareVariable(TokenOf(nameNode), -1, nameNode->InputInitialPos(), CurrentRoutine() == nullptr, moConst);
    EmitStoreVariable(*v, true);
}

// ---------------------------------------------------------------------------------------
// Libraries and external routines

void TatPascalScript::UsesAfter(TNoTerminalNode *n) { LoadLibraries(n, true); }
void TatPascalScript::ImportsAfter(TNoTerminalNode *n) { LoadLibraries(n, false); }

void TatPascalScript::LoadLibraries(TNoTerminalNode *n, bool isDefault)
{
    for (int i = 0; i < n->Nodes().Count(); ++i) {
        TNoTerminalNode *id = n->GetItem(i);
        if (id->NoTerminalIndex() != prId)
            continue;
        const UString name = PopString(stIdentifierList);
        // Compile errors pass through as they are; any other exception from loading becomes a
        // compile error at the scan position.
        try {
            LoadLibrary(name, isDefault);
        } catch (const EatCompileError &) {
            throw;
        } catch (const Exception &e) {
            CompileError(e.message(), ScanningPosition());
        }
        TatUsedUnitItem &unit = FUsedUnits.Add();
        unit.IsDefault = isDefault;
        unit.UnitName = name;
        unit.IsScript = FScripter && FScripter->IsScriptLibrary(name);
        // DeclSourcePos is what TatPascalRefactor::AddUsedUnit uses to insert after the last unit.
        unit.DeclSourcePos = id->InputInitialPos();
    }
}

void TatPascalScript::ExternalAfter(TNoTerminalNode *n)
{
    TatRoutineInfo *r = CurrentRoutine();
    TNoTerminalNode *convention = ChildOf(n, prCallingConvention);
    TNoTerminalNode *file = ChildOf(n, prFilename);
    TNoTerminalNode *entry = ChildOf(n, prConstname);
    // register is the default and also what a convention name outside the table leaves.
    TatCallingConvention cc = ccRegister;
    if (convention) {
        static const struct {
            const char16_t *name;
            TatCallingConvention value;
        } kConventions[] = {{u"stdcall", ccStdCall}, {u"register", ccRegister}, {u"pascal", ccPascal},
                            {u"cdecl", ccCDecl},     {u"safecall", ccSafeCall}};
        const UString text = TokenOf(convention);
        for (const auto &k : kConventions)
            if (SameText(text, k.name))
                cc = k.value;
    }
    r->SetCallingConvention(cc);
    r->SetExternalDll(file ? DecodeStringLiteral(TokenOf(file)) : UString());
    // Without a name clause the entry name is the routine's own name.
    r->SetExternalName(entry ? TokenOf(entry) : r->Name());
    if (!FScripter) {
        CompileError(FormatMessage(u"External routine '%s' cannot be declared: the script has no scripter", {r->Name()}),
                     ScanningPosition());
        return;
    }
    try {
        FScripter->PrepareExternalRoutine(*this, *r);
    } catch (const EatCompileError &) {
        throw;
    } catch (const Exception &e) {
        CompileError(e.message(), ScanningPosition());
        return;
    }
    // Only a prepared external routine gets the @ prefix; after a failure the name stays as
    // declared.
    r->SetName(u"@" + r->Name());
}

// ---------------------------------------------------------------------------------------
// Directives

void TatPascalScript::ExtractRemark(TatSyntaxParser *parser, int startPos, int finalPos)
{
    // Positions are 1-based and inclusive.
    if (startPos < 1 || finalPos < startPos)
        return;
    const UString &input = parser->Input();
    const UString text = input.substr(size_t(startPos - 1), size_t(finalPos - startPos + 1));
    const UString upper = UpperCaseAscii(text);
    // rfind at 0 tests for a prefix, here on the ASCII upper-cased text.
    const bool isForm = upper.rfind(u"{$FORM", 0) == 0;
    const bool isClass = !isForm && upper.rfind(u"{$CLASS", 0) == 0;
    // A "comment" met inside a string literal is the string's text, not a directive.
    if ((!isForm && !isClass) || parser->InsideStringLiteral(startPos))
        return;
    UString args;
    // The arguments are the text after the first space minus the last character, the closing
    // brace: {$FORM TMain, main.dfm} gives TMain, main.dfm, split below at the first comma into
    // class TMain and file main.dfm; with no space they are empty.
    const size_t space = text.find(u' ');
    if (space != UString::npos && text.size() > space + 1)
        args = Trim(UStringView(text).substr(space + 1, text.size() - space - 2));
    TatCompilerHost *host = CompilerHost();
    if (isForm) {
        const size_t comma = args.find(u',');
        const UString className = Trim(UStringView(args).substr(0, comma == UString::npos ? args.size() : comma));
        const UString fileName = comma == UString::npos ? UString() : Trim(UStringView(args).substr(comma + 1));
        // E.g. {$FORM TMain} has no comma, so the file name is empty and the directive is refused.
        if (className.empty() || fileName.empty()) {
            CompileError(u"Invalid FORM directive syntax. Correct syntax is: \"$FORM CLASSNAME, FILENAME\"",
                         parser->ScanningInputPos());
            return;
        }
        FScriptInfo.SetScriptClassName(className);
        FScriptInfo.SetBehavior(sbForm);
        if (host)
            FScriptInfo.SetFormResource(host->PrepareFormScript(*this, className, fileName));
        return;
    }
    if (args.empty()) {
        CompileError(u"Invalid CLASS directive syntax. Correct syntax is \"$CLASS CLASSNAME\"",
                     parser->ScanningInputPos());
        return;
    }
    FScriptInfo.SetScriptClassName(args);
    FScriptInfo.SetBehavior(sbClass);
    if (host)
        host->PrepareScriptClass(*this, args);
}

} // namespace tarn
