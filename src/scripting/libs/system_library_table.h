#pragma once
// What the system library "General" registers, in registration order: each routine's name,
// parameter hint, argument count, by-reference arguments and declared result kind; then the
// exception-information properties and the root-class methods. Registration walks these
// lists and binds each name to its function in the sys_* files (namespace tarn::syslib,
// named like the routine; EOF is syslib::Eof). Functions take the arguments as the machine
// holds them (GetInputArg) and convert them themselves; a by-reference argument is a
// Variant& holding the value, which the registration writes back with SetInputArg.
#include "engine/host/class_members.h"

#include <cstdint>
#include <span>

namespace tarn::syslib {

inline constexpr const char16_t *kSystemLibraryName = u"General";

struct SystemRoutineDef {
    const char16_t *Name;
    const char16_t *Hint;       // u"" when the routine takes no arguments
    int ArgCount;               // none of them optional
    std::uint32_t ByRefMask;    // bit i: argument i is passed by reference
    TatTypeKind ResultKind;     // tkNone: a procedure
    const char16_t *ResultClass; // class of a tkClass result, or nullptr
};

struct SystemPropertyDef {
    const char16_t *Name;
    TatTypeKind Kind; // read-only
};

struct RootMethodDef {
    const char16_t *Name;
    bool IsClassMethod;
    TatTypeKind ResultKind;
};

std::span<const SystemRoutineDef> SystemRoutines();
std::span<const SystemPropertyDef> SystemProperties();
std::span<const RootMethodDef> RootClassMethods(); // on TObject

// Lookup by name without regard to ASCII case; nullptr when absent.
const SystemRoutineDef *FindSystemRoutine(const char16_t *name);

} // namespace tarn::syslib
