// The Pascal grammar: its exact text, its lexical settings, and the language it accepts.
#include "engine/pascal/pascal_grammar.h"
#include "scripting/templates.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tarn;

namespace {

// The grammar as the language defines it, written out independently of the source.
const char16_t *const kExpectedRules[] = {
    uR"g(<program>: [program {@|_}[({@|#|_})][ ;]] [<libraries>] [<globaldecl>] [( <subroutine>)] <main>)g",
    uR"g(<globaldecl>:({<constdecl>|<vardecl>}))g",
    uR"g(<main>:[[({<constdecl>|<vardecl>})]{<block>[ .] |(<statement> )}])g",
    uR"g(<libraries>:[({<uses>|<imports>} )])g",
    uR"g(<uses>R:uses <id>[( , <id>)][ ;])g",
    uR"g(<imports>R:imports <id>[( , <id>)][ ;])g",
    uR"g(<subroutine>:{<procedure> <inputargs>|<function> <inputargs> [":" <id>]} [; ]{<external>|<forward>|[({<constdecl>|<vardecl>})] {<block>|<statement>}})g",
    uR"g(<callingConvention>:{stdcall|safecall|cdecl|pascal|register})g",
    uR"g(<external>:[<callingConvention> [; ]]external <filename> [name '<constname>'] [; ])g",
    uR"g(<filename>:$)g",
    uR"g(<forward>:forward[ ;])g",
    uR"g(<procedure>:procedure <label>)g",
    uR"g(<function>:function <label>)g",
    uR"g(<inputargs>:["(" {<byref>|<byval>}[( ; {<byref>|<byval>})] ")"])g",
    uR"g(<byref>:var~ <varname>[( , <varname>)][ ":" <vartype>])g",
    uR"g(<byval>:<varname>[( , <varname>)][ ":" <vartype>])g",
    uR"g(<constdecl>:(const (<constexpr>[ ;] )))g",
    uR"g(<constexpr>:<constname> "=" <expression>)g",
    uR"g(<constname>:{@|_}[({@|#|_})])g",
    uR"g(<vardecl>:(var~ (<varlist>[ ;] )))g",
    uR"g(<varlist>:<id>[( , <id>)][ ":" <vartype>])g",
    uR"g(<varname>:<id>)g",
    uR"g(<vartype>:{@|_}[({@|#|_})])g",
    uR"g(<statement>:{<if>|<for>|<while>|<repeat>|<assign>|<try>|<call>|<case>|<with>}[ ;])g",
    uR"g(<block>:begin~ [({<block>|<statement>} )]end[ ;])g",
    uR"g(<call>:<id><arg_list><indexing><call_code>[.<call>])g",
    uR"g(<call_code>:[ as <as_class>])g",
    uR"g(<call_ptr>:<id><arg_list><indexing><call_ptr_code>[ . <call_ptr>])g",
    uR"g(<call_ptr_code>:[ as <as_class>])g",
    uR"g(<data_val>:<id><arg_list><indexing><data_val_code>[ . <data_val>])g",
    uR"g(<data_val_code>:[ as <as_class>])g",
    uR"g(<data_ref>:<id><arg_list><indexing><data_ref_code>[ . <data_ref>])g",
    uR"g(<data_ref_code>:[ as <as_class>])g",
    uR"g(<arg_list>:[ "(" [<expression> [(, <expression> )]]")"])g",
    uR"g(<indexing>:[( "[" <expression> [(, <expression> )]"]")])g",
    uR"g(<assign>R:<data_ref> := <expression>)g",
    uR"g(<push_output>:)g",
    uR"g(<for>:{<for_control> [step <step>]|<for_downto_control>} do {<block>|<statement>})g",
    uR"g(<for_control>:for <id> := <expression> to <expression>)g",
    uR"g(<for_downto_control>:for <id> := <expression> downto <expression>)g",
    uR"g(<step>:[{-|+}](#)[.(#)][e[{-|+}](#)])g",
    uR"g(<while>:while <while_control> do {<block>|<statement>})g",
    uR"g(<while_control>:<expression>)g",
    uR"g(<repeat>:repeat [({<block>|<statement>} )] <until>)g",
    uR"g(<until>:until <expression>)g",
    uR"g(<if>:if <expression> <then> [<else>])g",
    uR"g(<then>:then {<block>|<statement>})g",
    uR"g(<else>:else {<block>|<statement>})g",
    uR"g(<expression>:{[<unary>]{<data_val>|"(" <expression> ")"}|<hex>|<real>|<string>|<vector>}[( <operator> {[<unary>]{<data_val>|"(" <expression> ")"}|<hex>|<real>|<string>|<vector>})])g",
    uR"g(<operator>:{"^"|*|/|and~|+|-|or~|"<>"|">="|"<="|"="|">"|"<"|div~|mod~|xor~|shl~|shr~|is~})g",
    uR"g(<unary>:{not~ |-|+})g",
    uR"g(<label>:<id>)g",
    uR"g(<id>:{@|_}[({@|#|_})])g",
    uR"g(<real>:[{-|+}](#)[<frac>][<exp>])g",
    uR"g(<hex>:"$"({#|a|b|c|d|e|f}))g",
    uR"g(<frac>:.(#))g",
    uR"g(<exp>:e[{-|+}](#))g",
    uR"g(<string>:({$|"#"(#)|"#$"({#|a|b|c|d|e|f})}))g",
    uR"g(<vector>:"[" [<expression> [(, <expression> )]]"]")g",
    uR"g(<try>:try <try_statements>{<finally>|<except>} <try_upshot>end)g",
    uR"g(<finally>:finally)g",
    uR"g(<except>:except)g",
    uR"g(<try_statements>:[({<block>|<statement>} )])g",
    uR"g(<try_upshot>:[({<block>|<statement>} )])g",
    uR"g(<case>:case <case_expr> of <case_branch> end)g",
    uR"g(<case_expr>:<expression>)g",
    uR"g(<case_branch>:{<case_test> [(, <case_test> )]: <case_match>[ <case_branch>]|[else {<block>|<statement>}]})g",
    uR"g(<case_test>:<expression>)g",
    uR"g(<case_match>:{<block>|<statement>})g",
    uR"g(<with>:with <with_obj> [(, <with_obj> )]do {<block>|<statement>})g",
    uR"g(<with_obj>:<data_val>)g",
    uR"g(<as_class>:{@|_}[({@|#|_})])g",
};

// Compares the rule table entry by entry with the text above, then checks the joined text. It has
// 3384 characters and 71 line feeds for 72 rules, so one break between neighbours and none after
// the last. It also has no tabs and no trailing "\r\n".
TEST(PascalGrammarText, SeventyTwoRulesOf3384Characters) {
    ASSERT_EQ(std::size(kExpectedRules), 72u);
    ASSERT_EQ(PascalGrammarLines().size(), 72u);
    for (size_t i = 0; i < 72; ++i) EXPECT_EQ(PascalGrammarLines()[i], UStringView(kExpectedRules[i])) << "rule " << i;
    const UString &text = PascalGrammarText();
    EXPECT_EQ(text.size(), 3384u);
    EXPECT_EQ(std::count(text.begin(), text.end(), u'\n'), 71);
    EXPECT_EQ(text.find(u'\t'), UString::npos);
    EXPECT_NE(text.substr(text.size() - 2), u"\r\n");
}

// Loading keeps table order, so the parser's rule i is line i above.
TEST(PascalGrammarText, LoadsRuleByRule) {
    TatSyntaxParser p;
    LoadPascalGrammar(p);
    TNoTerminals &rules = p.NoTerminals();
    ASSERT_EQ(rules.Count(), 72);
    for (int i = 0; i < 72; ++i) {
        const UStringView line = kExpectedRules[i];
        const size_t gt = line.find(u'>');
        // The name is the text between "<" and the first ">", for example "uses" from
        // "<uses>R:...".
        EXPECT_EQ(rules[i]->IdS(), line.substr(1, gt - 1)) << i;
        // The syntax is everything after the first ":", so an "R" between ">" and ":" is not part
        // of it.
        EXPECT_EQ(rules[i]->SyntaxText(), line.substr(line.find(u':') + 1)) << i;
        // Exactly the three rules marked "R" scan in reverse: uses, imports and assign.
        EXPECT_EQ(rules[i]->ReverseScanning(), i == prUses || i == prImports || i == prAssign) << i;
    }
    // The pr constants are these table positions: id is 52 and as_class is the last, 71.
    EXPECT_EQ(rules.IndexOf(u"id"), prId);
    EXPECT_EQ(rules.IndexOf(u"as_class"), prAsClass);
    // Syntax() is the stored form with each rule name replaced by its table position, in the order
    // <statement> lists them: if 45, for 37, while 41, repeat 43, assign 35, try 59, call 25, case
    // 64, with 69.
    EXPECT_EQ(rules[prStatement]->Syntax(),
              u"{<45>|<37>|<41>|<43>|<35>|<59>|<25>|<64>|<69>}[ ;]");
}

TEST(PascalGrammarText, LexicalSettings) {
    TatSyntaxParser p;
    LoadPascalGrammar(p);
    ASSERT_EQ(p.Comments().Count(), 3);
    // The three comment styles come in a fixed order: braces, parenthesis-star, then line comments
    // that run to the next "\r". None needs a delimiter before it.
    const std::pair<UString, UString> styles[] = {{u"{", u"}"}, {u"(*", u"*)"}, {u"//", u"\r"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.Comments().GetItem(i)->OpenString(), styles[i].first);
        EXPECT_EQ(p.Comments().GetItem(i)->CloseString(), styles[i].second);
        EXPECT_TRUE(p.Comments().GetItem(i)->PriorDelims().empty());
    }
    EXPECT_EQ(p.StringDelimitter(), u'\'');
}

TEST(PascalReservedWords, ThirtyOneWordsWithoutCase) {
    const char *const reserved[] = {"begin", "end", "var", "try", "except", "finally", "do", "if", "then", "while",
                                    "for", "repeat", "until", "case", "with", "not", "and", "or", "xor", "div", "mod",
                                    "shl", "shr", "is", "as", "procedure", "function", "program", "to", "step",
                                    "forward"};
    // Each of these 31 words is reserved in lower case and in upper case alike.
    for (const char *w : reserved) {
        EXPECT_TRUE(IsPascalReservedWord(fromLatin1(w))) << w;
        UString upper = fromLatin1(w);
        for (char16_t &c : upper) c = asciiUpper(c);
        EXPECT_TRUE(IsPascalReservedWord(upper)) << w;
    }
    // Words that open clauses (else, of, downto, const, uses and others) are not reserved. "nota",
    // "ends" and "e" show the check is made on the whole word, not on a prefix or part of one.
    for (const char *w : {"else", "of", "downto", "const", "uses", "imports", "external", "name", "nota", "ends", "e"})
        EXPECT_FALSE(IsPascalReservedWord(fromLatin1(w))) << w;
}

// One parse case: either accepted, or failing with the farthest position reached.
struct Snippet {
    const char *name;
    const char *source;
    int errorPos; // 0: accepted; else the farthest position reached (1-based)
};

// The grammar is loose in ways these cases show. Statements need no semicolons ("x y"), a reserved
// word may follow a dot as a member name, and "if a then b; else c;" is accepted. A unary minus
// must touch its operand: "x := - 5" stops at 7, the blank after the minus. Ranges are not part of
// case labels, so "1..3" stops at 13, the second dot.
const Snippet kSnippets[] = {
    {"statements only", "ShowMessage('x')", 0},
    {"empty block with dot", "begin end.", 0},
    {"empty source", "", 0},
    {"if else without semicolons", "if a then b else c", 0},
    {"if else with semicolons", "if a then b; else c;", 0},
    {"statements without semicolons", "x y", 0},
    {"reserved word as member name", "x.begin", 0},
    {"reserved word as member in an expression", "y := x.end + 1", 0},
    {"negative literal", "x := -5", 0},
    {"negation", "x := -x", 0},
    {"blank after unary minus before number", "x := - 5", 7},
    {"blank after unary minus before name", "x := - x", 7},
    {"not with blank", "x := not x", 0},
    {"not with parenthesis", "x := not(x)", 0},
    {"word starting with not", "x := notable", 0},
    {"string parts", "x := 'it''s'#13#$0A'!'", 0},
    {"unterminated string", "x := 'abc", 12},
    {"case test list", "case x of 1, 2, 3: y; end", 0},
    {"case with else", "case x of 1: y else z end", 0},
    {"case range", "case x of 1..3: y; end", 13},
    {"reserved word as assignment target", "begin := 1", 7},
    // The farthest position is where <id> stopped reading, just after the refused word.
    {"reserved word as variable", "var begin: integer;", 10},
    {"program header uses and globals",
     "program P;\r\nuses A, B;\r\nimports C;\r\nconst K = 2 * 3;\r\nvar x, y: integer;\r\nbegin x := K end.", 0},
    // "const" is no reserved word, so after a var section it is read as one more variable
    // name; the section then stops at the '='.
    {"const section after var section", "var x;\r\nconst K = 1;", 17},
    {"forward and implementation", "procedure A; forward;\r\nprocedure A; begin end;\r\nbegin A end.", 0},
    {"function with parameters",
     "function F(a, b: integer; var c): integer;\r\nvar t;\r\nbegin\r\n  Result := a + b * c\r\nend;", 0},
    {"external routine", "procedure X(a); stdcall; external 'lib.dll' name 'Foo';", 0},
    {"for with step", "for i := 0 to 10 step -2.5e1 do x := i", 0},
    {"for downto", "for i := 10 downto 0 do begin end", 0},
    // The farthest reach is "st" read as the start of "shl"/"shr".
    {"downto takes no step", "for i := 10 downto 0 step 2 do x", 23},
    {"while", "while (a < b) and not c do a := a + 1", 0},
    {"repeat", "repeat a := a + 1; b until a >= 10", 0},
    {"try except", "try x except y end", 0},
    {"try finally", "try x; y finally z end", 0},
    {"with list", "with a, b.c do d", 0},
    {"vector and hex", "x := [1, $FF, 'a', 1.5e-3, []]", 0},
    {"chains with indexes and casts", "a[1, 2][3].b := c.d(e)[f] as TFoo", 0},
    {"call chain", "Obj.Method(1).Prop.Run()", 0},
    {"operators", "x := a ^ b * c / d div e mod f and g shl h shr i + j - k or l xor m", 0},
    {"comparisons", "x := (a = b) or (a <> b) or (a <= b) or (a >= b) or (a < b) or (a > b) or (a is TFoo)", 0},
    {"comments everywhere", "(* head *) begin // line\r\n  x {in} := 1 { tail }\r\nend.", 0},
    {"directive comment", "{$FORM TForm1, unit1.dfm}\r\nbegin end.", 0},
    {"keywords in any case", "BEGIN If A THEN b ELSE c END.", 0},
    {"if without statement", "if a then", 12},
    {"missing parenthesis", "x := (1 + 2", 14},
    {"missing end", "begin x := 1", 15},
    {"dangling operator", "x := 1 +", 11},
    {"routine without name", "procedure; begin end;", 10},
};

class PascalSnippet : public ::testing::TestWithParam<Snippet> {};

TEST_P(PascalSnippet, AcceptsOrPlacesTheError) {
    const Snippet &s = GetParam();
    TatSyntaxParser p;
    LoadPascalGrammar(p);
    p.SetStringsText(fromUtf8(s.source));
    TParsingResults r;
    p.CheckLanguage(r);
    // On success only the result is checked, with MaxInputPos printed if it fails. On failure the
    // farthest position must match exactly.
    if (s.errorPos == 0) {
        EXPECT_EQ(r.Result, srCorrect) << "stopped at " << r.MaxInputPos;
    } else {
        EXPECT_NE(r.Result, srCorrect);
        EXPECT_EQ(r.MaxInputPos, s.errorPos);
    }
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_'.
// For example, "reserved word as variable" becomes "reserved_word_as_variable".
INSTANTIATE_TEST_SUITE_P(Language, PascalSnippet, ::testing::ValuesIn(kSnippets), [](const auto &info) {
    std::string n = info.param.name;
    for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(PascalPrograms, BothTemplatesParse) {
    for (const UString &source : {Template_Receive(), Template_ReceiveContinuous()}) {
        // Each template is parsed by a fresh parser.
        TatSyntaxParser p;
        LoadPascalGrammar(p);
        p.SetStringsText(source);
        EXPECT_EQ(p.Input(), source); // every template line already ends with CR LF
        TParsingResults r;
        p.CheckLanguage(r);
        ASSERT_EQ(r.Result, srCorrect);
        // An empty library clause (the rule matches nothing), two routines, an empty main.
        TNoTerminalNode *root = p.Node();
        ASSERT_EQ(root->Nodes().Count(), 4);
        EXPECT_EQ(root->GetItem(0)->NoTerminalIndex(), prLibraries);
        // The library clause still appears as a node, with zero length.
        EXPECT_EQ(root->GetItem(0)->TokenLenght(), 0);
        EXPECT_EQ(root->GetItem(1)->NoTerminalIndex(), prSubroutine);
        EXPECT_EQ(root->GetItem(2)->NoTerminalIndex(), prSubroutine);
        EXPECT_EQ(root->GetItem(3)->NoTerminalIndex(), prMain);
        EXPECT_EQ(root->GetItem(3)->Nodes().Count(), 0);
        // Each routine is a <function> with its label and body.
        TNoTerminalNode *timer = root->GetItem(2);
        ASSERT_GE(timer->Nodes().Count(), 1);
        EXPECT_EQ(timer->GetItem(0)->NoTerminalIndex(), prFunction);
        // The token of the <function> node covers the keyword and the routine's label.
        EXPECT_EQ(timer->GetItem(0)->StrToken(), u"function Timer_Function");
    }
}

TEST(PascalPrograms, IdentifierTokensReachTheWalk) {
    TatSyntaxParser p;
    LoadPascalGrammar(p);
    p.SetStringsText(u"uses A, B;\r\nx.begin := y{c};");
    TParsingResults r;
    p.CheckLanguage(r);
    ASSERT_EQ(r.Result, srCorrect);
    std::vector<UString> ids;
    // The hook fires after each <id> node is visited by ScanSyntaxTree, so it is set after
    // CheckLanguage and sees only the finished tree.
    p.NoTerminals()[prId]->OnAfterNodeScan = [&](TNoTerminalNode *n) { ids.push_back(n->StrToken()); };
    // "y" comes without the "{c}" after it, and "begin" after a dot is read as an id.
    p.ScanSyntaxTree();
    // <uses> and <assign> walk their children last to first.
    EXPECT_EQ(ids, (std::vector<UString>{u"B", u"A", u"y", u"x", u"begin"}));
}

TEST(PascalPrograms, ReservedWordWithTrailingCommentIsStillReserved) {
    TatSyntaxParser p;
    LoadPascalGrammar(p);
    // The comment right after "end" does not turn it into another word, so "end" is still refused
    // as an assignment target.
    p.SetStringsText(u"end{x} := 1");
    TParsingResults r;
    p.CheckLanguage(r);
    EXPECT_NE(r.Result, srCorrect);
}

} // namespace

namespace {

// The matcher skips the calls whose outcome the first character already decides, unless a
// node event is hooked, and remembers failed attempts that took work, unless a node event
// or a refused-remarks handler is hooked. Neither may change anything but the speed.
std::string describe(const TNoTerminalNode *n) {
    // A fingerprint of the tree in the form "index[start,end](child child )", children in order,
    // so two parses compare as one string.
    std::string s = std::to_string(n->NoTerminalIndex()) + "[" + std::to_string(n->InputInitialPos()) + "," +
                    std::to_string(n->InputFinalPos()) + "]";
    if (n->Nodes().Count()) {
        s += "(";
        for (int i = 0; i < n->Nodes().Count(); ++i) s += describe(n->Nodes()[i]) + " ";
        s += ")";
    }
    return s;
}

// What one parse leaves: the results, the matcher's work count, the tree fingerprint, and the
// start of each comment extracted, in order.
struct ParseRun {
    TParsingResults r;
    int effort;
    std::string tree;
    std::vector<int> remarks;
};

// EveryCall hooks a node event, which turns off both the quick skip and the memo. QuickOnly hooks
// the refused-remarks handler, so the quick skip runs but the memo does not. Remembering runs
// both, and RememberingAcrossRemarks also makes remarks repeatable.
enum class Matching { EveryCall, QuickOnly, Remembering, RememberingAcrossRemarks };

ParseRun runParse(const UString &source, Matching mode) {
    TatSyntaxParser p;
    LoadPascalGrammar(p);
    ParseRun run;
    if (mode == Matching::EveryCall) p.OnNewNode = [](TNoTerminalNode *) {};
    if (mode == Matching::QuickOnly) p.OnRefuseRemarks = [](TInclude *, int) {};
    p.SetRemarksRepeatable(mode == Matching::RememberingAcrossRemarks);
    // Hooked in every mode so comment extraction can be compared between modes. The memo still
    // runs with it in place, since Remembering must save work.
    p.OnExtractRemark = [&run](TatSyntaxParser *, int s, int) { run.remarks.push_back(s); };
    p.SetStringsText(source);
    p.CheckLanguage(run.r);
    run.effort = p.Effort();
    run.tree = describe(p.Node());
    return run;
}

// Every parse result field and the tree must match. Effort is compared separately, since the modes
// may differ there.
void expectSameParse(const ParseRun &a, const ParseRun &b) {
    EXPECT_EQ(a.r.Result, b.r.Result);
    EXPECT_EQ(a.r.InputPos, b.r.InputPos);
    EXPECT_EQ(a.r.SyntaxPos, b.r.SyntaxPos);
    EXPECT_EQ(a.r.Suggestion, b.r.Suggestion);
    EXPECT_EQ(a.r.MaxInputPos, b.r.MaxInputPos);
    EXPECT_EQ(a.r.NoTerminalIndex, b.r.NoTerminalIndex);
    EXPECT_EQ(a.r.LastResult, b.r.LastResult);
    EXPECT_EQ(a.tree, b.tree);
}

// Lines of `try` that never close, each also readable as a call of an identifier starting
// with "try": every line is tried as a try block over all the lines after it.
UString unclosedTries(int lines, const char *between) {
    std::string s = "begin\r\n";
    for (int i = 0; i < lines; ++i) s += std::string("  tryShow") + between + "A" + std::to_string(i) + "\r\n";
    return fromUtf8(s + "end.\r\n");
}

TEST(PascalPrograms, QuickPathAndRememberedFailuresChangeNothingObservable) {
    std::vector<UString> sources;
    for (const Snippet &s : kSnippets) sources.push_back(fromUtf8(s.source));
    // Whole templates, and cut or damaged copies of them so that errors land everywhere.
    const UString t1 = Template_Receive();
    const UString t2 = Template_ReceiveContinuous();
    sources.push_back(t1);
    sources.push_back(t2);
    // Prefixes of the second template taken every 13 characters (1, 14, 27, ...), so the cut falls
    // inside every kind of token.
    for (size_t cut = 1; cut < t2.size(); cut += 13) sources.push_back(t2.substr(0, cut));
    const char16_t junk[] = {u'@', u'(', u'1', u' ', u'.', u'x', u';', u'{'};
    // Copies of the first template, each with one character replaced, at every 17th position from
    // 3 and cycling through the junk characters.
    for (size_t at = 3, k = 0; at < t1.size(); at += 17, ++k) {
        UString damaged = t1;
        damaged[at] = junk[k % std::size(junk)];
        sources.push_back(damaged);
    }
    // Token soup from a fixed seed: mostly wrong programs, failing in every rule.
    const char *const tokens[] = {"begin", "end", "if", "then", "else", "x", "y1", ":=", "(", ")", "[", "]", ",",
                                  ";", ".", "'s'", "#13", "$1F", "-2.5e3", "+", "*", "not", "and", "case", "of",
                                  ":", "for", "to", "do", "var", "const", "=", "procedure", "function", "{c}",
                                  "(*c*)", "//c\r\n", " ", "\r\n", "try", "except", "with", "as", "repeat",
                                  "until", "uses", "tryIt", "tryIt;", "finally"};
    // A fixed linear congruential sequence produces the same 400 texts on every run. Text n has 1
    // + n % 40 tokens, and a blank follows a token about two times in three.
    unsigned seed = 12345;
    for (int n = 0; n < 400; ++n) {
        std::string text;
        const int count = 1 + n % 40;
        for (int k = 0; k < count; ++k) {
            seed = seed * 1103515245u + 12345u;
            text += tokens[(seed >> 16) % std::size(tokens)];
            if ((seed >> 8) % 3) text += ' ';
        }
        sources.push_back(fromUtf8(text));
    }
    // Where remembering pays: attempts that fail late, again and again, with and without
    // comments inside them, and the same lines closed properly.
    sources.push_back(unclosedTries(8, ""));
    sources.push_back(unclosedTries(8, "{c}"));
    sources.push_back(unclosedTries(8, " (A, 'x');\r\n  //c\r\n  B"));
    sources.push_back(fromUtf8("begin\r\n  tryIt;\r\n  tryIt;\r\n  try tryIt; x := tryIt(1) except tryIt end;\r\n"
                               "  tryIt; tryOut(tryIt, [1, 2]);\r\nend.\r\n"));
    int remembered = 0;
    for (const UString &src : sources) {
        SCOPED_TRACE(toUtf8(src.substr(0, 60)));
        // Four parses of the same text, one per mode, each with a fresh parser.
        const ParseRun full = runParse(src, Matching::EveryCall);
        const ParseRun quick = runParse(src, Matching::QuickOnly);
        const ParseRun memo = runParse(src, Matching::Remembering);
        const ParseRun across = runParse(src, Matching::RememberingAcrossRemarks);
        expectSameParse(full, quick);
        // The quick skip must leave even the effort count unchanged, and the same comments
        // extracted in the same order.
        EXPECT_EQ(quick.effort, full.effort);
        EXPECT_EQ(quick.remarks, full.remarks);
        expectSameParse(full, memo);
        EXPECT_EQ(memo.remarks, full.remarks); // no attempt over a comment is skipped
        // Remembering may only lower the effort, and remembering across remarks may lower it
        // further or leave it equal.
        EXPECT_LE(memo.effort, full.effort);
        expectSameParse(full, across);
        EXPECT_LE(across.effort, memo.effort);
        // Counts the sources where remembering saved any work at all.
        if (across.effort < full.effort) ++remembered;
    }
    EXPECT_GE(remembered, 4); // the cases above did reach the memo
}

TEST(PascalPrograms, UnclosedTryBlocksDoNotDoubleTheWorkPerLine) {
    // Each further line doubled the work before failed attempts were remembered (about
    // 2 KB of such lines took 1.5 s). Now each line is tried as a try block over the lines
    // after it once: twice the lines, four times the match calls at most.
    for (const char *between : {"", "{c}"}) {
        SCOPED_TRACE(between);
        // Set up like RememberingAcrossRemarks: remarks hooked and repeatable, no node event.
        auto effort = [between](int lines) {
            TatSyntaxParser p;
            LoadPascalGrammar(p);
            p.OnExtractRemark = [](TatSyntaxParser *, int, int) {};
            p.SetRemarksRepeatable(true);
            p.SetStringsText(unclosedTries(lines, between));
            TParsingResults r;
            p.CheckLanguage(r);
            // Every line also reads as a call, so the whole text parses.
            EXPECT_EQ(r.Result, srCorrect); // as calls of tryShowA0...
            return double(p.Effort());
        };
        // Doubling from 8 to 16 lines may cost up to four times the work, plus slack. Work that
        // doubled per line would grow 2^8 = 256 times.
        EXPECT_LT(effort(16), 4.5 * effort(8));
    }
}

} // namespace
