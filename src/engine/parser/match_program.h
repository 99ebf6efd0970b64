#pragma once
// The rules' compiled syntax strings turned once into flat element arrays, so matching
// never re-reads brackets, splits choices or copies syntax text while it runs. The
// elements carry the syntax positions of the text they came from, so the results record
// reports the same positions as matching the text itself would.
#include "codec/ustring.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarn {

enum class MatchKind : std::uint8_t {
    Optional,     // [x]            seq
    Repeat,       // (x)            seq
    Choice,       // {a|b}          alts from altFirst, altCount
    Ref,          // <n>            rule
    Quoted,       // "text"         seq of Literal elements
    Digit,        // #
    Letter,       // @
    WordEnd,      // ~
    StringLit,    // $
    AnyChar,      // %
    AcceptChar,   // &
    Lexeme,       // &d             ch = d
    Blanks,       // ' '
    LineBlanks,   // ' \'
    InlineBlanks, // ' ^'
    Literal,      // ch, upper-cased
    Error,        // malformed text, raised when reached; arg = message kind
};

enum class GrammarFault : std::uint8_t { LiteralNotTerminated, SubexpressionNotTerminated, SubexpressionEmpty, TooManyAlternatives };

struct MatchElem {
    MatchKind kind;
    char16_t ch;
    std::int32_t spos;  // 1-based syntax position of the element in its sequence's text
    std::int32_t arg;   // sequence, rule, first alternative or fault
    std::int32_t count; // alternatives of a choice; a literal's character as written
};

struct MatchSeq {
    std::int32_t first;
    std::int32_t count;
    std::int32_t length; // length of the sequence's text; completion reports length + 1
};

// What matching a sequence does when its first input character (ASCII, no comment at it or
// right after it) already decides the outcome without consuming anything. Matching then
// makes a fixed number of calls, all stopping at the same position, and leaves the results
// record in a fixed state; the matcher applies that state instead of making the calls.
struct QuickFail {
    enum State : std::uint8_t { Unknown, NotApplicable, Fails, Passes };
    std::uint8_t state = Unknown;
    std::uint8_t firstOutcome = 0; // outcome of the first call to finish
    std::uint16_t syntaxPos = 0;   // SyntaxPos the sequence reports
    std::uint16_t effort = 0;      // match calls made
    std::int16_t firstRule = 0;    // rule recorded by the first call to finish
};

struct MatchProgram {
    std::vector<MatchElem> elems;
    std::vector<MatchSeq> seqs;
    std::vector<std::int32_t> alts;    // sequence index of each choice alternative
    std::vector<std::int32_t> ruleSeq; // top sequence of each rule
    std::vector<std::int32_t> seqRule; // rule each sequence belongs to

    void clear() {
        elems.clear();
        seqs.clear();
        alts.clear();
        ruleSeq.clear();
        seqRule.clear();
        quick_.clear();
    }
    // The outcome of matching `seq` when the character at the position is `c` (< 128).
    const QuickFail &quick(std::int32_t seq, char16_t c) const {
        if (quick_.empty()) quick_.resize(seqs.size());
        auto &table = quick_[size_t(seq)];
        if (!table) table = std::make_unique<std::array<QuickFail, 128>>();
        QuickFail &q = (*table)[c];
        if (q.state == QuickFail::Unknown) q = analyse(seq, c);
        return q;
    }
    // Compiles one rule's syntax and returns its sequence. References hold rule indexes
    // as decimal text; a reference whose text is no index becomes rule -1.
    std::int32_t compileRule(UStringView syntax);
    // Index of the first rule (in order) whose syntax holds a repetition whose body can
    // match without consuming input, or -1. Such a repetition would never end.
    int findEmptyRepetition() const;

private:
    QuickFail analyse(std::int32_t seq, char16_t c) const;
    mutable std::vector<std::unique_ptr<std::array<QuickFail, 128>>> quick_;
};

UString grammarFaultMessage(GrammarFault f, UStringView ruleName);

} // namespace tarn
