#pragma once
// TatPascalRefactor: source edits that a host editing a Pascal script asks for (add a used
// unit, declare an event handler routine, write the form directive) and the declaration
// texts of registry members. Each edit replaces the script's source lines and clears its
// compiled state, as any change of the source does.
#include "codec/ustring.h"

#include <vector>

namespace tarn {

class TatPascalScript;
class TatRoutineInfo;

// A registry method's signature, as far as a declaration text needs it.
struct TatParamSignature {
    UString Name;        // empty: unnamed
    UString TypeName;    // empty: unknown
    UString DefaultText; // empty: no default
    bool ByRef = false;
};
struct TatMethodSignature {
    UString Name;
    bool HasResult = false;
    std::vector<TatParamSignature> Params;
};
struct TatPropertySignature {
    UString Name;
    int IndexCount = 0;
};

class TatPascalRefactor {
public:
    explicit TatPascalRefactor(TatPascalScript &script) : FScript(script) {}

    // Adds the names of the comma list that the script does not use yet to its uses clause
    // (or writes a uses clause after the line of the form or class directive).
    void AddUsedUnit(const UString &unitNames);
    // Declares an empty routine before the main block unless one of that name exists;
    // returns the 0-based index of the line inside its body (-1 when unknown).
    int DeclareRoutine(const TatRoutineInfo &info);
    int DeclareRoutine(const UString &name);
    // Writes "{$FORM class, file}" over the existing directive or at the start.
    void UpdateFormHeader(const UString &formClass, const UString &fileName);

    static UString BuildMethodHeader(const TatMethodSignature &method);
    static UString BuildPropertyDeclaration(const TatPropertySignature &property);
    // The index parameters of a property: "Index", or "Index0;Index1;..." for several.
    static UString BuildPropertyArgs(const TatPropertySignature &property);

private:
    void EnsureCompiled();
    void SetText(const UString &text);
    int LineOfInstructionOf(const TatRoutineInfo &routine) const;

    TatPascalScript &FScript;
};

} // namespace tarn
