#pragma once
// Shared vocabulary of the syntax parser: outcomes, the results record, the error class
// and the event signatures handlers are bound with.
#include "codec/exception.h"
#include "codec/ustring.h"

#include <cstdint>
#include <functional>

namespace tarn {

class TatSyntaxParser;
class TNoTerminalNode;
class TInclude;

// Raised for malformed grammars and misuse of the parser; syntax errors in the input are
// not exceptions but an outcome in TParsingResults.
class EParserError : public Exception {
public:
    using Exception::Exception;
};

enum TSyntaxResult : std::uint8_t {
    srNotDefined, // matching still under way
    srCorrect,    // syntax matched and the input ended exactly there
    srIncomplete, // input ended while the syntax still required something
    srOverFlow,   // syntax matched but input remains
    srIncorrect,  // input does not match
};

struct TParsingResults {
    TSyntaxResult Result = srNotDefined;
    char16_t Suggestion = 0;  // literal the grammar expected when the input ran out
    int InputPos = 0;         // where the last match stopped
    int SyntaxPos = 0;
    int NoTerminalIndex = 0;  // rule being matched at the farthest failure
    int MaxInputPos = 0;      // farthest position any non-correct match stopped at
    TSyntaxResult LastResult = srNotDefined;
};

using TNodeScanProc = std::function<void(TNoTerminalNode *Node)>;
using TAcceptNodeProc = std::function<bool(TNoTerminalNode *Node)>;
using TAcceptCharProc = std::function<bool(TNoTerminalNode *Node, int ACurrentPos)>;
using TNodeStringChangeProc = std::function<UString(TNoTerminalNode *Node)>;
using TExtractRemarkEvent = std::function<void(TatSyntaxParser *AParser, int AStartPos, int AFinalPos)>;
using TNodeNotifyEvent = std::function<void(TNoTerminalNode *Node)>;
using TRefuseInputEvent = std::function<void(TInclude *AInclude, int AInputPos)>;
using TIncludeInputEvent = std::function<void(TatSyntaxParser *AParser, const UString &AName,
                                              UString &AInputBuffer, void *&AInfoObject)>;

// ASCII-only upper-casing: keywords and names compare without regard to ASCII case, while
// letters outside ASCII stay as they are.
constexpr char16_t asciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

bool sameTextAscii(UStringView a, UStringView b);

} // namespace tarn
