// Source edits of TatPascalRefactor and the declaration texts it builds.
#include "compiler_fixture.h"

#include "engine/pascal/pascal_refactor.h"

namespace tarn::test {
namespace {

// Joins the script's source lines with a "\n" after each one, the last included, so every expected
// text below ends in "\n", and the "\r\n" breaks given to setSource come back as plain "\n". The
// const_cast only lets SourceCode() be called through the const reference.
std::string sourceOf(const TatScript &s)
{
    std::string r;
    for (const auto &l : const_cast<TatScript &>(s).SourceCode()) r += u8(l) + "\n";
    return r;
}

// A script link and compiler host that knows nothing: it has no classes, methods, properties or
// instances, each Find call returns false, and a unit library load does nothing. The uses-clause
// tests below therefore run against a host that resolves no names.
struct Loader : TatScripterLink, TatCompilerHost {
    int ClassCount() const override { return 0; }
    TatClass *ClassByIndex(int) const override { return nullptr; }
    UString ClassName(const TatClass *) const override { return {}; }
    int MethodCount(const TatClass *) const override { return 0; }
    UString MethodName(const TatClass *, int) const override { return {}; }
    TMachineProc MethodProc(const TatClass *, int) const override { return {}; }
    int PropertyCount(const TatClass *) const override { return 0; }
    UString PropertyName(const TatClass *, int) const override { return {}; }
    TMachineProc PropertyGetter(const TatClass *, int) const override { return {}; }
    TMachineProc PropertySetter(const TatClass *, int) const override { return {}; }
    bool ObjectInheritsFrom(void *, const TatClass *) const override { return false; }
    bool DefaultPropertyOf(void *, TatDefaultProperty &) const override { return false; }
    void *DefaultInstance(int) const override { return nullptr; }
    void *ScriptInstance(TatScript &, int) const override { return nullptr; }
    int InternalObjectClassIndex(TatScript &) const override { return -1; }
    TatClass *VariantClass() const override { return nullptr; }
    bool FindProperty(TatClass *, const UString &, bool, TatHostProperty &) const override { return false; }
    bool FindMethod(TatClass *, const UString &, bool, TatHostMethod &) const override { return false; }
    bool FindDefaultProperty(TatClass *, TatHostProperty &) const override { return false; }
    int ScriptInstanceCount(TatScript &) const override { return 0; }
    TatClass *ScriptInstanceClass(TatScript &, int) const override { return nullptr; }
    int DefaultInstanceCount() const override { return 0; }
    TatClass *DefaultInstanceClass(int) const override { return nullptr; }
    void LoadUnitLibrary(TatScript &, const UString &, bool, bool) override {}
};

TEST(PascalRefactor, AddUsedUnitExtendsTheUsesClause)
{
    Loader loader;
    PascalFixture f(&loader);
    TatPascalRefactor r(f.script);
    f.setSource("uses Classes, SysUtils;\r\nbegin end.");
    // The argument is a comma list. "sysutils" matches the SysUtils already there without regard
    // to case, and the second Forms is dropped as a repeat. "Forms,Dialogs" still splits without a
    // blank, so only Forms and Dialogs are appended, each after ", ".
    r.AddUsedUnit(u"sysutils, Forms, Forms,Dialogs");
    EXPECT_EQ(sourceOf(f.script), "uses Classes, SysUtils, Forms, Dialogs;\nbegin end.\n");
    // Nothing new: nothing changes.
    r.AddUsedUnit(u"Forms");
    EXPECT_EQ(sourceOf(f.script), "uses Classes, SysUtils, Forms, Dialogs;\nbegin end.\n");
}

TEST(PascalRefactor, AddUsedUnitWrapsLongLines)
{
    Loader loader;
    PascalFixture f(&loader);
    TatPascalRefactor r(f.script);
    f.setSource("uses Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;\r\nbegin end.");
    // "uses " and the name take 50 characters: ", Bbbbbb" ends at 58, ", Cc" would end at 62.
    r.AddUsedUnit(u"Bbbbbb, Cc");
    // The name that would pass the width goes to a new line indented by two blanks. The comma
    // stays at the end of the line it follows.
    EXPECT_EQ(sourceOf(f.script), "uses Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa, Bbbbbb,\n  Cc;\nbegin end.\n");
}

TEST(PascalRefactor, AddUsedUnitWritesAClauseAfterTheDirective)
{
    Loader loader;
    PascalFixture f(&loader);
    TatPascalRefactor r(f.script);
    f.setSource("{$FORM TForm1, form1.ui}\r\nbegin end.");
    r.AddUsedUnit(u"Forms");
    // There is no uses clause, but there is a {$FORM} directive. A blank line and a new "uses"
    // clause, with one indented unit per line, go right after the directive.
    EXPECT_EQ(sourceOf(f.script), "{$FORM TForm1, form1.ui}\n\nuses\n  Forms;\nbegin end.\n");
    // Without a uses clause or a directive there is no place for one.
    f.setSource("begin end.");
    r.AddUsedUnit(u"Forms");
    EXPECT_EQ(sourceOf(f.script), "begin end.\n");
}

TEST(PascalRefactor, DeclareRoutineBeforeTheMainBlock)
{
    PascalFixture f;
    TatPascalRefactor r(f.script);
    f.setSource("procedure A;\r\nbegin\r\nend;\r\nbegin\r\nend.");
    TatRoutineInfo info(&f.script.ScriptInfo());
    info.SetName(u"Button1Click");
    // Sender is passed by value with type TObject. a and b are var parameters whose types differ
    // only in case, so they share one group, "var a, b: Integer", written with the first spelling.
    // c has no type and stays bare.
    info.DeclareVariable(u"Sender", -1, 0, moNone)->SetTypeDecl(u"TObject");
    info.DeclareVariable(u"a", -1, 1, moVar)->SetTypeDecl(u"Integer");
    info.DeclareVariable(u"b", -1, 2, moVar)->SetTypeDecl(u"integer");
    info.DeclareVariable(u"c", -1, 3, moNone);
    // 6 is a line inside the new routine's begin ... end. The routine lands after A's "end;" with
    // a blank line on each side, and its body is one empty line.
    EXPECT_EQ(r.DeclareRoutine(info), 6);
    EXPECT_EQ(sourceOf(f.script),
              "procedure A;\nbegin\nend;\n\n"
              "procedure Button1Click(Sender: TObject; var a, b: Integer; c);\nbegin\n\nend;\n\n"
              "begin\nend.\n");
    // Declared already: its line, and no edit.
    EXPECT_EQ(r.DeclareRoutine(u"button1click"), 6);
    // An empty compile result means the edited source still compiles.
    EXPECT_EQ(f.compile(u8(f.script.SourceText())), "");
}

TEST(PascalRefactor, UpdateFormHeader)
{
    PascalFixture f;
    // The refactor object owned by the script is used here, not a separate one.
    TatPascalRefactor &r = f.script.Refactor();
    f.setSource("{$form TOld, old.ui} // form\r\nbegin end.");
    r.UpdateFormHeader(u"TNew", u"new.ui");
    // The lower-case directive is rewritten as "{$FORM ...}" with the new class and file, and the
    // line comment after it is kept.
    EXPECT_EQ(sourceOf(f.script), "{$FORM TNew, new.ui} // form\nbegin end.\n");
    f.setSource("begin end.");
    r.UpdateFormHeader(u"TNew", u"new.ui");
    // Without a directive, a new one becomes the first line.
    EXPECT_EQ(sourceOf(f.script), "{$FORM TNew, new.ui}\nbegin end.\n");
}

TEST(PascalRefactor, DeclarationTexts)
{
    // With no parameters there are no parentheses, and false here gives a procedure. In the
    // function below, an unnamed, untyped by-reference parameter is written "var Param1". A
    // default value follows " = ", groups are split by "; ", and no result type is appended.
    EXPECT_EQ(u8(TatPascalRefactor::BuildMethodHeader({u"Run", false, {}})), "procedure Run");
    EXPECT_EQ(u8(TatPascalRefactor::BuildMethodHeader(
                  {u"Find", true, {{u"Text", u"string", u"", false}, {u"", u"", u"", true}, {u"Max", u"Integer", u"10", false}}})),
              "function Find(Text: string; var Param1; Max: Integer = 10)");
    EXPECT_EQ(u8(TatPascalRefactor::BuildPropertyDeclaration({u"Caption", 0})), "property Caption");
    // One index gives "[Index]". More give Index0, Index1, and so on, joined by ";" with no
    // blanks, as the three-index case shows.
    EXPECT_EQ(u8(TatPascalRefactor::BuildPropertyDeclaration({u"Items", 1})), "property Items[Index]");
    EXPECT_EQ(u8(TatPascalRefactor::BuildPropertyDeclaration({u"Cells", 3})), "property Cells[Index0;Index1;Index2]");
}

} // namespace
} // namespace tarn::test
