// The grammar notation element by element, the loader, and the results bookkeeping.
#include "parser_fixture.h"

#include <gtest/gtest.h>

using namespace tarn;
using tarn::test::loadGrammar;
using tarn::test::parseLine;
using tarn::test::parseLines;
using tarn::test::resultName;

namespace {

// One single-rule grammar, its input lines, an optional target, and the expected result together
// with the position where matching stopped.
struct ElementCase {
    const char *name;
    const char16_t *syntax; // rule 0
    std::vector<UString> lines;
    // 0 means no target. A positive value makes that position the end of input, as parseLines sets
    // it.
    int target;
    TSyntaxResult result;
    // The expected InputPos, counted from 1. For example, "BEGIN" gives 6 because columns 1 to 5
    // match and 6 is the CR that follows the line.
    int inputPos;
};

// "Whole line matched" shows as srOverFlow at the line's CR, since CR LF follows each line.
const ElementCase kElementCases[] = {
    {"literal upper case", u"<s>:begin", {u"BEGIN"}, 0, srOverFlow, 6},
    {"literal mixed case", u"<s>:begin", {u"Begin"}, 0, srOverFlow, 6},
    {"literal mismatch stops on the character", u"<s>:begin", {u"begXn"}, 0, srIncorrect, 4},
    {"literal at end of input", u"<s>:begin", {u"beg"}, 3, srIncomplete, 4},
    {"digits", u"<s>:##", {u"12"}, 0, srOverFlow, 3},
    {"digit mismatch", u"<s>:##", {u"1a"}, 0, srIncorrect, 2},
    {"letters include underscore", u"<s>:@@@", {u"a_Z"}, 0, srOverFlow, 4},
    {"letter outside ASCII", u"<s>:@@", {u"a\u00e9"}, 0, srIncorrect, 2},
    {"letter is not a digit", u"<s>:@@", {u"a1"}, 0, srIncorrect, 2},
    {"word end consumes a blank", u"<s>:var~", {u"var x"}, 0, srOverFlow, 5},
    {"word end sees a parenthesis without consuming it", u"<s>:var~", {u"var(x)"}, 0, srOverFlow, 4},
    {"word end sees a semicolon without consuming it", u"<s>:var~", {u"var;"}, 0, srOverFlow, 4},
    {"word end refuses a letter", u"<s>:var~", {u"varx"}, 0, srIncorrect, 4},
    {"word end at end of input", u"<s>:var~", {u"var"}, 3, srIncomplete, 4},
    {"string with doubled delimiter", u"<s>:$", {u"'it''s'"}, 0, srOverFlow, 8},
    {"string keeps comment text", u"<s>:$x", {u"'a{b}c'x"}, 0, srOverFlow, 9},
    {"unterminated string", u"<s>:$", {u"'abc"}, 0, srIncomplete, 7},
    {"string must open with the delimiter", u"<s>:$", {u"abc"}, 0, srIncorrect, 1},
    {"any character", u"<s>:%%%", {u"\u00e9}\t"}, 0, srOverFlow, 4},
    {"optional present", u"<s>:a[b]c", {u"abc"}, 0, srOverFlow, 4},
    {"optional absent", u"<s>:a[b]c", {u"ac"}, 0, srOverFlow, 3},
    {"repetition", u"<s>:(ab)", {u"ababx"}, 0, srOverFlow, 5},
    {"repetition needs one", u"<s>:(ab)", {u"x"}, 0, srIncorrect, 1},
    {"zero or more", u"<s>:[(ab)]c", {u"c"}, 0, srOverFlow, 2},
    {"choice first match wins", u"<s>:{a|ab}b", {u"ab"}, 0, srOverFlow, 3},
    {"choice is not reconsidered", u"<s>:{a|ab}c", {u"abc"}, 0, srIncorrect, 2},
    {"choice later alternative", u"<s>:{ab|ac|b}", {u"ac"}, 0, srOverFlow, 3},
    {"choice failing at different places", u"<s>:{ab|ac|b}", {u"ad"}, 0, srIncorrect, 1},
    {"choice failing at one place", u"<s>:{ab|ac}", {u"ad"}, 0, srIncorrect, 2},
    {"choice all out of input", u"<s>:{a b|a c}", {u"a"}, 0, srIncomplete, 4},
    {"choice out of input and wrong", u"<s>:{a b|a c|x}", {u"a"}, 0, srIncorrect, 1},
    {"quoted metasymbols are plain", u"<s>:\"[a](|)\"", {u"[A](|)"}, 0, srOverFlow, 7},
    {"optional blanks with comments", u"<s>:a b", {u"a  {c} b"}, 0, srOverFlow, 9},
    {"optional blanks may be none", u"<s>:a b", {u"ab"}, 0, srOverFlow, 3},
    {"blanks then end of input is correct", u"<s>:a ", {u"a "}, 0, srCorrect, 5},
    {"line-break blanks", u"<s>:a \\b", {u"a", u"b"}, 0, srOverFlow, 5},
    {"line-break blanks need a line break", u"<s>:a \\b", {u"a b"}, 0, srIncorrect, 2},
    {"inline blanks", u"<s>:a ^b", {u"a  b"}, 0, srOverFlow, 5},
    {"inline blanks refuse a line break", u"<s>:a ^b", {u"a", u"b"}, 0, srIncorrect, 2},
    {"backslash last is a literal", u"<s>:a \\", {u"a \\"}, 0, srOverFlow, 4},
    {"empty quoted literal", u"<s>:a\"\"b", {u"ab"}, 0, srOverFlow, 3},
    // With a target, running out of input inside a group still accepts the group.
    {"group ending at the target is accepted", u"<s>:[abc]x", {u"ab"}, 2, srIncomplete, 3},
    {"same group without a target", u"<s>:[abc]x", {u"ab"}, 0, srIncorrect, 1},
};

class ElementTest : public ::testing::TestWithParam<ElementCase> {};

// Each case is a single rule set directly with SetGrammar. Results are compared through
// resultName, so a failure prints the enum's name.
TEST_P(ElementTest, MatchesAsDescribed) {
    const ElementCase &c = GetParam();
    TatSyntaxParser p;
    p.SetGrammar({c.syntax});
    const TParsingResults r = parseLines(p, c.lines, c.target);
    EXPECT_EQ(resultName(r.Result), resultName(c.result));
    EXPECT_EQ(r.InputPos, c.inputPos);
}

INSTANTIATE_TEST_SUITE_P(Notation, ElementTest, ::testing::ValuesIn(kElementCases),
                         [](const auto &info) {
                             std::string n = info.param.name;
                             for (char &ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(Notation, SuggestionNamesTheExpectedLiteral) {
    TatSyntaxParser p;
    p.SetGrammar({u"<s>:begin"});
    // Target 3 ends the input after "beg", and the next literal character, 'i', is offered as the
    // Suggestion.
    TParsingResults r = parseLine(p, u"beg", 3);
    EXPECT_EQ(r.Suggestion, u'i');
    // Alternatives expecting different characters name none.
    p.SetGrammar({u"<s>:{a b|a c}"});
    // Both alternatives match 'a' and then expect 'b' or 'c'. With two different characters
    // expected, no suggestion is given (0).
    r = parseLine(p, u"a");
    EXPECT_EQ(r.Result, srIncomplete);
    EXPECT_EQ(r.Suggestion, 0);
}

TEST(Notation, AcceptedCharacterAsksTheRulesHandler) {
    TatSyntaxParser p;
    loadGrammar(p, {u"<s>:x<d>", u"<d>:&&"});
    std::vector<int> asked;
    TNoTerminalNode *owner = nullptr;
    // Rule 1 is <d>, and its handler decides each '&' character. pos counts from 1, so Input()[pos
    // - 1] is that character.
    p.NoTerminals()[1]->OnAcceptCharacter = [&](TNoTerminalNode *node, int pos) {
        owner = node;
        asked.push_back(pos);
        return p.Input()[size_t(pos - 1)] > u'5';
    };
    TParsingResults r = parseLine(p, u"x67");
    EXPECT_EQ(r.Result, srOverFlow);
    // In "x67" the two '&' characters are at positions 2 and 3, and both are above '5'.
    EXPECT_EQ(asked, (std::vector<int>{2, 3}));
    ASSERT_EQ(p.Node()->Nodes().Count(), 1);
    EXPECT_EQ(owner, p.Node()->GetItem(0)); // the node whose children are being matched
    r = parseLine(p, u"x64");
    EXPECT_EQ(r.Result, srIncorrect);
    // In "x64" the '6' at 2 is accepted and the '4' at 3 refused, so matching stops at 3.
    EXPECT_EQ(r.InputPos, 3);
    // Without a handler nothing is accepted.
    p.SetGrammar({u"<s>:&"});
    EXPECT_EQ(parseLine(p, u"a").Result, srIncorrect);
}

TEST(Notation, CustomLexemeTakesItsCharacterSet) {
    TatSyntaxParser p;
    p.SetGrammar({u"<s>:(&3)"});
    // Lexeme 3 is the set x, y, z and é, and (&3) takes one or more characters from it.
    p.SetCustomLexeme(3, u"xyz\u00e9");
    TParsingResults r = parseLine(p, u"zx\u00e9ya");
    EXPECT_EQ(r.Result, srOverFlow);
    // z, x, é and y take positions 1 to 4. The 'a' at 5 is outside the set, so the rule ends with
    // input left over.
    EXPECT_EQ(r.InputPos, 5);
    EXPECT_EQ(p.GetCustomLexeme(3), u"xyz\u00e9");
}

TEST(Notation, RuleReferencesBuildNodesWithSpans) {
    TatSyntaxParser p;
    loadGrammar(p, {u"<s>:<a>(<b>) ", u"<a>:@", u"<b>:#"});
    // x is 1, '1' is 2 and '2' is 3. The trailing blank consumes the CR at 4 and the LF at 5, so
    // the root spans 1 to 5 and the result is srCorrect.
    TParsingResults r = parseLine(p, u"x12");
    ASSERT_EQ(r.Result, srCorrect);
    TNoTerminalNode *root = p.Node();
    EXPECT_EQ(root->InputInitialPos(), 1);
    EXPECT_EQ(root->InputFinalPos(), 5);
    ASSERT_EQ(root->Nodes().Count(), 3);
    // <a> is rule 1 and <b> is rule 2. The repetition yields one <b> node per digit, each spanning
    // one character.
    const int rules[] = {1, 2, 2};
    for (int i = 0; i < 3; ++i) {
        TNoTerminalNode *n = root->GetItem(i);
        EXPECT_EQ(n->NoTerminalIndex(), rules[i]);
        EXPECT_EQ(n->InputInitialPos(), i + 1);
        EXPECT_EQ(n->InputFinalPos(), i + 1);
        EXPECT_EQ(n->ParentNode(), root);
        EXPECT_EQ(n->OwnerNodes(), &root->Nodes());
    }
    EXPECT_EQ(root->GetItem(2)->InputToken(), u"2");
}

TEST(Notation, BacktrackingLeavesOnlyTheAcceptedDerivation) {
    TatSyntaxParser p;
    loadGrammar(p, {u"<s>:{<a>x|<a>y}", u"<a>:z"});
    int created = 0;
    std::vector<TNoTerminalNode *> refused;
    p.OnNewNode = [&](TNoTerminalNode *) { ++created; };
    p.OnRefuseNode = [&](TNoTerminalNode *n) { refused.push_back(n); };
    // In "zy", <a> matches 'z' in the first alternative, which then fails on 'x'. That node is
    // refused, and a second <a> node is made for the second alternative.
    TParsingResults r = parseLine(p, u"zy");
    EXPECT_EQ(r.Result, srOverFlow);
    EXPECT_EQ(created, 2);
    EXPECT_EQ(refused.size(), 1u);
    ASSERT_EQ(p.Node()->Nodes().Count(), 1);
}

TEST(Notation, AcceptNodeHandlerVetoes) {
    TatSyntaxParser p;
    loadGrammar(p, {u"<s>:{<w>=|if}", u"<w>:(@)"});
    // The handler refuses a <w> node whose token is "if", so that word falls through to the
    // literal alternative.
    p.NoTerminals()[1]->OnAcceptNode = [](TNoTerminalNode *n) { return n->InputToken() != u"if"; };
    EXPECT_EQ(parseLine(p, u"x=").Result, srOverFlow);
    TParsingResults r = parseLine(p, u"if");
    EXPECT_EQ(r.Result, srOverFlow);
    // The accepted derivation came from the literal, so the root has no child nodes.
    EXPECT_EQ(p.Node()->Nodes().Count(), 0);
}

TEST(Notation, EffortCountsMatchCalls) {
    TatSyntaxParser p;
    // start, first alternative, second alternative, <a>, the quoted literal inside it
    loadGrammar(p, {u"<s>:{x|<a>}", u"<a>:\"y\""});
    parseLine(p, u"y");
    EXPECT_EQ(p.Effort(), 5);
}

TEST(Results, FarthestFailureIsKept) {
    TatSyntaxParser p;
    loadGrammar(p, {u"<s>:{<a>|<b>|c}", u"<a>:xy", u"<b>:xz"});
    // <a> and <b> both match 'x' and then fail on 'q' at position 2, while 'c' fails at 1.
    TParsingResults r = parseLine(p, u"xq");
    EXPECT_EQ(r.Result, srIncorrect);
    // InputPos is where the start rule stopped (1), and MaxInputPos is the farthest point reached
    // (2). With <a> and <b> equally far, the reported rule is <a>, index 1.
    EXPECT_EQ(r.InputPos, 1);
    EXPECT_EQ(r.MaxInputPos, 2);
    EXPECT_EQ(r.NoTerminalIndex, 1);
    EXPECT_EQ(r.LastResult, srIncorrect);
}

TEST(Results, TrailingInputIsOverflow) {
    TatSyntaxParser p;
    p.SetGrammar({u"<s>:ab "});
    // a is 1, b is 2, and the two blanks are 3 and 4. The 'c' at 5 is left over, giving srOverFlow
    // there, and 5 is also the farthest point.
    TParsingResults r = parseLine(p, u"ab  c");
    EXPECT_EQ(r.Result, srOverFlow);
    EXPECT_EQ(r.InputPos, 5);
    EXPECT_EQ(r.MaxInputPos, 5);
}

TEST(Loader, SplitsNamesFlagsAndCompilesReferences) {
    TatSyntaxParser p;
    // "R" after <Start> and "x" after <item> are flags, and only R sets ReverseScanning here.
    // References outside quotes become rule indices such as "<1>", while the quoted "<Item>" stays
    // as text.
    loadGrammar(p, {u"<Start>R:<Item>\"<Item>\"[(, <item>)]", u"<item>x:@"});
    TNoTerminals &rules = p.NoTerminals();
    ASSERT_EQ(rules.Count(), 2);
    EXPECT_EQ(rules[0]->IdS(), u"Start");
    EXPECT_TRUE(rules[0]->ReverseScanning());
    EXPECT_FALSE(rules[1]->ReverseScanning());
    EXPECT_EQ(rules[0]->SyntaxText(), u"<Item>\"<Item>\"[(, <item>)]");
    EXPECT_EQ(rules[0]->Syntax(), u"<1>\"<Item>\"[(, <1>)]");
    EXPECT_EQ(rules[1]->Syntax(), u"@");
    // Name lookup ignores case, so "ITEM" finds rule 1.
    EXPECT_EQ(rules.IndexOf(u"ITEM"), 1);
    EXPECT_EQ(rules.IndexOf(u"none"), -1);
    rules.Delete(7); // out of range: ignored
    EXPECT_EQ(rules.Count(), 2);
    // 'a' is 1, the literal "<item>" is 2 to 7 (matched ignoring case), ", b" is 8 to 10 and ", c"
    // is 11 to 13; position 14 is the CR.
    const TParsingResults r = parseLine(p, u"a<item>, b, c");
    EXPECT_EQ(r.Result, srOverFlow);
    EXPECT_EQ(r.InputPos, 14);
}

TEST(Loader, QuotedStateCarriesToTheNextRule) {
    TatSyntaxParser p;
    // The reference in <b> stays unresolved text, which the loader then refuses.
    EXPECT_THROW(loadGrammar(p, {u"<a>:\"x", u"<b>:<a>\"", u"<c>:<b>"}), EParserError);
    // The quote opened in <a> is still open when <b> starts, so <a> there is quoted text and the
    // quote after it closes it. <c>'s reference then resolves normally.
    EXPECT_EQ(p.NoTerminals()[1]->Syntax(), u"<a>\"");
    EXPECT_EQ(p.NoTerminals()[2]->Syntax(), u"<1>");
}

TEST(Loader, RejectsUnknownRulesAndEndlessRepetitions) {
    struct Case {
        std::vector<UString> grammar;
        const char *message;
    } cases[] = {
        {{u"<s>:a<missing>"}, "Incorrect grammar. Unknown rule 'missing' referenced on 's'"},
        {{u"<s>:(<e>)", u"<e>:[x]"}, "Incorrect grammar. Repetition matches empty input on 's'"},
        {{u"<s>:x", u"<t>:{a|( )}"}, "Incorrect grammar. Repetition matches empty input on 't'"},
        {{u"<s>:(a~)", u"<t>:(~)"}, "Incorrect grammar. Repetition matches empty input on 't'"},
    };
    // Each grammar repeats something that can match nothing: an optional rule, blanks alone, or a
    // word end alone. <t> is never referenced from <s>, yet it is refused, so the check covers
    // every rule, not only reachable ones.
    for (const Case &c : cases) {
        TatSyntaxParser p;
        try {
            p.SetGrammar(c.grammar);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const EParserError &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(Loader, MalformedSyntaxIsReportedWhenReached) {
    struct Case {
        const char16_t *syntax;
        const char *message;
    } cases[] = {
        {u"<s>:x\"abc", "Incorrect grammar. Literal string not terminated on 's'"},
        {u"<s>:x[ab", "Incorrect grammar. Subexpression not terminated on 's'"},
        {u"<s>:x{a|b", "Incorrect grammar. Subexpression not terminated on 's'"},
        {u"<s>:x[]", "Incorrect grammar. Subexpression is empty on 's'"},
        {u"<s>:x()", "Incorrect grammar. Subexpression is empty on 's'"},
        {u"<s>:x<>", "Incorrect grammar. Subexpression is empty on 's'"},
    };
    for (const auto &c : cases) {
        TatSyntaxParser p;
        // SetGrammar accepts each of these grammars; the malformed part is only found when the
        // parse reaches it.
        p.SetGrammar({c.syntax});
        // Not reached: the first element already fails.
        EXPECT_EQ(parseLine(p, u"y").Result, srIncorrect);
        try {
            // "xab" matches x and so reaches the malformed part, which throws.
            parseLine(p, u"xab");
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const EParserError &e) {
            EXPECT_STREQ(e.what(), c.message);
            // After the exception, the parser is no longer marked as parsing.
            EXPECT_FALSE(p.Parsing());
        }
    }
}

TEST(Loader, ChoiceHoldsAtMostThirtyAlternatives) {
    UString thirty = u"<s>:{";
    // Builds "{a|a|...|a}" with exactly 30 alternatives.
    for (int i = 0; i < 30; ++i) thirty += i ? u"|a" : u"a";
    TatSyntaxParser p;
    p.SetGrammar({thirty + u"}"});
    EXPECT_EQ(parseLine(p, u"a").Result, srOverFlow);
    p.SetGrammar({thirty + u"|b}"});
    // A 31st alternative is accepted by SetGrammar, but the parse throws when it reaches the
    // choice.
    EXPECT_THROW(parseLine(p, u"b"), EParserError);
}

TEST(Loader, NoRulesMatchOnlyEmptyInput) {
    TatSyntaxParser p;
    // With no rules, a single empty line still leaves its CR LF as input, so the result is
    // overflow at once.
    EXPECT_EQ(parseLine(p, u"").Result, srOverFlow); // the line's CR LF remains
    // No lines at all leave no input, and that counts as correct.
    EXPECT_EQ(parseLines(p, {}).Result, srCorrect);
    EXPECT_TRUE(p.ScanSyntaxTree());
}

} // namespace
