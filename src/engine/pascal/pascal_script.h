#pragma once
// TatPascalScript: the script object of the Pascal dialect. It owns a parser loaded with the
// Pascal grammar and compiles by walking the parse tree: handlers hooked to the rules emit
// instructions through TatScript's code-generation operations and fill the script info.
// TatScript::Compile / SilentCompile drive it through CheckSyntax and GenerateCode.
// Names of registered classes and members resolve through TatCompilerHost.
//   pascal_script.cpp       program layout, declarations, routines, libraries, directives
//   pascal_expressions.cpp  expressions, literals, identifier chains, name resolution
//   pascal_statements.cpp   if, loops, case, try, with
//   pascal_refactor.cpp     source edits for hosts (TatPascalRefactor)
#include "engine/parser/syntax_parser.h"
#include "engine/pascal/compiler_host.h"
#include "engine/pascal/pascal_grammar.h"
#include "engine/pascal/pascal_refactor.h"
#include "engine/runtime/script.h"

#include <memory>
#include <vector>

namespace tarn {

enum TLoopStatement { lsNone, lsFor, lsWhile, lsRepeat };

class TatPascalScript : public TatScript {
public:
    explicit TatPascalScript(TatScripterLink *scripter = nullptr, MachineFactory machineFactory = {});
    ~TatPascalScript() override;

    // Also resets the statement counters and the chain state of the compiler.
    void Clear() override;
    int ScanningPosition() const override { return FParser.ScanningInputPos(); }

    // Source of the debugger's watch script assigning the expression to the name.
    UString WatchEvaluationSource(const UString &name, const UString &expression) const override;

    TatSyntaxParser &Parser() { return FParser; }
    // The source editor for hosts that edit the script (declare handlers, add units).
    TatPascalRefactor &Refactor() { return FRefactor; }
    // Defaults to the script's scripter when it implements TatCompilerHost.
    void SetCompilerHost(TatCompilerHost *host) { FHost = host; }
    TatCompilerHost *CompilerHost() const;

protected:
    // The compile steps of TatScript's pipeline: parse the source, then walk the tree.
    bool CheckSyntax(int &errorPos) override;
    void GenerateCode() override;

private:
    struct Element; // one chain element being compiled (pascal_expressions.cpp)

    void HookRules();
    void Hook(int rule, void (TatPascalScript::*before)(TNoTerminalNode *),
              void (TatPascalScript::*after)(TNoTerminalNode *));
    void ExtractRemark(TatSyntaxParser *parser, int startPos, int finalPos);

    // ---- program, declarations, routines (pascal_script.cpp) --------------------------
    void GlobalDeclBefore(TNoTerminalNode *n);
    void MainBefore(TNoTerminalNode *n);
    void RoutineEpilogue(TNoTerminalNode *n);
    void SubroutineBefore(TNoTerminalNode *n);
    void SubroutineAfter(TNoTerminalNode *n);
    void UsesAfter(TNoTerminalNode *n);
    void ImportsAfter(TNoTerminalNode *n);
    void LoadLibraries(TNoTerminalNode *n, bool isDefault);
    void ExternalAfter(TNoTerminalNode *n);
    void InputArgsAfter(TNoTerminalNode *n);
    void ConstExprAfter(TNoTerminalNode *n);
    void VarDeclAfter(TNoTerminalNode *n);
    void LabelAfter(TNoTerminalNode *n);
    void DeclareRoutine(TNoTerminalNode *n);
    void IdAfter(TNoTerminalNode *n);

    // ---- statements (pascal_statements.cpp) --------------------------------------------
    void ForBefore(TNoTerminalNode *n);
    void ForControlAfter(TNoTerminalNode *n);
    void StepAfter(TNoTerminalNode *n);
    void EmitForTest(double step);
    void ForAfter(TNoTerminalNode *n);
    void WhileBefore(TNoTerminalNode *n);
    void WhileControlAfter(TNoTerminalNode *n);
    void WhileAfter(TNoTerminalNode *n);
    void RepeatBefore(TNoTerminalNode *n);
    void UntilBefore(TNoTerminalNode *n);
    void UntilAfter(TNoTerminalNode *n);
    void IfBefore(TNoTerminalNode *n);
    void ThenBefore(TNoTerminalNode *n);
    void ThenAfter(TNoTerminalNode *n);
    void ElseBefore(TNoTerminalNode *n);
    void IfAfter(TNoTerminalNode *n);
    void TryBefore(TNoTerminalNode *n);
    void TryStatementsAfter(TNoTerminalNode *n);
    void TryUpshotAfter(TNoTerminalNode *n);
    void CaseBefore(TNoTerminalNode *n);
    void CaseExprAfter(TNoTerminalNode *n);
    void CaseBranchBefore(TNoTerminalNode *n);
    void CaseBranchAfter(TNoTerminalNode *n);
    void CaseTestAfter(TNoTerminalNode *n);
    void CaseMatchBefore(TNoTerminalNode *n);
    void CaseMatchAfter(TNoTerminalNode *n);
    void CaseAfter(TNoTerminalNode *n);
    void WithObjAfter(TNoTerminalNode *n);
    void WithAfter(TNoTerminalNode *n);

    // ---- expressions and chains (pascal_expressions.cpp) -------------------------------
    void ExpressionBefore(TNoTerminalNode *n);
    void ExpressionAfter(TNoTerminalNode *n);
    void OperatorAfter(TNoTerminalNode *n);
    void UnaryAfter(TNoTerminalNode *n);
    void PopOperator();
    void RealAfter(TNoTerminalNode *n);
    void HexAfter(TNoTerminalNode *n);
    void StringAfter(TNoTerminalNode *n);
    void VectorAfter(TNoTerminalNode *n);
    void ArgListBefore(TNoTerminalNode *n);
    void ArgListAfter(TNoTerminalNode *n);
    void IndexingBefore(TNoTerminalNode *n);
    void IndexingAfter(TNoTerminalNode *n);
    void DataValCodeBefore(TNoTerminalNode *n);
    void DataRefCodeBefore(TNoTerminalNode *n);
    void CallCodeBefore(TNoTerminalNode *n);
    void AsClassAfter(TNoTerminalNode *n);

    void CompileElement(TNoTerminalNode *codeNode, TDataOperation op);
    bool ResolveElement(Element &e);
    bool TryVariable(Element &e);
    bool TryRoutine(Element &e);
    bool TryWithMember(Element &e, bool methods);
    bool TryMember(Element &e, bool methods);
    bool TryClassReference(Element &e);
    bool TryClassCast(Element &e);
    bool TryBuiltIn(Element &e);
    void ReportUnresolved(Element &e);
    void CompileVariable(Element &e, TatVariableInfo &v);
    void CompileProperty(Element &e, const TatHostProperty *prop, int instance);
    void CompileMethod(Element &e, const TatHostMethod *method, int instance);
    void CompileRoutine(Element &e, TatRoutineInfo &r);
    void CompileBuiltIn(Element &e, int which);
    bool BeginDefaultProperty(Element &e, TatClass *cls);
    void EndDefaultProperty(Element &e);
    bool IsReferenceArgument(const Element &e, int &position) const;
    // Turns reference pushes back into value pushes where the callee takes no var
    // parameter and checks that every var parameter got a variable.
    void FixReferenceArguments(Element &e, std::uint32_t calleeMask, const UString &what);
    int ClassIndexOf(TatClass *cls) const;
    TatClass *VariantClass() const;
    void PushOutput();
    TSimplifiedCode *Emit(TInstruction op);

    UString DecodeStringLiteral(UStringView text);
    std::vector<TSimplifiedCode *> *PushVarList(int handle) const;

    TatSyntaxParser FParser;
    TatPascalRefactor FRefactor{*this};
    TatCompilerHost *FHost = nullptr;

    int FForCount = 0, FCurrentFor = 0;
    int FWhileCount = 0, FCurrentWhile = 0;
    int FRepeatCount = 0, FCurrentRepeat = 0;
    int FIfCount = 0, FCurrentIf = 0;
    int FCaseCount = 0, FCurrentCase = 0;
    int FWithCount = 0, FCurrentWith = 0;
    int FOperatorCount = 0, FCurrentOperator = 0;
    int FCaseVarIndex = 0;
    int FCaseBranchLevel = 0;
    TLoopStatement FCurrentLoop = lsNone;
    TatClass *FCurrentClass = nullptr;
    bool FIsClassReference = false;
    std::uint32_t FLastByRefArgMask = 0;
    std::uint32_t FByRefArgMask = 0;
    bool FThereIsAnySubrot = false;
    // Per argument list: the reference pushes compiled in it. Lists are addressed by their
    // position here (-1 none) so that the handle can travel on the element stacks.
    std::vector<std::unique_ptr<std::vector<TSimplifiedCode *>>> FPushVarListObjects;
    int FPushVarList = -1;
    int FLastPushVarList = -1;
};

} // namespace tarn
