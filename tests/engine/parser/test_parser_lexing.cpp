// Comment skipping, the extract-remark protocol, included buffers.
#include "parser_fixture.h"

#include <gtest/gtest.h>

#include <utility>

using namespace tarn;
using tarn::test::loadGrammar;
using tarn::test::parseLine;
using tarn::test::parseLines;

namespace {

TEST(Comments, SkippedBetweenAnyTwoCharacters) {
    struct Case {
        const char16_t *line;
        TSyntaxResult result;
        int inputPos;
    } cases[] = {
        {u"be{x}gin", srOverFlow, 9},
        {u"{lead}begin", srOverFlow, 12},
        {u"be{x}{y}gin", srOverFlow, 12}, // consecutive comments, no handler
        {u"be(*x*)gin", srOverFlow, 11},
        {u"be//x", srIncorrect, 7},       // the comment eats the CR; LF is no g
        {u"be{xgin", srIncomplete, 10},   // an open comment runs to the end, no error
    };
    TatSyntaxParser p;
    p.SetGrammar({u"<s>:begin"});
    p.Comments().Add(u"(*", u"*)");
    p.Comments().Add(u"//", u"\r");
    for (const Case &c : cases) {
        SCOPED_TRACE(toUtf8(c.line));
        const TParsingResults r = parseLine(p, c.line);
        EXPECT_EQ(r.Result, c.result);
        EXPECT_EQ(r.InputPos, c.inputPos);
    }
}

TEST(Comments, OpenersCompareWithoutCaseAndHonourPriorDelims) {
    TatSyntaxParser p;
    p.SetGrammar({u"<s>:a(@) "});
    p.Comments().Clear();
    TSyntaxComment *rem = p.Comments().Add(u"rem", u";");
    rem->SetPriorDelims(u" ");
    // "arem" has no blank before "rem": letters, not a comment.
    TParsingResults r = parseLine(p, u"arem");
    EXPECT_EQ(r.Result, srCorrect);
    EXPECT_EQ(p.Node()->InputFinalPos(), 6);
    // After a blank "REM" opens a comment up to the ';'.
    r = parseLine(p, u"ab REM x; c");
    EXPECT_EQ(r.Result, srOverFlow);
    EXPECT_EQ(r.InputPos, 11);
}

TEST(Comments, StrTokenStopsWhereACommentOpens) {
    TatSyntaxParser p;
    loadGrammar(p, {u"<s>:<w> ", u"<w>:(@)"});
    ASSERT_EQ(parseLine(p, u"ab{c}de").Result, srCorrect);
    TNoTerminalNode *w = p.Node()->GetItem(0);
    EXPECT_EQ(w->InputToken(), u"ab{c}de");
    EXPECT_EQ(w->StrToken(), u"ab");
}

TEST(Comments, TokenTextLeavesCommentsOutAndKeepsStringsWhole) {
    TatSyntaxParser p;
    loadGrammar(p, {u"<s>:<w> ", u"<w>:({@|$|#})"});
    p.Comments().Add(u"(*", u"*)");
    p.Comments().Add(u"//", u"\r");
    struct Case {
        const char16_t *line, *text;
    } cases[] = {
        {u"ab{c}de", u"abde"},              // the characters around a comment belong together
        {u"a(*x*)b{y}{z}c", u"abc"},        // several comments, of two styles
        {u"'{\"id\":1}'", u"'{\"id\":1}'"}, // every opener inside a string is text
        {u"'http://h/p'", u"'http://h/p'"},
        {u"'a(*b*)c'", u"'a(*b*)c'"},
        {u"'it''s {'x", u"'it''s {'x"},      // a doubled quote does not end the string
        {u"1{c}2'{$'", u"12'{$'"},
        {u"ab{unclosed", u"ab"},            // an open comment runs to the end of the span
        {u"ab//x", u"ab"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(toUtf8(c.line));
        ASSERT_EQ(parseLine(p, c.line).Result, srCorrect);
        TNoTerminalNode *w = p.Node()->GetItem(0);
        EXPECT_EQ(w->TokenText(), c.text);
    }
}

TEST(Comments, InsideStringLiteralReadsFromTheStart) {
    TatSyntaxParser p;
    p.SetStrings({u"a'{b'{'c'}d'e''f'g"});
    // The quotes inside the comment {'c'} (positions 6 to 10) open nothing; the doubled
    // quote at 14 and 15 leaves "f" inside.
    struct Case {
        int pos;
        bool inside;
    } cases[] = {{1, false}, {3, true}, {4, true}, {6, false}, {8, false}, {11, false},
                 {13, true}, {16, true}, {18, false}};
    for (const Case &c : cases) EXPECT_EQ(p.InsideStringLiteral(c.pos), c.inside) << c.pos;
}

struct Remark {
    int start, last;
    bool operator==(const Remark &) const = default;
};

TEST(ExtractRemark, HandlerSeesEveryCommentWithItsSpan) {
    TatSyntaxParser p;
    p.SetGrammar({u"<s>:[ab]ac"});
    std::vector<Remark> seen;
    std::vector<std::pair<TInclude *, int>> refused;
    p.OnExtractRemark = [&](TatSyntaxParser *parser, int s, int f) {
        EXPECT_EQ(parser, &p);
        EXPECT_TRUE(parser->ProcessingRemarks());
        EXPECT_EQ(parser->CurrentInputPos(), f + 1);
        seen.push_back({s, f});
    };
    p.OnRefuseRemarks = [&](TInclude *inc, int pos) { refused.emplace_back(inc, pos); };
    const TParsingResults r = parseLine(p, u"a{r}c");
    EXPECT_EQ(r.Result, srOverFlow);
    EXPECT_FALSE(p.ProcessingRemarks());
    // Read inside the optional group, refused with it, and read again after it.
    EXPECT_EQ(seen, (std::vector<Remark>{{2, 4}, {2, 4}}));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].first, nullptr);
    EXPECT_EQ(refused[0].second, 1);
}

TEST(ExtractRemark, HandlerMovesThePosition) {
    TatSyntaxParser p;
    p.SetGrammar({u"<s>:ab"});
    // The handler swallows one more character after each comment.
    p.OnExtractRemark = [&](TatSyntaxParser *parser, int, int) {
        parser->SetCurrentInputPos(parser->CurrentInputPos() + 1);
        parser->SetCurrentMaxInputPos(42);
    };
    const TParsingResults r = parseLine(p, u"a{}xb");
    EXPECT_EQ(r.Result, srOverFlow);
    EXPECT_EQ(r.InputPos, 6);
    EXPECT_EQ(r.MaxInputPos, 42);
}

TEST(ExtractRemark, ContinueOnRemarksScansTheRestOfTheInput) {
    TatSyntaxParser p;
    p.SetGrammar({u"<s>:a"});
    std::vector<Remark> seen;
    p.OnExtractRemark = [&](TatSyntaxParser *parser, int s, int f) {
        seen.push_back({s, f});
        parser->SetContinueOnRemarks(true);
    };
    const TParsingResults r = parseLine(p, u"{1}a x {2} y {3}");
    EXPECT_EQ(seen, (std::vector<Remark>{{1, 3}, {8, 10}, {14, 16}}));
    // The scan leaves the position at the end, so 'a' is never seen.
    EXPECT_EQ(r.Result, srIncomplete);
}

TEST(ExtractRemark, RestrictedSettersRaiseOutsideTheHandler) {
    TatSyntaxParser p;
    const std::pair<std::function<void()>, const char *> cases[] = {
        {[&] { p.SetContinueOnRemarks(true); }, "SetContinueOnRemarks should only be called when processing input remarks"},
        {[&] { p.SetCurrentInputPos(1); }, "SetCurrentInputPos should only be called when processing input remarks"},
        {[&] { p.SetCurrentMaxInputPos(1); }, "SetCurrentMaxInputPos should only be called when processing input remarks"},
        {[&] { p.SetInput(u"x"); }, "SetInput should only be called when processing input remarks"},
        {[&] { p.IncludeInput(u"x"); }, "IncludeInput should only be called when processing input remarks"},
    };
    for (const auto &[call, message] : cases) {
        try {
            call();
            ADD_FAILURE() << "no error: " << message;
        } catch (const EParserError &e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

TEST(ExtractRemark, ClearAndGrammarChangesAreRefusedWhileParsing) {
    const std::pair<std::function<void(TatSyntaxParser *)>, const char *> cases[] = {
        {[](TatSyntaxParser *parser) { parser->Clear(); }, "Cannot clear parser when parsing"},
        {[](TatSyntaxParser *parser) { parser->SetGrammar({u"<t>:b"}); }, "Cannot change grammar when parsing"},
    };
    for (const auto &[act, message] : cases) {
        TatSyntaxParser p;
        p.SetGrammar({u"<s>:a"});
        p.OnExtractRemark = [&act](TatSyntaxParser *parser, int, int) { act(parser); };
        try {
            parseLine(p, u"{x}a");
            ADD_FAILURE() << "accepted during a parse: " << message;
        } catch (const EParserError &e) {
            EXPECT_STREQ(e.what(), message);
        }
        EXPECT_FALSE(p.Parsing());
        EXPECT_FALSE(p.ProcessingRemarks());
        EXPECT_EQ(p.NoTerminals()[0]->IdS(), u"s");
    }
}

// "{$I name}" splices in a buffer supplied by OnIncludeInput.
void hookIncludes(TatSyntaxParser &p, std::vector<UString> &asked) {
    p.OnExtractRemark = [](TatSyntaxParser *parser, int s, int f) {
        const UString text = parser->Input().substr(size_t(s - 1), size_t(f - s + 1));
        if (text.rfind(u"{$I ", 0) == 0) parser->IncludeInput(text.substr(4, text.size() - 5));
    };
    p.OnIncludeInput = [&asked](TatSyntaxParser *, const UString &name, UString &buffer, void *&info) {
        asked.push_back(name);
        buffer = name == u"inc" ? u"bc" : u"";
        info = &asked;
    };
}

TEST(Includes, ParsingContinuesInTheIncludedBufferAndReturns) {
    TatSyntaxParser p;
    loadGrammar(p, {u"<s>:a<x>cd", u"<x>:b"});
    std::vector<UString> asked;
    hookIncludes(p, asked);
    const TParsingResults r = parseLine(p, u"a{$I inc}d");
    EXPECT_EQ(r.Result, srOverFlow);
    EXPECT_EQ(r.InputPos, 11);
    EXPECT_EQ(asked, std::vector<UString>{u"inc"});
    ASSERT_EQ(p.Includes().Count(), 1);
    TInclude *inc = p.Includes().GetItems(0);
    EXPECT_EQ(inc->Name(), u"inc");
    EXPECT_EQ(inc->InputBuffer(), u"bc");
    EXPECT_EQ(inc->InfoObject(), &asked);
    EXPECT_EQ(p.Includes().FindByName(u"INC"), inc);
    // The node lies in the included buffer and reads its text from there.
    TNoTerminalNode *x = p.Node()->GetItem(0);
    EXPECT_EQ(x->Include(), inc);
    EXPECT_EQ(x->InputInitialPos(), 1);
    EXPECT_EQ(x->InputToken(), u"b");
    EXPECT_EQ(p.CurrentInclude(), nullptr);
    EXPECT_EQ(p.Input(), u"a{$I inc}d\r\n");
}

TEST(Includes, ANodeMustEndInTheBufferItBeganIn) {
    TatSyntaxParser p;
    loadGrammar(p, {u"<s>:a<x>d", u"<x>:bc"});
    std::vector<UString> asked;
    hookIncludes(p, asked);
    try {
        parseLine(p, u"a{$I inc}d");
        ADD_FAILURE() << "a node spanning two buffers was accepted";
    } catch (const EParserError &e) {
        EXPECT_STREQ(e.what(), "Invalid included input buffer. Each nodes must begin and end on the same input buffer");
    }
}

TEST(Includes, AParseEndingInsideAnIncludeKeepsTheSource) {
    TatSyntaxParser p;
    p.SetGrammar({u"<s>:ab"});
    std::vector<UString> asked;
    hookIncludes(p, asked);
    // 'b' matches in the included "bc", so the parse stops inside it, where the root
    // (begun in the source) cannot end.
    EXPECT_THROW(parseLine(p, u"a{$I inc}"), EParserError);
    EXPECT_EQ(p.Input(), u"a{$I inc}\r\n");
    EXPECT_EQ(p.CurrentInclude(), nullptr);
    EXPECT_TRUE(p.SavedInputs().empty());
}

} // namespace
