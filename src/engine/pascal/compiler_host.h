#pragma once
// What the Pascal compiler needs from the scripter and its class registry beyond the
// runtime's TatScripterLink: member descriptions for resolving names in chains, default
// instances, options, the unknown-element hook and the directive hooks. (Libraries and
// external routines go through TatScript::LoadLibrary and TatScripterLink.) The scripter
// implements it next to TatScripterLink; the compiler finds it by a cast of the script's
// scripter (or through TatPascalScript::SetCompilerHost). Without a host only script
// names (variables, routines, constants, built-ins) resolve.
#include "codec/ustring.h"
#include "engine/runtime/script_info.h"

#include <cstdint>

namespace tarn {

class TatClass;
class TatScript;

// A registered property as the compiler sees it.
struct TatHostProperty {
    UString Name;
    int Index = -1;            // position among its class's properties
    int ClassIndex = -1;       // registry position of the class that declares it
    UString ClassName;         // that class's name
    bool CanRead = false;      // has a getter
    bool CanWrite = false;     // has a setter
    int IndexCount = 0;        // index parameters of an indexed property
    TatClass *PropertyClass = nullptr; // class of the value, when it is an object
};

// A registered method as the compiler sees it.
struct TatHostMethod {
    UString Name;
    int Index = -1;            // position among its class's methods
    int ClassIndex = -1;       // registry position of the class that declares it
    UString ClassName;
    int ArgCount = 0;
    int DefArgCount = 0;       // trailing arguments with defaults
    bool HasResult = false;
    // The result can carry an object: a class or a variant result.
    bool ResultIsObject = false;
    // Class of the result; for a variant result the stand-alone variant class.
    TatClass *ResultClass = nullptr;
    std::uint32_t ByRefArgMask = 0; // bit i: argument i is a var parameter
    bool Implemented = true;   // has a host handler

    bool IsByRefArg(int n) const { return (ByRefArgMask >> (unsigned(n) & 31u)) & 1u; }
};

enum TDataOperation { doRead, doWrite, doExec };

// One chain element while it is being resolved; handed to the unknown-element hook.
struct TElementContext {
    UString ElementName;
    TDataOperation Operation = doRead;
    int ArgCount = 0;
    int IdxCount = 0;
    bool HasArgList = false;
    bool HasUpnode = false;
    bool HasSubNode = false;
    TatClass *CurrentClass = nullptr;
    bool IsNewClause = false;
    bool RepeatChecking = false; // set by the hook to run the checks again
};

class TatCompilerHost {
public:
    virtual ~TatCompilerHost() = default;

    // --- options ----------------------------------------------------------------------
    virtual bool ShortBooleanEval() const { return false; }
    virtual bool DeferObjectResolution() const { return false; }

    // --- registry ---------------------------------------------------------------------
    // The class standing for "any object, bound late"; none when the registry has none.
    virtual TatClass *VariantClass() const = 0;
    // Members by name (without case), searching the class and its ancestors. classLevel:
    // only class properties / class methods (after a class reference).
    virtual bool FindProperty(TatClass *cls, const UString &name, bool classLevel, TatHostProperty &out) const = 0;
    virtual bool FindMethod(TatClass *cls, const UString &name, bool classLevel, TatHostMethod &out) const = 0;
    virtual bool FindDefaultProperty(TatClass *cls, TatHostProperty &out) const = 0;

    // --- default instances --------------------------------------------------------------
    // The script's own default instances, then the scripter's, in their order.
    virtual int ScriptInstanceCount(TatScript &script) const = 0;
    virtual TatClass *ScriptInstanceClass(TatScript &script, int index) const = 0;
    virtual int DefaultInstanceCount() const = 0;
    virtual TatClass *DefaultInstanceClass(int index) const = 0;

    // --- hooks ------------------------------------------------------------------------
    // The scripter's unknown-element event; returns after the handler ran.
    virtual void UnknownElement(TatScript &, TElementContext &) {}
    // After {$CLASS name}: prepare the script class.
    virtual void PrepareScriptClass(TatScript &, const UString &) {}
    // After {$FORM name, file}: returns the form resource (the design resource when one is
    // set, else the file's) and prepares the form class.
    virtual UString PrepareFormScript(TatScript &, const UString &, const UString &) { return {}; }
};

} // namespace tarn
