// The matcher: one call matches one syntax sequence from one input position, recursing
// into groups and rule references, and backtracks only at optional groups, repetitions
// and choices. Comment skipping and the return from included buffers live here because
// every consumed character goes through them.
#include "engine/parser/syntax_parser.h"

#include <algorithm>

namespace tarn {

namespace {

constexpr bool isBlank(char16_t c) { return c <= 32; }
constexpr bool isLineBreak(char16_t c) { return c == 13 || c == 10; }
constexpr bool isLetter(char16_t c) {
    const char16_t u = asciiUpper(c);
    return (u >= u'A' && u <= u'Z') || u == u'_';
}

struct ClearOnExit {
    bool &flag;
    ~ClearOnExit() { flag = false; }
};

} // namespace

bool TatSyntaxParser::atEndSlow(int &pos, TSyntaxResult outcome) {
    for (int round = 0; round < 2; ++round) {
        if (pos <= FEndPos) return false;
        if (FSavedInputs.empty() || !(outcome == srNotDefined || outcome == srCorrect)) return true;
        // The included buffer is exhausted: resume the outer input where it was left.
        TSavedInput saved = std::move(FSavedInputs.back());
        FSavedInputs.pop_back();
        FCurrentInclude = saved.FSavedInclude;
        pos = saved.FSavedInputPosition;
        if (FResults) FResults->MaxInputPos = saved.FSavedMaxInputPosition;
        FInput = std::move(saved.FSavedInputBuffer);
        FEndPos = FCurrentInclude ? int(FInput.size()) : FMainEndPos;
        useInput();
        skipComments(pos);
    }
    return pos > FEndPos;
}

int TatSyntaxParser::commentAt(int pos) const {
    const char16_t c = FIn[pos - 1];
    if (c < 128 ? !FOpenerFirst[c] : !FOpenerNonAscii) return 0;
    if (!FCommentEnd.empty()) {
        const int known = FCommentEnd[size_t(pos)];
        if (known != 0) return known < 0 ? 0 : known;
    }
    int result = 0;
    for (int s = 0; s < FComments.Count() && result == 0; ++s) {
        const TSyntaxComment *style = FComments.GetItem(s);
        const UString &open = style->OpenString();
        const int openLen = int(open.size());
        if (openLen == 0 || pos + openLen - 1 > FEndPos) continue;
        bool match = true;
        for (int k = 0; k < openLen && match; ++k)
            match = asciiUpper(FIn[pos - 1 + k]) == asciiUpper(open[size_t(k)]);
        if (!match) continue;
        const UString &prior = style->PriorDelims();
        if (!prior.empty() && pos != 1 && prior.find(FIn[pos - 2]) == UString::npos) continue;
        const UString &close = style->CloseString();
        const int closeLen = int(close.size());
        int p = pos + openLen;
        for (;; ++p) {
            if (p + closeLen - 1 > FEndPos) {
                p = FEndPos + 1; // never closed: the rest of the input is the comment
                break;
            }
            bool closes = true;
            for (int k = 0; k < closeLen && closes; ++k)
                closes = asciiUpper(FIn[p - 1 + k]) == asciiUpper(close[size_t(k)]);
            if (closes) {
                p += closeLen;
                break;
            }
        }
        result = p;
    }
    if (FCommentEnd.empty()) FCommentEnd.assign(size_t(FEndPos) + 2, 0);
    FCommentEnd[size_t(pos)] = result == 0 ? -1 : result;
    return result;
}

void TatSyntaxParser::skipCommentsSlow(int &pos) {
    for (;;) {
        const int end = pos <= FEndPos ? commentAt(pos) : 0;
        if (end == 0) {
            if (!FContinueOnRemarks || pos > FEndPos) return;
            ++pos;
            continue;
        }
        const int start = pos;
        pos = end;
        if (OnExtractRemark) {
            FProcessingRemarks = true;
            ClearOnExit guard{FProcessingRemarks};
            FCurrentInputPos = pos;
            FCurrentMaxInputPos = FResults ? FResults->MaxInputPos : 0;
            FLastRemarkFound = end - 1;
            if (!FRemarksRepeatable) FOpaqueAt = FBranchCount;
            OnExtractRemark(this, start, end - 1);
            pos = FCurrentInputPos;
            if (FResults) FResults->MaxInputPos = FCurrentMaxInputPos;
            if (FCommentsVersion != FComments.Version()) prepareCommentLookup();
        }
        // Go on with any comment that follows directly, with or without a handler.
    }
}

std::uint64_t TatSyntaxParser::memoKey(int rule, int pos, const TNoTerminalNode *owner) const {
    const int ownerRule = owner->FNoTerminalIndex;
    const int parentRule = owner->FParent ? FPool.node(owner->FParent)->FNoTerminalIndex : -1;
    const std::uint64_t rules = std::uint64_t(rule + 1) | std::uint64_t(ownerRule + 1) << 10 |
                                std::uint64_t(parentRule + 1) << 20;
    return std::uint64_t(std::uint32_t(pos)) << 32 | rules;
}

namespace {

std::size_t failedSlot(std::uint64_t key, std::size_t mask) {
    return std::size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

} // namespace

const TatSyntaxParser::FailedRef *TatSyntaxParser::findFailed(std::uint64_t key) const {
    if (FFailedCount == 0) return nullptr;
    const std::size_t mask = FFailed.size() - 1;
    for (std::size_t i = failedSlot(key, mask);; i = (i + 1) & mask) {
        if (FFailed[i].key == key) return &FFailed[i].failure;
        if (FFailed[i].key == 0) return nullptr;
    }
}

void TatSyntaxParser::rememberFailed(int pos, std::uint64_t key, const FailedRef &f) {
    const std::size_t p = std::size_t(pos);
    if (FFailedAt.empty()) FFailedAt.assign(std::size_t(FEndPos) / 64 + 2, 0);
    if (p / 64 >= FFailedAt.size()) return;
    FFailedAt[p / 64] |= std::uint64_t(1) << (p % 64);
    auto place = [this](const FailedSlot &slot) {
        const std::size_t mask = FFailed.size() - 1;
        std::size_t i = failedSlot(slot.key, mask);
        while (FFailed[i].key != 0 && FFailed[i].key != slot.key) i = (i + 1) & mask;
        if (FFailed[i].key == 0) ++FFailedCount;
        FFailed[i] = slot;
    };
    if ((FFailedCount + 1) * 2 > FFailed.size()) {
        std::vector<FailedSlot> old(std::max<std::size_t>(64, FFailed.size() * 2), FailedSlot{0, {}});
        old.swap(FFailed);
        FFailedCount = 0;
        for (const FailedSlot &slot : old)
            if (slot.key) place(slot);
    }
    place(FailedSlot{key, f});
}

void TatSyntaxParser::resetMemo() {
    if (FFailedCount) std::fill(FFailed.begin(), FFailed.end(), FailedSlot{0, {}});
    FFailedCount = 0;
    FFailedAt.clear();
}

void TatSyntaxParser::deleteNodesFrom(TNoTerminalNode *owner, int count) {
    TNoTerminalNodes &items = owner->FNodes;
    while (items.Count() > count) {
        TNoTerminalNode *n = items[items.Count() - 1];
        if (OnRefuseNode) OnRefuseNode(n);
        --items.FCount;
        FPool.release(n);
    }
}

void TatSyntaxParser::refuseRemarks(int pos) {
    if (FLastRemarkFound > pos) {
        if (OnRefuseRemarks) OnRefuseRemarks(FCurrentInclude, pos);
        FLastRemarkFound = 0;
    }
}

bool TatSyntaxParser::parseLiteral(std::int32_t seq, int pos, int rule, TParsingResults &R) {
    ++FBranchCount;
    skipComments(pos);
    const MatchSeq &q = FProgram->seqs[size_t(seq)];
    const MatchElem *elems = FProgram->elems.data() + q.first;
    TSyntaxResult outcome = srNotDefined;
    int synPos = q.length + 1;
    char16_t sugg = 0;
    bool matched = true;
    for (int i = 0; i < q.count; ++i) {
        const MatchElem &e = elems[i];
        if (atEnd(pos, srNotDefined)) {
            outcome = srIncomplete;
            if (matched) sugg = char16_t(e.count);
            synPos = e.spos;
            break;
        }
        const int cp = pos;
        const char16_t c = FIn[pos - 1];
        ++pos;
        skipComments(pos);
        if (asciiUpper(c) != e.ch) {
            outcome = srIncorrect;
            pos = cp;
            synPos = e.spos;
            break;
        }
        matched = true;
    }
    if (outcome == srNotDefined) outcome = atEnd(pos, srNotDefined) ? srCorrect : srOverFlow;
    R.Result = outcome;
    R.InputPos = pos;
    R.SyntaxPos = synPos;
    R.Suggestion = sugg;
    if (outcome != srCorrect && R.MaxInputPos < pos) {
        R.MaxInputPos = pos;
        R.NoTerminalIndex = rule;
        R.LastResult = outcome;
    }
    return outcome == srCorrect;
}

bool TatSyntaxParser::parseSeq(TNoTerminalNode *owner, std::int32_t seq, int pos, int rule, TParsingResults &R) {
    if (const int c = quickChar(pos); c >= 0) {
        const QuickFail &qf = FProgram->quick(seq, char16_t(c));
        if (qf.state == QuickFail::Fails) {
            applyQuickFail(qf, pos, R);
            return false;
        }
    }
    ++FBranchCount;
    // Deeply nested input would otherwise end the program with a stack overflow.
    if (FDepth >= kMaxParseDepth || static_cast<const char *>(__builtin_frame_address(0)) < FStackLimit)
        throw EParserError(u"Syntax nesting too deep");
    ++FDepth;
    struct Leave {
        int &depth;
        ~Leave() { --depth; }
    } leave{FDepth};
    skipComments(pos);
    const MatchProgram &prog = *FProgram;
    const MatchSeq q = prog.seqs[size_t(seq)];
    TSyntaxResult outcome = srNotDefined;
    int synPos = q.length + 1;
    char16_t sugg = 0;
    bool matched = true;
    int recordRule = rule;
    TNoTerminalNodes &nodes = owner->FNodes;

    for (int i = 0; outcome == srNotDefined; ++i) {
        if (i >= q.count) {
            outcome = atEnd(pos, srNotDefined) ? srCorrect : srOverFlow;
            break;
        }
        const MatchElem &e = prog.elems[size_t(q.first + i)];
        switch (e.kind) {
        case MatchKind::Optional: {
            const int count = nodes.Count();
            parseSeq(owner, e.arg, pos, rule, R);
            if (accepted(R)) {
                pos = R.InputPos;
                matched = true;
                FLastRemarkFound = 0;
            } else {
                deleteNodesFrom(owner, count);
                matched = false;
                refuseRemarks(pos);
            }
            break;
        }
        case MatchKind::Repeat: {
            int count = nodes.Count();
            parseSeq(owner, e.arg, pos, rule, R);
            if (!accepted(R)) {
                deleteNodesFrom(owner, count);
                refuseRemarks(pos);
                outcome = R.Result;
                pos = R.InputPos;
                synPos = e.spos + R.SyntaxPos;
                if (matched) sugg = R.Suggestion;
                break;
            }
            pos = R.InputPos;
            FLastRemarkFound = 0;
            matched = false;
            for (;;) {
                if (FTargetPos > 0 && atEnd(pos, outcome)) break;
                count = nodes.Count();
                parseSeq(owner, e.arg, pos, rule, R);
                if (!accepted(R)) {
                    deleteNodesFrom(owner, count);
                    matched = false;
                    refuseRemarks(pos);
                    break;
                }
                pos = R.InputPos;
                matched = true;
                FLastRemarkFound = 0;
            }
            break;
        }
        case MatchKind::Choice: {
            const int start = pos;
            TSyntaxResult mOutcome = srNotDefined;
            int mPos = 0, mSyn = 0;
            char16_t mSugg = 0;
            bool won = false;
            for (int a = 0; a < e.count; ++a) {
                const int count = nodes.Count();
                parseSeq(owner, prog.alts[size_t(e.arg + a)], start, rule, R);
                if (accepted(R)) {
                    pos = R.InputPos;
                    matched = true;
                    FLastRemarkFound = 0;
                    won = true;
                    break;
                }
                deleteNodesFrom(owner, count);
                refuseRemarks(start);
                if (a == 0) {
                    mOutcome = R.Result;
                    mPos = R.InputPos;
                    mSyn = R.SyntaxPos;
                    mSugg = R.Suggestion;
                } else if (R.Result != mOutcome || R.Result == srIncorrect) {
                    mOutcome = srIncorrect;
                    mSugg = 0;
                    mSyn = 0;
                    if (R.InputPos != mPos) mPos = start;
                } else if (R.Suggestion != mSugg) {
                    mSugg = 0;
                }
            }
            if (!won) {
                outcome = mOutcome;
                pos = mPos;
                synPos = e.spos + mSyn;
                if (matched) sugg = mSugg;
            }
            break;
        }
        case MatchKind::Ref: {
            if (const int c = quickChar(pos); c >= 0) {
                const QuickFail &qf = prog.quick(prog.ruleSeq[size_t(e.arg)], char16_t(c));
                if (qf.state == QuickFail::Fails) {
                    // As below for a refused reference, without making the node.
                    applyQuickFail(qf, pos, R);
                    outcome = srIncorrect;
                    synPos = e.spos;
                    if (matched) sugg = 0;
                    recordRule = e.arg;
                    break;
                }
            }
            const FailedRef *known =
                failedAt(pos) && memoUsable() ? findFailed(memoKey(e.arg, pos, owner)) : nullptr;
            bool ok = false;
            if (known) {
                // The same attempt failed before: leave the results as it did.
                R.Result = known->result;
                R.InputPos = known->inputPos;
                R.SyntaxPos = known->syntaxPos;
                R.Suggestion = known->suggestion;
                if (R.MaxInputPos < known->maxPos) {
                    R.MaxInputPos = known->maxPos;
                    R.NoTerminalIndex = known->maxRule;
                    R.LastResult = known->maxLast;
                }
            } else {
                const int effortBefore = FBranchCount;
                const int count = nodes.Count();
                TNoTerminalNode *node = FPool.acquire(e.arg, owner);
                FPool.append(nodes, node);
                node->FInputInitialPos = pos;
                node->setInclude(FCurrentInclude);
                if (OnNewNode) OnNewNode(node);
                parseSeq(node, prog.ruleSeq[size_t(e.arg)], pos, e.arg, R);
                node->SetInputFinalPos(R.InputPos - 1);
                ok = accepted(R);
                if (ok) {
                    const TNoTerminal *target = FNoTerminals[e.arg];
                    if (target->OnAcceptNode && !target->OnAcceptNode(node)) {
                        R.Result = srIncorrect;
                        ok = false;
                    }
                }
                if (!ok) {
                    // Whatever could make the attempt unrepeatable (a handler, an include, a
                    // new input) marks FOpaqueAt, so the state after it stands for the start.
                    // MaxInputPos only grows during a parse: an attempt that left it where it
                    // was recorded the farthest failure known then, which a replay later
                    // never lowers the current one to.
                    if (FBranchCount - effortBefore >= kMemoMinEffort && FOpaqueAt <= effortBefore && memoUsable())
                        rememberFailed(pos, memoKey(e.arg, pos, owner),
                                       FailedRef{R.Result, R.LastResult, R.Suggestion, R.InputPos, R.SyntaxPos,
                                                 R.MaxInputPos, R.NoTerminalIndex});
                    deleteNodesFrom(owner, count);
                    refuseRemarks(pos);
                }
            }
            if (ok) {
                pos = R.InputPos;
                matched = true;
                FLastRemarkFound = 0;
            } else {
                outcome = R.Result;
                pos = R.InputPos;
                synPos = e.spos;
                if (matched) sugg = R.Suggestion;
                recordRule = e.arg;
            }
            break;
        }
        case MatchKind::Quoted: {
            parseLiteral(e.arg, pos, rule, R);
            if (R.Result == srCorrect || R.Result == srOverFlow) {
                refuseRemarks(pos);
                pos = R.InputPos;
                matched = true;
            } else {
                FLastRemarkFound = 0;
                outcome = R.Result;
                pos = R.InputPos;
                synPos = e.spos + R.SyntaxPos;
                if (matched) sugg = R.Suggestion;
            }
            break;
        }
        case MatchKind::Literal:
        case MatchKind::Digit:
        case MatchKind::Letter: {
            if (atEnd(pos, outcome)) {
                outcome = srIncomplete;
                if (matched && e.kind == MatchKind::Literal) sugg = char16_t(e.count);
                synPos = e.spos;
                break;
            }
            const int cp = pos;
            const char16_t c = FIn[pos - 1];
            ++pos;
            skipComments(pos);
            bool ok;
            if (e.kind == MatchKind::Literal) ok = asciiUpper(c) == e.ch;
            else if (e.kind == MatchKind::Digit) ok = c >= u'0' && c <= u'9';
            else ok = isLetter(c);
            if (ok) {
                matched = true;
            } else {
                outcome = srIncorrect;
                pos = cp;
                synPos = e.spos;
            }
            break;
        }
        case MatchKind::WordEnd: {
            if (atEnd(pos, outcome)) {
                outcome = srIncomplete;
                synPos = e.spos;
                break;
            }
            const int cp = pos;
            const char16_t c = FIn[pos - 1];
            ++pos;
            skipComments(pos);
            if (isBlank(c)) {
                matched = true;
            } else if (c == u'(' || c == u';') {
                pos = cp; // seen, not consumed
                matched = true;
            } else {
                outcome = srIncorrect;
                pos = cp;
                synPos = e.spos;
            }
            break;
        }
        case MatchKind::StringLit: {
            if (atEnd(pos, outcome)) {
                outcome = srIncomplete;
                sugg = 0;
                synPos = e.spos;
                break;
            }
            if (FIn[pos - 1] != FStringDelimitter) {
                outcome = srIncorrect;
                synPos = e.spos;
                break;
            }
            ++pos;
            // No comments inside a string literal, nor right after it.
            for (;;) {
                if (pos > FEndPos) {
                    outcome = srIncomplete;
                    sugg = 0;
                    synPos = e.spos;
                    break;
                }
                const char16_t c = FIn[pos - 1];
                ++pos;
                if (c == FStringDelimitter) {
                    if (pos <= FEndPos && FIn[pos - 1] == FStringDelimitter) {
                        ++pos; // a doubled delimiter stands for one
                        continue;
                    }
                    matched = true;
                    break;
                }
            }
            break;
        }
        case MatchKind::AnyChar: {
            if (atEnd(pos, outcome)) {
                outcome = srIncomplete;
                synPos = e.spos;
                break;
            }
            ++pos;
            skipComments(pos);
            matched = false;
            break;
        }
        case MatchKind::AcceptChar:
        case MatchKind::Lexeme: {
            if (atEnd(pos, outcome)) {
                outcome = srIncomplete;
                synPos = e.spos;
                break;
            }
            const int cp = pos;
            const char16_t c = FIn[pos - 1];
            ++pos;
            bool ok;
            if (e.kind == MatchKind::Lexeme) {
                ok = c < 128 ? FLexemeAscii[e.ch][c] : FCustomLexemes[e.ch].find(c) != UString::npos;
            } else {
                const TNoTerminal *r = FNoTerminals[rule];
                FOpaqueAt = FBranchCount;
                ok = r->OnAcceptCharacter && r->OnAcceptCharacter(owner, cp);
            }
            if (ok) {
                matched = true;
            } else {
                outcome = srIncorrect;
                pos = cp;
                synPos = e.spos;
            }
            break;
        }
        case MatchKind::Blanks:
            matched = false;
            while (!atEnd(pos, outcome) && isBlank(FIn[pos - 1])) {
                ++pos;
                skipComments(pos);
            }
            break;
        case MatchKind::LineBlanks: {
            const int start = pos;
            if (atEnd(pos, outcome)) {
                outcome = srIncomplete;
                synPos = e.spos;
                break;
            }
            bool lineBreak = false;
            while (!atEnd(pos, outcome) && isBlank(FIn[pos - 1])) {
                lineBreak = lineBreak || isLineBreak(FIn[pos - 1]);
                ++pos;
                skipComments(pos);
            }
            if (lineBreak) {
                matched = true;
            } else {
                outcome = srIncorrect;
                pos = start;
                synPos = e.spos;
            }
            break;
        }
        case MatchKind::InlineBlanks: {
            if (atEnd(pos, outcome)) {
                outcome = srIncomplete;
                synPos = e.spos;
                break;
            }
            if (!isBlank(FIn[pos - 1]) || isLineBreak(FIn[pos - 1])) {
                outcome = srIncorrect;
                synPos = e.spos;
                break;
            }
            while (!atEnd(pos, outcome) && isBlank(FIn[pos - 1])) {
                if (isLineBreak(FIn[pos - 1])) {
                    outcome = srIncorrect;
                    synPos = e.spos;
                    break;
                }
                ++pos;
            }
            if (outcome == srNotDefined) matched = true;
            break;
        }
        case MatchKind::Error:
            throw EParserError(grammarFaultMessage(GrammarFault(e.arg), FNoTerminals[rule]->IdS()));
        }
    }

    R.Result = outcome;
    R.InputPos = pos;
    R.SyntaxPos = synPos;
    R.Suggestion = sugg;
    if (outcome != srCorrect && R.MaxInputPos < pos) {
        R.MaxInputPos = pos;
        R.NoTerminalIndex = recordRule;
        R.LastResult = outcome;
    }
    return outcome == srCorrect;
}

} // namespace tarn
