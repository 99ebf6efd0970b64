// The parser's interface: setup, the parse entry, the tree walk, editing and lookups.
#include "engine/parser/syntax_parser.h"

#include <algorithm>

#include <pthread.h>

namespace tarn {

namespace {

// Builds the error thrown when a setter that is only valid inside remark processing is called at
// another time; the operation's name starts the message.
EParserError outsideRemarks(const char16_t *operation) {
    UString m = operation;
    m += u" should only be called when processing input remarks";
    return EParserError(m);
}

} // namespace

// The root node is taken from the pool at once, so FNode is non-null from construction on. One
// comment pair opened by "{" and closed by "}" is registered, and useInput points the raw view at
// the still empty input.
TatSyntaxParser::TatSyntaxParser() {
    FNode = FPool.acquire(0, nullptr);
    FComments.Add(u"{", u"}");
    useInput();
}

TatSyntaxParser::~TatSyntaxParser() {
    if (FNode) FPool.release(FNode);
}

// A running parse is using the tree, the saved inputs and the includes, so clearing is refused
// while FParsing is set. This includes a handler calling CheckLanguage during a parse, because
// CheckLanguage calls Clear before anything else.
void TatSyntaxParser::Clear() {
    if (FParsing) throw EParserError(u"Cannot clear parser when parsing");
    // The whole tree goes back to the pool, and a fresh root with rule index 0 and no parent
    // replaces it.
    FPool.release(FNode);
    FNode = FPool.acquire(0, nullptr);
    FScanningInputPos = 0;
    FSavedInputs.clear();
    FIncludes.Clear();
    FCurrentInclude = nullptr;
    FContinueOnRemarks = false;
}

void TatSyntaxParser::SetGrammar(std::vector<UString> lines) {
    // The rules being matched would be freed under the matcher.
    if (FParsing) throw EParserError(u"Cannot change grammar when parsing");
    FGrammar = std::move(lines);
    FSyntax.clear();
    // The first rule loaded supplies FSyntax. With no rules, FSyntax stays empty, because it was
    // cleared just before.
    FNoTerminals.LoadFromStrings(FGrammar);
    if (FNoTerminals.Count() > 0) FSyntax = FNoTerminals[0]->Syntax();
}

void TatSyntaxParser::SetGrammarText(UStringView text) { SetGrammar(SplitTextLines(text)); }

// The size is summed first so the buffer is allocated once. For example, lines "a" and "bc" give a
// total of 1+2+2+2 = 7 and the input "a\r\nbc\r\n".
void TatSyntaxParser::SetStrings(std::vector<UString> lines) {
    FStrings = std::move(lines);
    size_t total = 0;
    for (const UString &l : FStrings) total += l.size() + 2;
    FInput.clear();
    FInput.reserve(total);
    for (const UString &l : FStrings) {
        FInput += l;
        FInput += u"\r\n";
    }
    // FIn caches FInput.data(), and rebuilding FInput may move the buffer, so useInput must follow
    // every change of FInput.
    useInput();
}

void TatSyntaxParser::SetStringsText(UStringView text) { SetStrings(SplitTextLines(text)); }

void TatSyntaxParser::SetInput(UString v) {
    if (!FProcessingRemarks) throw outsideRemarks(u"SetInput");
    FInput = std::move(v);
    useInput();
}

void TatSyntaxParser::SetContinueOnRemarks(bool v) {
    if (!FProcessingRemarks) throw outsideRemarks(u"SetContinueOnRemarks");
    FContinueOnRemarks = v;
    FOpaqueAt = FBranchCount; // an attempt running now cannot be remembered
}

void TatSyntaxParser::SetCurrentInputPos(int v) {
    if (!FProcessingRemarks) throw outsideRemarks(u"SetCurrentInputPos");
    FCurrentInputPos = v;
}

void TatSyntaxParser::SetCurrentMaxInputPos(int v) {
    if (!FProcessingRemarks) throw outsideRemarks(u"SetCurrentMaxInputPos");
    FCurrentMaxInputPos = v;
}

// at() throws std::out_of_range for an index outside 0..9 before anything changes, so the
// unchecked FLexemeAscii access after it stays within the same ten slots. Only ASCII characters of
// the lexeme are recorded in its bitset.
void TatSyntaxParser::SetCustomLexeme(int i, UString Value) {
    FCustomLexemes.at(size_t(i)) = std::move(Value);
    FLexemeAscii[size_t(i)].reset();
    for (char16_t c : FCustomLexemes[size_t(i)])
        if (c < 128) FLexemeAscii[size_t(i)].set(c);
}

void TatSyntaxParser::useInput() {
    FIn = FInput.data();
    // The end never lies past the text: a TargetPos beyond it, or a handler shortening
    // the input, must not make the matcher read outside the buffer.
    if (FEndPos > int(FInput.size())) FEndPos = int(FInput.size());
    // FCommentEnd is indexed by start position in the old text, so it is emptied here and refilled
    // lazily.
    FCommentEnd.clear();
    // Remembered failures hold positions in the old text.
    FOpaqueAt = FBranchCount;
    resetMemo();
}

// Collects the first character of every comment opener so skipComments can reject most characters
// with one bit test. For example, opener "(*" sets '(', and opener "rem" sets both 'R' and 'r'.
// Empty openers are ignored. Any opener that starts with a non-ASCII character sends every
// non-ASCII character to the slow path.
void TatSyntaxParser::prepareCommentLookup() {
    FOpenerFirst.reset();
    FOpenerNonAscii = false;
    for (int i = 0; i < FComments.Count(); ++i) {
        const UString &open = FComments.GetItem(i)->OpenString();
        if (open.empty()) continue;
        const char16_t c = asciiUpper(open[0]);
        if (c < 128) {
            FOpenerFirst.set(c);
            if (c >= u'A' && c <= u'Z') FOpenerFirst.set(c + 32);
        } else {
            FOpenerNonAscii = true;
        }
    }
    // The version is recorded so CheckLanguage rebuilds this table only after the comment list has
    // changed.
    FCommentsVersion = FComments.Version();
    FCommentEnd.clear();
}

// ---------------------------------------------------------------------------------------
// Parsing

// The lowest address the matcher's frames may reach on this thread: the stack's end plus a
// reserve, or a fixed budget below `frame` when the extent cannot be read.
const char *TatSyntaxParser::parseStackLimit(const char *frame) {
    // The lambda runs once per thread, and the result is cached in the thread_local. The limit
    // sits min(1 MiB, size/4) above the stack's lowest address. For example, an 8 MiB stack gets 1
    // MiB and a 512 KiB stack gets 128 KiB. If the attributes cannot be read, the limit stays
    // null.
    thread_local const char *limit = [] {
        const char *p = nullptr;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void *addr = nullptr;
            std::size_t size = 0;
            if (pthread_attr_getstack(&attr, &addr, &size) == 0)
                p = static_cast<const char *>(addr) + std::min(kParseStackReserve, size / 4);
            pthread_attr_destroy(&attr);
        }
        return p;
    }();
    // The fallback is computed on every call, 4 MiB below the caller's frame.
    return limit ? limit : frame - kMaxParseStackBytes;
}

void TatSyntaxParser::CheckLanguage(TParsingResults &Results) {
    FBranchCount = 0;
    Results.MaxInputPos = 0;
    const MatchProgram &program = FNoTerminals.Program();
    Clear();
    // A positive FTargetPos stops the parse there instead of at the end of the input.
    FMainEndPos = FTargetPos > 0 ? FTargetPos : int(FInput.size());
    FEndPos = FMainEndPos;
    useInput();
    // useInput clamped FEndPos to the text, and the clamped value is copied back. For example, a
    // target of 500 on a 300-character input leaves both at 300.
    FMainEndPos = FEndPos;
    if (FCommentsVersion != FComments.Version()) prepareCommentLookup();
    FNode->FNoTerminalIndex = 0;
    FNode->SetInputInitialPos(1);
    FProgram = &program;
    FResults = &Results;
    FLastRemarkFound = 0;
    // The quick path creates nodes nobody can observe, so it is allowed only without OnNewNode and
    // OnRefuseNode. The memo also needs no OnRefuseRemarks handler and fewer than 1023 rules,
    // because of its key.
    FQuick = !OnNewNode && !OnRefuseNode;
    FMemoOn = FQuick && !OnRefuseRemarks && FNoTerminals.Count() < kMemoMaxRules;
    FDepth = 0;
    FStackLimit = parseStackLimit(static_cast<const char *>(__builtin_frame_address(0)));
    FParsing = true;
    // The destructor runs on every exit from CheckLanguage, including exceptions thrown by
    // handlers.
    struct Done {
        TatSyntaxParser &p;
        ~Done() {
            p.FParsing = false;
            p.FResults = nullptr;
            p.FProgram = nullptr;
            // A parse that stopped inside an included buffer must not leave that buffer
            // in place of the source.
            if (!p.FSavedInputs.empty()) {
                // The front entry was pushed by the first include, so it holds the source text
                // from before any include.
                p.FInput = std::move(p.FSavedInputs.front().FSavedInputBuffer);
                p.FSavedInputs.clear();
                p.FCurrentInclude = nullptr;
                p.useInput();
            }
        }
    } done{*this};
    if (program.ruleSeq.empty()) {
        // No rules: an empty syntax, matched completely at once.
        ++FBranchCount;
        int pos = 1;
        skipComments(pos);
        // If text remains after an empty syntax, the result is srOverFlow.
        Results.Result = atEnd(pos, srNotDefined) ? srCorrect : srOverFlow;
        Results.InputPos = pos;
        Results.SyntaxPos = 1;
        Results.Suggestion = 0;
        if (Results.Result != srCorrect && Results.MaxInputPos < pos) {
            Results.MaxInputPos = pos;
            Results.NoTerminalIndex = 0;
            Results.LastResult = Results.Result;
        }
    } else {
        // Matching starts with rule 0's sequence at 1-based position 1.
        parseSeq(FNode, program.ruleSeq[0], 1, 0, Results);
    }
    // InputPos is the first position not consumed. For example, an InputPos of 11 makes the root
    // end at 10.
    FNode->SetInputFinalPos(Results.InputPos - 1);
}

// ---------------------------------------------------------------------------------------
// Includes

int TIncludes::IndexOf(UStringView AName) const {
    // Names compare without ASCII case. The first match wins, and -1 means no include has that
    // name.
    for (size_t i = 0; i < FItems.size(); ++i)
        if (sameTextAscii(FItems[i]->Name(), AName)) return int(i);
    return -1;
}

void TatSyntaxParser::IncludeInput(const UString &AName) {
    if (!FProcessingRemarks) throw outsideRemarks(u"IncludeInput");
    // The current include, both positions and the current text are saved, so leaving the include
    // can restore them.
    FSavedInputs.push_back({FCurrentInclude, FCurrentInputPos, FCurrentMaxInputPos, FInput});
    FCurrentInputPos = 1;
    FCurrentMaxInputPos = 0;
    // A buffer loaded once is reused by name. Otherwise OnIncludeInput fills the buffer and info.
    // Without a handler, an empty buffer is registered under the name.
    TInclude *inc = FIncludes.FindByName(AName);
    if (!inc) {
        UString buffer;
        void *info = nullptr;
        if (OnIncludeInput) OnIncludeInput(this, AName, buffer, info);
        inc = FIncludes.Add(AName, info, std::move(buffer));
    }
    FCurrentInclude = inc;
    FInput = inc->InputBuffer();
    FEndPos = int(FInput.size());
    useInput();
}

// ---------------------------------------------------------------------------------------
// Tree walk, editing and lookups

bool TatSyntaxParser::ScanSyntaxTree() {
    // The walk can run outside a parse, so the stack bound is measured again from this frame.
    FStackLimit = parseStackLimit(static_cast<const char *>(__builtin_frame_address(0)));
    ScanNode(FNode);
    return true;
}

void TatSyntaxParser::ScanNode(TNoTerminalNode *ANode) {
    // The walk recurses as deep as the tree, and its handlers' frames are larger than the
    // matcher's: the same bound applies.
    if (static_cast<const char *>(__builtin_frame_address(0)) < FStackLimit)
        throw EParserError(u"Syntax nesting too deep");
    // The flag is cleared for every node, so only this node's OnBeforeNodeScan decides whether its
    // children are walked.
    FDisableBranching = false;
    // A tree of a parse without rules has a root but no rule for it.
    TNoTerminal *rule = ANode->NoTerminal();
    if (!rule) return;
    if (rule->OnBeforeNodeScan) {
        // Handlers read ScanningInputPos to locate what they report: the node's start before the
        // children are walked, its end after.
        FScanningInputPos = ANode->FInputInitialPos;
        rule->OnBeforeNodeScan(ANode);
    }
    if (!FDisableBranching) {
        const TNoTerminalNodes &kids = ANode->FNodes;
        if (rule->ReverseScanning()) {
            // A handler may drop children while they are walked.
            for (int i = kids.Count() - 1; i >= 0; --i)
                if (i < kids.Count()) ScanNode(kids[i]);
        } else {
            // Count is read again on each step, so children added or removed by a handler are
            // taken into account.
            for (int i = 0; i < kids.Count(); ++i) ScanNode(kids[i]);
        }
    }
    if (rule->OnAfterNodeScan) {
        FScanningInputPos = ANode->FInputFinalPos;
        rule->OnAfterNodeScan(ANode);
    }
}

// After one node's text changed length by d, nodes that start at or after oldFinal move whole, and
// nodes that start before it but reach it only stretch. For example, with d = +3 and oldFinal 20,
// [25,30] becomes [28,33], [10,40] becomes [10,43], and [5,15] is unchanged.
void TatSyntaxParser::shiftNodes(TNoTerminalNode *n, const TNoTerminalNode *edited, int oldFinal, int d) {
    if (n != edited) {
        if (n->FInputInitialPos >= oldFinal) {
            n->FInputInitialPos += d;
            n->FInputFinalPos += d;
        } else if (n->FInputFinalPos >= oldFinal) {
            n->FInputFinalPos += d;
        }
    }
    for (int i = 0; i < n->FNodes.Count(); ++i) shiftNodes(n->FNodes[i], edited, oldFinal, d);
}

void TatSyntaxParser::rebuildNode(TNoTerminalNode *n) {
    // Children are rebuilt first, so a parent's handler sees the new text of its children.
    for (int i = 0; i < n->FNodes.Count(); ++i) rebuildNode(n->FNodes[i]);
    const TNoTerminal *rule = n->NoTerminal();
    if (rule && rule->OnNodeStringChange) n->ChangeNodeString(rule->OnNodeStringChange(n));
}

UString TatSyntaxParser::RebuildFromNodes() {
    rebuildNode(FNode);
    return FInput;
}

TNoTerminalNode *TatSyntaxParser::FindNodeByPosition(int p) {
    // Spans are inclusive. At each level the first child whose span holds p is entered, and the
    // node with no such child is returned.
    if (p < FNode->FInputInitialPos || p > FNode->FInputFinalPos)
        throw EParserError(u"Tentativa de acessar uma posi\u73a2o inexistente no fonte");
    TNoTerminalNode *n = FNode;
    for (;;) {
        TNoTerminalNode *next = nullptr;
        for (int i = 0; i < n->FNodes.Count(); ++i) {
            TNoTerminalNode *c = n->FNodes[i];
            if (c->FInputInitialPos <= p && p <= c->FInputFinalPos) {
                next = c;
                break;
            }
        }
        if (!next) return n;
        n = next;
    }
}

bool TatSyntaxParser::InsideStringLiteral(int APos) const {
    // The scan stops before APos and never past the end of the text. For example, in "x 'ab' y"
    // with APos 5, the quote at 3 opens a literal that is still open, so the result is true.
    const long end = std::min(long(APos), long(FInput.size()) + 1);
    bool inString = false;
    for (long pos = 1; pos < end;) {
        const char16_t c = FInput[size_t(pos - 1)];
        if (c == FStringDelimitter) {
            inString = !inString; // a doubled delimiter closes and reopens
            ++pos;
        } else if (!inString) {
            // EndOfCommentAt gives 0 when no comment opens at pos, otherwise the first position
            // after the comment, so a comment outside literals is skipped in one step.
            const long after = FComments.EndOfCommentAt(FInput, pos, long(FInput.size()));
            pos = after != 0 ? after : pos + 1;
        } else {
            ++pos;
        }
    }
    return inString;
}

bool TatSyntaxParser::TestInputString(int APos, UStringView s, bool ACaseSensitive) const {
    for (size_t i = 0; i < s.size(); ++i) {
        const long p = long(APos) + long(i);
        // Any position outside 1..size makes the result false instead of reading. An empty s gives
        // true.
        if (p < 1 || p > long(FInput.size())) return false;
        const char16_t c = FInput[size_t(p - 1)];
        if (ACaseSensitive ? c != s[i] : asciiUpper(c) != asciiUpper(s[i])) return false;
    }
    return true;
}

} // namespace tarn
