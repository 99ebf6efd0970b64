/*
 * TatPascalRefactor edits a TatPascalScript's source as one text or as a line list and writes it
 * back, which replaces the script's source. AddUsedUnit and DeclareRoutine first compile silently
 * when needed, so the used-unit list and routine info describe the current text, then use the
 * source positions recorded there to choose where to insert. UpdateFormHeader works on the text
 * alone. The static Build functions only format declaration texts from registry signatures and
 * touch no script.
 */
#include "engine/pascal/pascal_refactor.h"

#include "engine/pascal/pascal_script.h"
#include "engine/pascal/pascal_tree.h"
#include "engine/runtime/errors.h"

namespace tarn {

using namespace pascal_tree;

namespace {

constexpr size_t kWrapColumn = 60;

// Offset of the start of the line holding offset p.
size_t LineStart(const UString &text, size_t p)
{
    while (p > 0 && text[p - 1] != u'\n')
        --p;
    return p;
}

// Offset of the start of the line after the one holding p (the text's end for the last).
size_t NextLineStart(const UString &text, size_t p)
{
    const size_t lf = text.find(u'\n', p);
    return lf == UString::npos ? text.size() : lf + 1;
}

// ", a, b" continuing a line that already holds `column` characters; a name that would take
// the line past the wrap column starts a new line indented by two spaces.
UString JoinNames(const std::vector<UString> &names, size_t column, bool leadingComma)
{
    UString out;
    for (size_t i = 0; i < names.size(); ++i) {
        const bool comma = leadingComma || i > 0;
        const size_t width = (comma ? 2 : 0) + names[i].size();
        // Example: Forms and Dialogs at column 55 with a leading comma: Forms needs 2 + 5 = 7 and
        // 62 > 60, so it starts a new line and the column becomes 7; Dialogs then needs 9, 16
        // fits, giving ", CR LF two spaces Forms, Dialogs". A first name without a leading comma
        // is never wrapped.
        if (comma && column + width > kWrapColumn) {
            out += u",\r\n  ";
            column = 2;
        } else if (comma) {
            out += u", ";
            column += 2;
        }
        out += names[i];
        column += names[i].size();
    }
    return out;
}

} // namespace

void TatPascalRefactor::EnsureCompiled()
{
    // Compiles only when the current source has not been compiled yet; the callers read the
    // compiled unit list and routine info.
    if (!FScript.SilentCompiled())
        FScript.SilentCompile();
}

void TatPascalRefactor::SetText(const UString &text)
{
    FScript.SetSourceCode(SplitTextLines(text));
}

int TatPascalRefactor::LineOfInstructionOf(const TatRoutineInfo &routine) const
{
    if (!routine.DeclarationInstruction())
        return -1;
    int row = 0, col = 0;
    FScript.InstructionRowCol(*routine.DeclarationInstruction(), row, col);
    // InstructionRowCol gives a 1-based row; the subtraction makes it a 0-based index into the
    // source lines.
    return row - 1;
}

void TatPascalRefactor::AddUsedUnit(const UString &unitNames)
{
    EnsureCompiled();
    const TatUsedUnits &used = FScript.UsedUnitList();
    std::vector<UString> names;
    size_t from = 0;
    // The <= lets the empty piece after a trailing comma be visited and skipped, e.g. "Forms,
    // ,Dialogs," yields Forms and Dialogs only.
    while (from <= unitNames.size()) {
        size_t comma = unitNames.find(u',', from);
        if (comma == UString::npos)
            comma = unitNames.size();
        const UString name = Trim(UStringView(unitNames).substr(from, comma - from));
        from = comma + 1;
        if (name.empty())
            continue;
        // A name is dropped if the script already uses it or it came earlier in this list, both
        // compared without case.
        bool known = false;
        for (const auto &u : used)
            known = known || SameText(u.UnitName, name);
        for (const auto &n : names)
            known = known || SameText(n, name);
        if (!known)
            names.push_back(name);
    }
    if (names.empty())
        return;

    UString text = FScript.SourceText();
    if (used.Count() > 0) {
        const TatUsedUnitItem &last = used[used.Count() - 1];
        // DeclSourcePos is the 1-based position of the last unit's name, so minus 1 plus the
        // name's length is the offset just after that name, before any ';'; it is clamped to the
        // text length.
        const size_t at = std::min(text.size(), size_t(last.DeclSourcePos - 1) + last.UnitName.size());
        text.insert(at, JoinNames(names, at - LineStart(text, at), true));
    } else {
        // With no uses clause the new clause goes on the line after the later of the {$FORM and
        // {$CLASS directives, found without case; with neither, nothing is written.
        const UString upper = UpperCaseAscii(text);
        const size_t form = upper.find(u"{$FORM");
        const size_t cls = upper.find(u"{$CLASS");
        size_t directive = UString::npos;
        if (form != UString::npos && cls != UString::npos)
            directive = std::max(form, cls);
        else
            directive = form != UString::npos ? form : cls;
        if (directive == UString::npos)
            return;
        const size_t at = NextLineStart(text, directive);
        text.insert(at, u"\r\nuses\r\n  " + JoinNames(names, 2, false) + u";\r\n");
    }
    SetText(text);
}

int TatPascalRefactor::DeclareRoutine(const UString &name)
{
    TatRoutineInfo info(&FScript.ScriptInfo());
    info.SetName(name);
    return DeclareRoutine(info);
}

int TatPascalRefactor::DeclareRoutine(const TatRoutineInfo &info)
{
    EnsureCompiled();
    // An existing routine's body line is its header line + 2, as for a new one; -1 when its
    // declaration instruction is unknown.
    if (const TatRoutineInfo *existing = FScript.ScriptInfo().RoutineByName(info.Name())) {
        const int line = LineOfInstructionOf(*existing);
        return line < 0 ? -1 : line + 2;
    }
    // Consecutive parameters of one type and modifier share a group.
    UString params;
    UString groupType;
    TatArgumentModifier groupModifier = moNone;
    bool open = false;
    // Example: a and b of type Integer and var c of type String, ArgIndex 0 to 2, give (a, b:
    // Integer; var c: String); variables with negative ArgIndex are skipped and an untyped group
    // gets no ": type".
    for (const auto &v : info.Variables()) {
        if (v->ArgIndex() < 0)
            continue;
        if (open && SameText(v->TypeDecl(), groupType) && v->Modifier() == groupModifier) {
            params += u", " + v->VarName();
            continue;
        }
        if (open) {
            if (!groupType.empty())
                params += u": " + groupType;
            params += u"; ";
        }
        params += (v->Modifier() == moVar ? u"var " : u"") + v->VarName();
        groupType = v->TypeDecl();
        groupModifier = v->Modifier();
        open = true;
    }
    if (open && !groupType.empty())
        params += u": " + groupType;
    if (!params.empty())
        params = u"(" + params + u")";
    const UString header = info.IsFunction()
                               ? u"function " + info.Name() + params +
                                     (info.ResultTypeDecl().empty() ? UString() : u": " + info.ResultTypeDecl()) + u";"
                               : u"procedure " + info.Name() + params + u";";

    std::vector<UString> lines = FScript.SourceCode();
    const TatRoutineInfo *main = FScript.ScriptInfo().MainRoutine();
    // The new routine goes before the line of the main routine's declaration instruction, or at
    // the end when there is no main routine or that line is out of range.
    int at = main ? LineOfInstructionOf(*main) : -1;
    if (at < 0 || at > int(lines.size()))
        at = int(lines.size());
    std::vector<UString> insert;
    if (at > 0 && !Trim(lines[size_t(at - 1)]).empty())
        insert.push_back(UString());
    const int headerLine = at + int(insert.size());
    insert.insert(insert.end(), {header, u"begin", UString(), u"end;", UString()});
    lines.insert(lines.begin() + at, insert.begin(), insert.end());
    FScript.SetSourceCode(lines);
    return headerLine + 2;
}

void TatPascalRefactor::UpdateFormHeader(const UString &formClass, const UString &fileName)
{
    UString text = FScript.SourceText();
    const UString directive = FormatMessage(u"{$FORM %s, %s}", {formClass, fileName});
    const size_t at = UpperCaseAscii(text).find(u"{$FORM");
    if (at == UString::npos) {
        text.insert(0, directive + u"\r\n");
    } else {
        // The directive is replaced through the first } after it, or to the text's end when there
        // is none.
        const size_t close = text.find(u'}', at);
        text.replace(at, close == UString::npos ? text.size() - at : close - at + 1, directive);
    }
    SetText(text);
}

UString TatPascalRefactor::BuildMethodHeader(const TatMethodSignature &method)
{
    UString params;
    for (size_t i = 0; i < method.Params.size(); ++i) {
        const TatParamSignature &p = method.Params[i];
        if (i)
            params += u"; ";
        if (p.ByRef)
            params += u"var ";
        // An unnamed parameter is named by its position, e.g. the third becomes Param2.
        params += p.Name.empty() ? u"Param" + IntToUStr(static_cast<long long>(i)) : p.Name;
        if (!p.TypeName.empty())
            params += u": " + p.TypeName;
        if (!p.DefaultText.empty())
            params += u" = " + p.DefaultText;
    }
    if (!params.empty())
        params = u"(" + params + u")";
    // Example: Show with a result, A of type Integer and an unnamed by-reference parameter
    // defaulting to 1 gives function Show(A: Integer; var Param1 = 1), with no result type and no
    // ';'.
    return (method.HasResult ? u"function " : u"procedure ") + method.Name + params;
}

UString TatPascalRefactor::BuildPropertyArgs(const TatPropertySignature &property)
{
    // IndexCount 1 gives Index, 3 gives Index0;Index1;Index2, and 0 or less gives an empty text,
    // which BuildPropertyDeclaration writes without brackets.
    if (property.IndexCount == 1)
        return u"Index";
    UString args;
    for (int i = 0; i < property.IndexCount; ++i)
        args += (i ? u";Index" : u"Index") + IntToUStr(i);
    return args;
}

UString TatPascalRefactor::BuildPropertyDeclaration(const TatPropertySignature &property)
{
    const UString args = BuildPropertyArgs(property);
    return u"property " + property.Name + (args.empty() ? UString() : u"[" + args + u"]");
}

} // namespace tarn
