#pragma once
// The Pascal dialect's grammar in the parser's notation, with the lexical settings made
// together with it: comment styles, string delimiter and the reserved-word filter on
// identifiers.
#include "engine/parser/syntax_parser.h"

#include <array>

namespace tarn {

// Rule indexes: the compiler hooks handlers by these, so the order is fixed.
enum TPascalRule : int {
    prProgram = 0,
    prGlobaldecl = 1,
    prMain = 2,
    prLibraries = 3,
    prUses = 4,
    prImports = 5,
    prSubroutine = 6,
    prCallingConvention = 7,
    prExternal = 8,
    prFilename = 9,
    prForward = 10,
    prProcedure = 11,
    prFunction = 12,
    prInputargs = 13,
    prByref = 14,
    prByval = 15,
    prConstdecl = 16,
    prConstexpr = 17,
    prConstname = 18,
    prVardecl = 19,
    prVarlist = 20,
    prVarname = 21,
    prVartype = 22,
    prStatement = 23,
    prBlock = 24,
    prCall = 25,
    prCallCode = 26,
    prCallPtr = 27,
    prCallPtrCode = 28,
    prDataVal = 29,
    prDataValCode = 30,
    prDataRef = 31,
    prDataRefCode = 32,
    prArgList = 33,
    prIndexing = 34,
    prAssign = 35,
    prPushOutput = 36,
    prFor = 37,
    prForControl = 38,
    prForDowntoControl = 39,
    prStep = 40,
    prWhile = 41,
    prWhileControl = 42,
    prRepeat = 43,
    prUntil = 44,
    prIf = 45,
    prThen = 46,
    prElse = 47,
    prExpression = 48,
    prOperator = 49,
    prUnary = 50,
    prLabel = 51,
    prId = 52,
    prReal = 53,
    prHex = 54,
    prFrac = 55,
    prExp = 56,
    prString = 57,
    prVector = 58,
    prTry = 59,
    prFinally = 60,
    prExcept = 61,
    prTryStatements = 62,
    prTryUpshot = 63,
    prCase = 64,
    prCaseExpr = 65,
    prCaseBranch = 66,
    prCaseTest = 67,
    prCaseMatch = 68,
    prWith = 69,
    prWithObj = 70,
    prAsClass = 71,
};

constexpr int kPascalRuleCount = 72;

// The grammar lines, rule 0 first.
const std::array<UStringView, kPascalRuleCount> &PascalGrammarLines();
// The grammar lines joined with CR LF (no line break after the last).
const UString &PascalGrammarText();

// True for the words an identifier may not be (compared without ASCII case).
bool IsPascalReservedWord(UStringView word);

// Accept handler of <id>: refuses a reserved word, except where the identifier is a
// member name (its parent and grandparent nodes belong to the same rule).
bool PascalIdAcceptNode(TNoTerminalNode *Node);

// Loads the grammar into the parser and makes the lexical settings: comment styles
// "{ }", "(* *)" and "//" to the next CR, the delimiter ', and the <id> filter.
void LoadPascalGrammar(TatSyntaxParser &parser);

} // namespace tarn
