#pragma once
// TatSyntaxParser: a grammar-driven backtracking recogniser. It is given a grammar as
// text (one rule per line), matches an input against the first rule, builds a tree of
// TNoTerminalNode, and walks that tree raising per-rule events before and after each
// node's children; a language is implemented by hooking handlers to those events.
#include "engine/parser/includes.h"
#include "engine/parser/no_terminals.h"
#include "engine/parser/parse_node.h"
#include "engine/parser/parser_types.h"
#include "engine/parser/source_positions.h"
#include "engine/parser/syntax_comments.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarn {

class TatSyntaxParser {
public:
    TatSyntaxParser();
    ~TatSyntaxParser();
    TatSyntaxParser(const TatSyntaxParser &) = delete;
    TatSyntaxParser &operator=(const TatSyntaxParser &) = delete;

    // Drops the tree, the includes and the saved inputs.
    void Clear();
    // Parses the whole input against rule 0 and builds the tree.
    void CheckLanguage(TParsingResults &Results);
    // Walks the tree from the root; always true.
    bool ScanSyntaxTree();
    void ScanNode(TNoTerminalNode *ANode);

    // Rebuilds the input from nodes whose rule supplies replacement text.
    UString RebuildFromNodes();
    // Deepest node whose span holds p.
    TNoTerminalNode *FindNodeByPosition(int p);
    bool TestInputString(int APos, UStringView s, bool ACaseSensitive) const;
    // Whether APos of the current input lies inside a string literal, reading the input
    // from its start: outside literals comments are skipped, inside them nothing is. A
    // comment handler asks this because the matcher skips comments after any character it
    // reads, even a quote it then refuses, so the text of a string can reach the handler.
    bool InsideStringLiteral(int APos) const;
    // Only from inside OnExtractRemark: continue parsing in the named buffer.
    void IncludeInput(const UString &AName);

    bool Parsing() const { return FParsing; }
    int Effort() const { return FBranchCount; }
    TNoTerminalNode *Node() const { return FNode; }
    TNoTerminals &NoTerminals() { return FNoTerminals; }
    const TNoTerminals &NoTerminals() const { return FNoTerminals; }

    const std::vector<UString> &Grammar() const { return FGrammar; }
    void SetGrammar(std::vector<UString> lines); // reloads the rules
    void SetGrammarText(UStringView text);       // lines split at CR LF, LF or CR

    const UString &Input() const { return FInput; }
    void SetInput(UString v); // only from inside OnExtractRemark
    const std::vector<UString> &Strings() const { return FStrings; }
    // The input becomes the lines joined with CR LF after every line.
    void SetStrings(std::vector<UString> lines);
    void SetStringsText(UStringView text); // lines split as a text list would

    int ScanningInputPos() const { return FScanningInputPos; }
    bool DisableBranching() const { return FDisableBranching; }
    void SetDisableBranching(bool v) { FDisableBranching = v; }
    char16_t StringDelimitter() const { return FStringDelimitter; }
    void SetStringDelimitter(char16_t c) { FStringDelimitter = c; }
    const UString &GetCustomLexeme(int i) const { return FCustomLexemes.at(size_t(i)); }
    void SetCustomLexeme(int i, UString Value);
    int CurrentInputPos() const { return FCurrentInputPos; }
    void SetCurrentInputPos(int v);
    int CurrentMaxInputPos() const { return FCurrentMaxInputPos; }
    void SetCurrentMaxInputPos(int v);
    int TargetPos() const { return FTargetPos; }
    void SetTargetPos(int v) { FTargetPos = v; }
    TSyntaxComments &Comments() { return FComments; }
    bool ContinueOnRemarks() const { return FContinueOnRemarks; }
    void SetContinueOnRemarks(bool v);
    bool ProcessingRemarks() const { return FProcessingRemarks; }
    // Set when OnExtractRemark does the same however often it meets one comment (it only
    // reads directives, say): the matcher may then skip it on a failed attempt it already
    // made, instead of remembering no attempt that passed over a comment.
    bool RemarksRepeatable() const { return FRemarksRepeatable; }
    void SetRemarksRepeatable(bool v) { FRemarksRepeatable = v; }
    TIncludes &Includes() { return FIncludes; }
    TInclude *CurrentInclude() const { return FCurrentInclude; }
    const TSavedInputs &SavedInputs() const { return FSavedInputs; }

    TExtractRemarkEvent OnExtractRemark; // every comment skipped
    TNodeNotifyEvent OnRefuseNode;       // every node dropped by backtracking
    TRefuseInputEvent OnRefuseRemarks;   // backtracking passed back over a comment
    TIncludeInputEvent OnIncludeInput;   // supplies an included buffer
    TNodeNotifyEvent OnNewNode;          // every node created

private:
    friend class TNoTerminalNode;
    friend class TNoTerminalNodes;

    bool parseSeq(TNoTerminalNode *owner, std::int32_t seq, int pos, int rule, TParsingResults &R);
    bool parseLiteral(std::int32_t seq, int pos, int rule, TParsingResults &R);
    // Fast paths inline: both run for every character the matcher consumes.
    bool atEnd(int &pos, TSyntaxResult outcome) {
        return pos > FEndPos && atEndSlow(pos, outcome);
    }
    void skipComments(int &pos) {
        if (pos <= FEndPos && !FContinueOnRemarks) {
            const char16_t c = FIn[pos - 1];
            if (c < 128 ? !FOpenerFirst[c] : !FOpenerNonAscii) return;
        }
        skipCommentsSlow(pos);
    }
    bool atEndSlow(int &pos, TSyntaxResult outcome);
    // The character at pos when matching there may take the quick path (see QuickFail):
    // nothing observable may happen on the way, so no node events, no comment at pos or
    // right after it, no pending comment to refuse. -1 otherwise.
    int quickChar(int pos) const {
        if (!FQuick || pos >= FEndPos || FContinueOnRemarks) return -1;
        if (OnRefuseRemarks && FLastRemarkFound != 0) return -1;
        const char16_t c = FIn[pos - 1];
        if (c >= 128 || FOpenerFirst[c]) return -1;
        const char16_t n = FIn[pos];
        if ((n < 128 ? FOpenerFirst[n] : FOpenerNonAscii) && commentAt(pos + 1) != 0) return -1;
        return c;
    }
    // Leaves the results as the calls the quick path replaces would have.
    void applyQuickFail(const QuickFail &q, int pos, TParsingResults &R) {
        FBranchCount += q.effort;
        R.Result = srIncorrect;
        R.InputPos = pos;
        R.SyntaxPos = q.syntaxPos;
        R.Suggestion = 0;
        if (R.MaxInputPos < pos) {
            R.MaxInputPos = pos;
            R.NoTerminalIndex = q.firstRule;
            R.LastResult = TSyntaxResult(q.firstOutcome);
        }
    }
    void skipCommentsSlow(int &pos);
    // Failed rule references that took real work are remembered by rule, position and the
    // rules of the new node's parent and grandparent (an OnAcceptNode handler may look that
    // far up), so backtracking over constructs that never close does not repeat the same
    // failing attempt exponentially often. Only attempts during which nothing the memo
    // cannot replay happened are kept: no node events, no refused remarks, no include,
    // no handler call other than OnAcceptNode and repeatable remarks.
    struct FailedRef {
        TSyntaxResult result;
        TSyntaxResult maxLast;
        char16_t suggestion;
        int inputPos;
        int syntaxPos;
        int maxPos; // MaxInputPos after the attempt, with its rule
        int maxRule;
    };
    static constexpr int kMemoMinEffort = 64;  // cheaper failures are simply repeated
    static constexpr int kMemoMaxRules = 1023; // rule numbers fit ten bits of the key
    bool memoUsable() const { return FMemoOn && !FCurrentInclude && FSavedInputs.empty() && !FContinueOnRemarks; }
    std::uint64_t memoKey(int rule, int pos, const TNoTerminalNode *owner) const;
    bool failedAt(int pos) const {
        const std::size_t p = std::size_t(pos);
        return p / 64 < FFailedAt.size() && (FFailedAt[p / 64] >> (p % 64) & 1);
    }
    const FailedRef *findFailed(std::uint64_t key) const;
    void rememberFailed(int pos, std::uint64_t key, const FailedRef &f);
    void resetMemo();
    int commentAt(int pos) const; // end (first position after) of a comment opening at pos, or 0
    void deleteNodesFrom(TNoTerminalNode *owner, int count);
    void refuseRemarks(int pos);
    void prepareCommentLookup();
    void useInput(); // refreshes the raw view after the input text changed
    static const char *parseStackLimit(const char *frame);
    bool accepted(const TParsingResults &R) const {
        return R.Result == srCorrect || R.Result == srOverFlow || (R.Result == srIncomplete && FTargetPos > 0);
    }
    void shiftNodes(TNoTerminalNode *n, const TNoTerminalNode *edited, int oldFinal, int d);
    void rebuildNode(TNoTerminalNode *n);

    bool FParsing = false;
    int FBranchCount = 0;
    TNoTerminalNode *FNode = nullptr;
    TNoTerminals FNoTerminals;
    UString FSyntax;
    std::vector<UString> FGrammar;
    UString FInput;
    std::vector<UString> FStrings;
    int FScanningInputPos = 0;
    bool FDisableBranching = false;
    char16_t FStringDelimitter = u'\'';
    std::array<UString, 10> FCustomLexemes;
    int FCurrentInputPos = 0;
    int FCurrentMaxInputPos = 0;
    int FEndPos = 0;
    int FTargetPos = 0;
    TSyntaxComments FComments;
    bool FContinueOnRemarks = false;
    TSavedInputs FSavedInputs;
    TInclude *FCurrentInclude = nullptr;
    bool FProcessingRemarks = false;
    TIncludes FIncludes;
    int FLastRemarkFound = 0;

    // Matching state, valid while a parse runs.
    NodePool FPool{this};
    const MatchProgram *FProgram = nullptr;
    TParsingResults *FResults = nullptr;
    const char16_t *FIn = nullptr; // FIn[pos - 1] is the character at 1-based pos
    int FMainEndPos = 0;
    bool FQuick = false;
    int FDepth = 0; // nesting of match calls
    // Lists in the grammar recurse as well (each branch of a case statement is one level
    // more), so the bound is the thread's own stack rather than a fixed depth: matching may
    // go down to FStackLimit, which leaves a reserve for what runs after the parse. Where
    // the stack's extent is unknown, the parse may use kMaxParseStackBytes.
    static constexpr int kMaxParseDepth = 1000000;
    static constexpr std::size_t kParseStackReserve = std::size_t(1) << 20;
    static constexpr std::size_t kMaxParseStackBytes = std::size_t(4) << 20;
    const char *FStackLimit = nullptr;
    // Characters that may open a comment (ASCII, upper-cased); non-ASCII openers go slow.
    std::bitset<128> FOpenerFirst;
    bool FOpenerNonAscii = false;
    unsigned FCommentsVersion = ~0u;
    // Comment ends by start position, filled lazily: backtracking re-reads the same
    // comments many times. 0 unknown, -1 none, else the first position after it.
    mutable std::vector<int> FCommentEnd;
    std::array<std::bitset<128>, 10> FLexemeAscii;
    bool FRemarksRepeatable = false;
    bool FMemoOn = false;
    // Effort at the last event a remembered failure could not replay (a handler call, a new
    // input): an attempt that started later may be remembered.
    int FOpaqueAt = 0;
    // Open addressing, key 0 free: a parse after the first allocates nothing here either.
    struct FailedSlot {
        std::uint64_t key;
        FailedRef failure;
    };
    std::vector<FailedSlot> FFailed;
    std::size_t FFailedCount = 0;
    std::vector<std::uint64_t> FFailedAt; // a bit per position: some failure kept there
};

} // namespace tarn
