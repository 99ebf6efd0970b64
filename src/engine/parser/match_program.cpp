/*
 * Compiles rule syntax texts into the flat tables of a MatchProgram and analyses the compiled
 * rules without reading input. The private compiler builds every nested part first, so a rule is
 * the index of a top sequence whose brackets, quotes and braces point to child sequences, to
 * alternative lists or to other rules by number. analyse predicts from one next character whether
 * a sequence fails or passes without consuming, taking sub-sequence results from quick, and
 * findEmptyRepetition looks for repetitions that can match empty input.
 */
#include "engine/parser/match_program.h"

#include "engine/parser/parser_types.h"

namespace tarn {

namespace {

// A choice holds at most this many alternatives.
constexpr int kMaxAlternatives = 30;

// Reads the rule number of a <...> reference: only plain decimal digits up to 1000000000 count,
// and empty text, a minus sign or any other character gives -1, so "12" is 12 and "-3" is -1.
int parseIndex(UStringView s) {
    if (s.empty()) return -1;
    size_t i = 0;
    bool neg = false;
    if (s[0] == u'-') {
        neg = true;
        i = 1;
    }
    if (i >= s.size()) return -1;
    long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < u'0' || s[i] > u'9') return -1;
        v = v * 10 + (s[i] - u'0');
        if (v > 1000000000L) return -1;
    }
    return neg ? -1 : int(v);
}

// Position of the bracket closing the one at `open`: the same pair nests, double quotes
// protect brackets inside them. npos when it never closes.
size_t findClose(UStringView s, size_t open) {
    const char16_t o = s[open];
    const char16_t c = o == u'[' ? u']' : o == u'(' ? u')' : o == u'{' ? u'}' : u'>';
    // The scan starts at the opener, so depth is 1 there; only that opener nests and quotes toggle
    // protection, so in "[a(b]" the ']' closes at once and in "[a"]"b]" the last ']' closes.
    int depth = 0;
    bool quoted = false;
    for (size_t k = open; k < s.size(); ++k) {
        const char16_t ch = s[k];
        if (ch == u'"') {
            quoted = !quoted;
        } else if (!quoted) {
            if (ch == o) {
                ++depth;
            } else if (ch == c && --depth == 0) {
                return k;
            }
        }
    }
    return UStringView::npos;
}

class Compiler {
public:
    explicit Compiler(MatchProgram &p) : p_(p) {}

    // Compiles s into one sequence and returns its index in seqs; elements are appended only after
    // the loop, so every child sequence made by the recursive calls precedes its parent in elems
    // and seqs.
    std::int32_t seq(UStringView s, bool literal) {
        std::vector<MatchElem> local;
        local.reserve(s.size());
        size_t i = 0;
        const size_t n = s.size();
        while (i < n) {
            // Positions are 1-based and relative to s, so the b in "[ab]" is 2 in its own
            // sequence; analyse adds the enclosing element's position for repetitions, choices and
            // quoted literals.
            const std::int32_t spos = std::int32_t(i + 1);
            const char16_t c = s[i];
            if (literal) {
                local.push_back({MatchKind::Literal, asciiUpper(c), spos, 0, std::int32_t(c)});
                ++i;
                continue;
            }
            switch (c) {
            case u'[':
            case u'(':
            case u'{':
            case u'<': {
                const size_t j = findClose(s, i);
                if (j == UStringView::npos) {
                    // An unclosed bracket or quote drops the rest of the text after an Error
                    // element whose arg holds the fault code.
                    local.push_back(fault(GrammarFault::SubexpressionNotTerminated, spos));
                    i = n;
                    break;
                }
                const UStringView body = s.substr(i + 1, j - i - 1);
                i = j + 1;
                if (body.empty()) {
                    local.push_back(fault(GrammarFault::SubexpressionEmpty, spos));
                } else if (c == u'[') {
                    local.push_back({MatchKind::Optional, 0, spos, seq(body, false), 0});
                } else if (c == u'(') {
                    local.push_back({MatchKind::Repeat, 0, spos, seq(body, false), 0});
                } else if (c == u'<') {
                    local.push_back({MatchKind::Ref, 0, spos, parseIndex(body), 0});
                } else {
                    local.push_back(choice(body, spos));
                }
                break;
            }
            case u'"': {
                // The literal ends at the next double quote, with no escape; an empty pair yields
                // a Quoted element over an empty sequence, which both analyses treat as matching
                // empty input.
                const size_t j = s.find(u'"', i + 1);
                if (j == UStringView::npos) {
                    local.push_back(fault(GrammarFault::LiteralNotTerminated, spos));
                    i = n;
                    break;
                }
                local.push_back({MatchKind::Quoted, 0, spos, seq(s.substr(i + 1, j - i - 1), true), 0});
                i = j + 1;
                break;
            }
            case u'#': local.push_back({MatchKind::Digit, 0, spos, 0, 0}); ++i; break;
            case u'@': local.push_back({MatchKind::Letter, 0, spos, 0, 0}); ++i; break;
            case u'~': local.push_back({MatchKind::WordEnd, 0, spos, 0, 0}); ++i; break;
            case u'$': local.push_back({MatchKind::StringLit, 0, spos, 0, 0}); ++i; break;
            case u'%': local.push_back({MatchKind::AnyChar, 0, spos, 0, 0}); ++i; break;
            case u'&':
                // A digit after '&' is stored as its value in ch, so "&3" is Lexeme 3; any other
                // '&' is AcceptChar.
                if (i + 1 < n && s[i + 1] >= u'0' && s[i + 1] <= u'9') {
                    local.push_back({MatchKind::Lexeme, char16_t(s[i + 1] - u'0'), spos, 0, 0});
                    i += 2;
                } else {
                    local.push_back({MatchKind::AcceptChar, 0, spos, 0, 0});
                    ++i;
                }
                break;
            case u' ':
                // The two-character forms count only when their second character is not
                // the last of the syntax.
                if (i + 2 < n && s[i + 1] == u'\\') {
                    local.push_back({MatchKind::LineBlanks, 0, spos, 0, 0});
                    i += 2;
                } else if (i + 2 < n && s[i + 1] == u'^') {
                    local.push_back({MatchKind::InlineBlanks, 0, spos, 0, 0});
                    i += 2;
                } else {
                    local.push_back({MatchKind::Blanks, 0, spos, 0, 0});
                    ++i;
                }
                break;
            default:
                local.push_back({MatchKind::Literal, asciiUpper(c), spos, 0, std::int32_t(c)});
                ++i;
                break;
            }
        }
        // Each sequence records its first element, its element count and its syntax length, which
        // analyse uses as the position of a passing sequence.
        const std::int32_t first = std::int32_t(p_.elems.size());
        p_.elems.insert(p_.elems.end(), local.begin(), local.end());
        p_.seqs.push_back({first, std::int32_t(local.size()), std::int32_t(n)});
        return std::int32_t(p_.seqs.size() - 1);
    }

private:
    static MatchElem fault(GrammarFault f, std::int32_t spos) {
        return {MatchKind::Error, 0, spos, std::int32_t(f), 0};
    }

    // Alternatives split at '|' outside double quotes and outside nested braces.
    MatchElem choice(UStringView body, std::int32_t spos) {
        std::vector<UStringView> parts;
        int depth = 0;
        bool quoted = false;
        size_t start = 0;
        for (size_t k = 0; k < body.size(); ++k) {
            const char16_t ch = body[k];
            if (ch == u'"') {
                quoted = !quoted;
            } else if (!quoted) {
                // Only braces nest here, so a '|' inside square brackets or parentheses still
                // splits: "a|[b|c]" gives the three parts "a", "[b" and "c]"; a trailing '|' gives
                // an empty alternative.
                if (ch == u'{') {
                    ++depth;
                } else if (ch == u'}') {
                    --depth;
                } else if (ch == u'|' && depth == 0) {
                    parts.push_back(body.substr(start, k - start));
                    start = k + 1;
                }
            }
        }
        parts.push_back(body.substr(start));
        // Checked before any alternative is compiled, so an overlong choice adds no sequences.
        if (int(parts.size()) > kMaxAlternatives) return fault(GrammarFault::TooManyAlternatives, spos);
        std::vector<std::int32_t> seqs;
        for (UStringView part : parts) seqs.push_back(seq(part, false));
        // The alternatives' sequence indices sit contiguously in alts; the Choice element holds
        // the first in arg and their number in count.
        const std::int32_t firstAlt = std::int32_t(p_.alts.size());
        p_.alts.insert(p_.alts.end(), seqs.begin(), seqs.end());
        return {MatchKind::Choice, 0, spos, firstAlt, std::int32_t(seqs.size())};
    }

    MatchProgram &p_;
};

} // namespace

std::int32_t MatchProgram::compileRule(UStringView syntax) {
    Compiler c(*this);
    const std::int32_t top = c.seq(syntax, false);
    // Every sequence made now belongs to the rule being compiled (the next in ruleSeq).
    seqRule.resize(seqs.size(), std::int32_t(ruleSeq.size()));
    return top;
}

// Predicts what sequence seq does when the next input character is c: Fails with a syntax
// position, an effort and the first rule and outcome seen; Passes when every element is crossed
// without consuming c; or not applicable when c would be consumed or the element kind is not
// predicted. The table quick_ holds for seq must already exist.
QuickFail MatchProgram::analyse(std::int32_t seq, char16_t c) const {
    QuickFail na;
    na.state = QuickFail::NotApplicable;
    // Marked first, so that a rule reaching itself without consuming reads "not applicable".
    (*quick_[size_t(seq)])[c] = na;

    const std::int32_t rule = seqRule[size_t(seq)];
    const char16_t uc = asciiUpper(c);
    long effort = 1;
    bool haveFirst = false;
    std::int32_t firstRule = 0;
    std::uint8_t firstOutcome = 0;
    auto noteFirst = [&](std::int32_t r, std::uint8_t outcome) {
        if (!haveFirst) {
            haveFirst = true;
            firstRule = r;
            firstOutcome = outcome;
        }
    };
    auto sub = [&](std::int32_t s) -> const QuickFail & {
        const QuickFail &q = quick(s, c);
        if (q.state == QuickFail::Fails || q.state == QuickFail::Passes) {
            effort += q.effort;
            noteFirst(q.firstRule, q.firstOutcome);
        }
        return q;
    };
    auto finish = [&](std::uint8_t state, long syn) {
        noteFirst(rule, state == QuickFail::Fails ? 4 /* srIncorrect */ : 3 /* srOverFlow */);
        // The record keeps effort and position in 16 bits and the rule in 15, so larger values
        // give not applicable instead; a first rule noted by a sub-sequence is kept over this one.
        if (effort > 0xFFFF || syn > 0xFFFF || firstRule > 0x7FFF) return na;
        QuickFail q;
        q.state = state;
        q.firstOutcome = firstOutcome;
        q.syntaxPos = std::uint16_t(syn);
        q.effort = std::uint16_t(effort);
        q.firstRule = std::int16_t(firstRule);
        return q;
    };

    const MatchSeq &q = seqs[size_t(seq)];
    for (std::int32_t i = 0; i < q.count; ++i) {
        const MatchElem &e = elems[size_t(q.first + i)];
        switch (e.kind) {
        case MatchKind::Literal:
            // For syntax "AB", c 'a' gives not applicable because the first element would consume
            // it, while c 'x' fails at position 1 with effort 1 and outcome 4.
            if (uc == e.ch) return na;
            return finish(QuickFail::Fails, e.spos);
        case MatchKind::Digit:
            if (c >= u'0' && c <= u'9') return na;
            return finish(QuickFail::Fails, e.spos);
        case MatchKind::Letter:
            if ((uc >= u'A' && uc <= u'Z') || uc == u'_') return na;
            return finish(QuickFail::Fails, e.spos);
        case MatchKind::Blanks:
            // Blanks may match nothing, so a character above 32 goes on to the next element, while
            // a blank would be consumed.
            if (c <= 32) return na;
            break;
        case MatchKind::Optional: {
            const QuickFail &b = sub(e.arg);
            // A failing optional part is skipped and a passing one leaves c for the next element,
            // so analysis continues in both cases.
            if (b.state != QuickFail::Fails && b.state != QuickFail::Passes) return na;
            break;
        }
        case MatchKind::Repeat: {
            const QuickFail &b = sub(e.arg);
            // A failing body fails the sequence at the element's position plus the body's; a body
            // passing without consuming gives not applicable.
            if (b.state != QuickFail::Fails) return na;
            return finish(QuickFail::Fails, long(e.spos) + b.syntaxPos);
        }
        case MatchKind::Choice: {
            long merged = 0;
            bool won = false;
            for (std::int32_t a = 0; a < e.count && !won; ++a) {
                const QuickFail &b = sub(alts[size_t(e.arg + a)]);
                if (b.state == QuickFail::Passes) won = true;
                else if (b.state != QuickFail::Fails) return na;
                else merged = a == 0 ? b.syntaxPos : 0; // every failure here is srIncorrect
            }
            if (!won) return finish(QuickFail::Fails, long(e.spos) + merged);
            break;
        }
        case MatchKind::Ref: {
            // A reference that matched nothing keeps its node: only a failing one is plain.
            const QuickFail &b = sub(ruleSeq[size_t(e.arg)]);
            if (b.state != QuickFail::Fails) return na;
            return finish(QuickFail::Fails, e.spos);
        }
        case MatchKind::Quoted: {
            const MatchSeq &body = seqs[size_t(e.arg)];
            effort += 1;
            // An empty literal consumes nothing: it notes outcome 3 for this rule if nothing was
            // noted yet, and analysis continues.
            if (body.count == 0) {
                noteFirst(rule, 3 /* srOverFlow */);
                break;
            }
            const MatchElem &first = elems[size_t(body.first)];
            // Only the literal's first character is compared; "ab" at position 3 failing on 'x'
            // reports 3 + 1 = 4.
            if (uc == first.ch) return na;
            noteFirst(rule, 4 /* srIncorrect */);
            return finish(QuickFail::Fails, long(e.spos) + first.spos);
        }
        default:
            return na;
        }
    }
    // Passing reports the position just past the text: "[X]" on 'z' gives 3 + 1 = 4.
    return finish(QuickFail::Passes, long(q.length) + 1);
}

// Returns the index of the first rule containing a repetition whose body can match empty input, or
// -1. Nullability of every rule is settled first; the search then enters the rule's own optional
// parts, choices and repetition bodies, but not referenced rules or quoted literals.
int MatchProgram::findEmptyRepetition() const {
    const size_t rules = ruleSeq.size();
    std::vector<char> ruleNullable(rules, 0);
    // Least fixpoint: a rule can match empty input when its whole sequence can.
    std::function<bool(std::int32_t)> seqNullable;
    auto elemNullable = [&](const MatchElem &e) -> bool {
        switch (e.kind) {
        case MatchKind::Optional: return true;
        case MatchKind::Repeat: return seqNullable(e.arg);
        case MatchKind::Choice:
            for (std::int32_t a = 0; a < e.count; ++a)
                if (seqNullable(alts[size_t(e.arg + a)])) return true;
            return false;
        case MatchKind::Ref: return e.arg >= 0 && size_t(e.arg) < rules && ruleNullable[size_t(e.arg)];
        case MatchKind::Quoted: return seqs[size_t(e.arg)].count == 0;
        case MatchKind::WordEnd: // '(' and ';' match without being consumed
        case MatchKind::Blanks: return true;
        default: return false;
        }
    };
    seqNullable = [&](std::int32_t s) -> bool {
        const MatchSeq &q = seqs[size_t(s)];
        for (std::int32_t i = 0; i < q.count; ++i)
            if (!elemNullable(elems[size_t(q.first + i)])) return false;
        return true;
    };
    // Passes repeat until nothing changes, since a rule can depend on later rules: with rule 0
    // "(<1>)" and rule 1 "[a]", the first pass marks only rule 1 and the second marks rule 0,
    // which the search then returns.
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t r = 0; r < rules; ++r) {
            if (!ruleNullable[r] && seqNullable(ruleSeq[r])) {
                ruleNullable[r] = 1;
                changed = true;
            }
        }
    }
    std::function<bool(std::int32_t)> hasEmptyRepeat = [&](std::int32_t s) -> bool {
        const MatchSeq &q = seqs[size_t(s)];
        for (std::int32_t i = 0; i < q.count; ++i) {
            const MatchElem &e = elems[size_t(q.first + i)];
            switch (e.kind) {
            case MatchKind::Repeat:
                if (seqNullable(e.arg) || hasEmptyRepeat(e.arg)) return true;
                break;
            case MatchKind::Optional:
                if (hasEmptyRepeat(e.arg)) return true;
                break;
            case MatchKind::Choice:
                for (std::int32_t a = 0; a < e.count; ++a)
                    if (hasEmptyRepeat(alts[size_t(e.arg + a)])) return true;
                break;
            default: break;
            }
        }
        return false;
    };
    for (size_t r = 0; r < rules; ++r)
        if (hasEmptyRepeat(ruleSeq[r])) return int(r);
    return -1;
}

// Puts the rule name, in single quotes, after the fault's text; a fault outside the four cases
// leaves only the name and closing quote.
UString grammarFaultMessage(GrammarFault f, UStringView ruleName) {
    UString m;
    switch (f) {
    case GrammarFault::LiteralNotTerminated: m = u"Incorrect grammar. Literal string not terminated on '"; break;
    case GrammarFault::SubexpressionNotTerminated: m = u"Incorrect grammar. Subexpression not terminated on '"; break;
    case GrammarFault::SubexpressionEmpty: m = u"Incorrect grammar. Subexpression is empty on '"; break;
    case GrammarFault::TooManyAlternatives: m = u"Incorrect grammar. More than 30 alternatives on '"; break;
    }
    m += ruleName;
    m += u"'";
    return m;
}

// Equal length and equal characters after asciiUpper, so only ASCII letters ignore case.
bool sameTextAscii(UStringView a, UStringView b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
    return true;
}

} // namespace tarn
