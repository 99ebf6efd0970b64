#pragma once
// The registry half of the scripter: the class registry, the default instances, the hidden
// internal instance that receives scripter-level members, and the libraries loaded into the
// scripter. The scripter component (TatCustomScripter) derives from this class and adds the
// scripts, compiling, running and reporting. It implements what needs its scripts: the
// link's ScriptInstance and InternalObjectClassIndex, and ScriptCount/ScriptAt/AddScript,
// through which library loading finds units among the scripts and loads unit files.
#include "codec/ustring.h"
#include "engine/host/classes.h"
#include "engine/host/component.h"
#include "engine/host/event_property.h"
#include "engine/host/libraries.h"
#include "engine/runtime/scripter_link.h"

#include <functional>
#include <memory>
#include <vector>

namespace tarn {

class TatScripterRegistry : public TatScripterLink {
public:
    // Host hook for library names nothing else resolves: set handled (and the library, if any).
    using TLoadLibraryEvent = std::function<void(TatScripterRegistry &sender, const UString &libraryName,
                                                 bool aDefault, TatScripterLibrary *&library, bool &handled)>;

    TatScripterRegistry();
    ~TatScripterRegistry() override;
    TatScripterRegistry(const TatScripterRegistry &) = delete;
    TatScripterRegistry &operator=(const TatScripterRegistry &) = delete;

    // Loads the automatic libraries of the process-wide list and adds the constants True and
    // False. The scripter calls it once its own construction has reached that point.
    void InitializeRegistry();

    TatClasses &Classes() { return *FClasses; }
    const TatClasses &Classes() const { return *FClasses; }
    // Copies the classes of another registry into this one: each class by name (appended
    // when absent, with its host class and ancestors) and its members by name (a member of
    // that name replaced, others appended; existing members keep their places). Members
    // bound to the other scripter are bound to this one, members bound to one of its host
    // libraries to this scripter's library of that class (skipped when not loaded here).
    // What belongs to the other scripter's scripts (script objects, script-based libraries,
    // external routines) is not copied.
    void SetClasses(const TatClasses &source);
    TatObjects &DefaultInstances() { return *FDefaultInstances; }
    const TatObjects &DefaultInstances() const { return *FDefaultInstances; }
    TatObject *InternalInstance() const { return FInternalInstance; }
    TatClass *InternalClass() const { return FInternalInstance ? FInternalInstance->atClass() : nullptr; }
    // The stand-alone class of variant-typed members: the compiler leaves its members to
    // run-time lookup. One per process, with no members.
    static TatClass *VariantClass();

    // ---- options ------------------------------------------------------------------------
    bool AllowDLLCalls = false;
    bool DeferObjectResolution = false;
    bool AutoLoadClassUsingRTTI = false;
    // Kinds of published properties imported when a host class is registered (bit per kind).
    std::uint32_t TypeInfoFilter = kDefaultTypeInfoFilter;
    TScripterLibraryOptions LibOptions;
    TLoadLibraryEvent OnLoadLibrary;
    // Reading and assigning event properties (tkMethod) from scripts; the scripter installs
    // them while event support is on. Unassigned, events read as Null and ignore writes.
    TTranslateMethodGetterProc OnTranslateMethodGetter;
    TTranslateMethodSetterProc OnTranslateMethodSetter;
    const UString &LibraryNameUnderRegistration() const { return FLibraryNameUnderRegistration; }

    // ---- scripter-level registration (members go to the internal class) ------------------
    TatClass *DefineClass(TClass cls, const UString &className = {});
    TatClass *ClassByName(UStringView name) const { return FClasses->ClassByName(name); }
    TatClass *SystemLibrary() const { return ClassByName(u"TatSystemLibrary"); }
    // Registers the class through the import of its type information with the default options
    // (the installed type importer supplies the members, rtti_import.h).
    virtual TatClass *DefineClassByRTTI(TClass cls, const UString &className = {});
    // Import through type information with explicit options (rtti_import.cpp).
    TatClass *DefineClassByRTTI(TClass cls, const UString &className, TMemberVisibilities visibilityFilter,
                                bool recursive = false, TRedefineOption redefine = roNone);
    TatClass *DefineClassByRTTI(TClass cls, TRedefineOption redefine, bool recursive, const UString &className = {},
                                TMemberVisibilities visibilityFilter = kDefaultVisibilityFilter);
    // A record type with the methods "Create" and "Free" only; with its fields and methods.
    TatClass *DefineRecord(const TatTypeInfo *typeInfo, const UString &recordName = {});
    TatClass *DefineRecordByRTTI(const TatTypeInfo *typeInfo);
    TatClass *UsesObject(TObject *object, const UString &name = {}, const UString &className = {});
    void AddObject(const UString &name, TObject *object);
    // The component under its name; every component the owner owns, each under its name.
    void AddComponent(TComponent *component);
    void AddComponents(TComponent *owner);
    void AddConstant(const UString &name, const Variant &value);
    template <class T>
    void AddVariable(const UString &name, T &var) { InternalClass()->AddVariable(name, var); }
    void AddEnumeration(const TatTypeInfo *typeInfo);
    TatProperty *DefineProp(const UString &name, TatTypeKind dataType, TMachineProc getter, TMachineProc setter,
                            TClass propertyClass = nullptr, bool isClassProp = false, int indexCount = 0);
    TatMethod *DefineMethod(const UString &name, int argCount, TatTypeKind resultDataType, TClass resultClass,
                            TMachineProc proc, bool isClassMethod = false, int defArgCount = 0,
                            const UString &parameterHints = {});
    void RemoveProperty(UStringView name);
    // Old-style registration is refused.
    [[noreturn]] void AddFunction(const UString &name, const void *address);

    // ---- script-based objects (the scripter supplies them) --------------------------------
    // Host classes of the objects made for class scripts and for form scripts (none here).
    virtual TClass ScriptBaseObjectClass() const { return nullptr; }
    virtual TClass ScriptFormClass() const { return nullptr; }
    // The script behind an object made from a class or form script, none for other objects.
    virtual TatScript *ScriptOfObject(TatVirtualMachine &, TObject *) { return nullptr; }

    // ---- the engine as objects (the system library's Machine and Scripter) ----------------
    // The object standing for the machine, made on first use (engine_objects.h).
    TObject *MachineObject(TatVirtualMachine &machine);
    // Whether one of the scripter's scripts has the machine.
    bool HasMachine(const TatVirtualMachine *machine) const;
    // The object standing for the scripter and its class; the registry alone has none.
    virtual TObject *ScripterObject() { return nullptr; }
    virtual TClass ScripterObjectClass() const { return nullptr; }

    // ---- libraries ----------------------------------------------------------------------
    const std::vector<TatScripterLibrary *> &LibInstances() const { return FLibInstances; }
    // The scripter's instance of the class, created and added (Init run) when there is none.
    TatScripterLibrary *AddLibrary(const TatScripterLibraryClass *libraryClass, bool aDefault);
    TatScripterLibrary *FindLibraryByClass(TClass libraryClass) const;
    // Adds a created library; the scripter frees it at destruction unless it is removed first.
    void AddLibraryInstance(TatScripterLibrary *library, const UString &name, bool aDefault, bool addMethod,
                            const UString &libName);
    // Removes the library (Finalize, accessor method, default instance); does not free it.
    void RemoveLibraryInstance(TatScripterLibrary *library, const UString &name);
    // Resolves a library by name: host libraries, scripts, library files, OnLoadLibrary.
    TatScripterLibrary *LoadLibrary(const UString &libraryName, bool aDefault, bool silent);
    TatScripterLibrary *LoadLibrary2(const UString &libraryName, bool aDefault)
    {
        return LoadLibrary(libraryName, aDefault, false);
    }

    // ---- TatScripterLink: the registry ------------------------------------------------------
    int ClassCount() const override { return FClasses->Count(); }
    TatClass *ClassByIndex(int index) const override { return FClasses->GetItem(index); }
    UString ClassName(const TatClass *cls) const override { return cls ? cls->Name() : UString(); }
    TatClass *FindClass(const UString &name) const override { return FClasses->ClassByName(name); }
    int MethodCount(const TatClass *cls) const override;
    UString MethodName(const TatClass *cls, int index) const override;
    TMachineProc MethodProc(const TatClass *cls, int index) const override;
    int PropertyCount(const TatClass *cls) const override;
    UString PropertyName(const TatClass *cls, int index) const override;
    TMachineProc PropertyGetter(const TatClass *cls, int index) const override;
    const Variant *PropertyConstant(const TatClass *cls, int index) const override;
    TMachineProc PropertySetter(const TatClass *cls, int index) const override;
    bool ObjectInheritsFrom(void *object, const TatClass *cls) const override;
    TatClass *ClassOfObject(void *object) const override;
    bool DefaultPropertyOf(void *object, TatDefaultProperty &out) const override;
    void *DefaultInstance(int index) const override;
    void EnsureImplicitClass(TatClass *cls, int elementIndex, bool isMethod, const UString &className) override;
    void GetImplicitClassRecords(std::vector<TatImplicitClassRecord> &records) const override;
    bool MethodArgInfo(const TatClass *cls, int index, int &argCount, int &defArgCount) const override;
    // A unit named by a script (uses clause, loaded compiled code): LoadLibrary.
    void LoadUnitLibrary(TatScript &script, const UString &unitName, bool isDefault, bool silent) override;
    bool IsScriptLibrary(const UString &unitName) const override;
    // A script registering itself as a library (RegisterScriptAsLibrary); the handle is the
    // library object, which unregistering removes and frees.
    void *RegisterScriptLibrary(TatScript &script, const UString &name) override;
    void UnregisterScriptLibrary(TatScript &script, void *library) override;
    // An external routine becomes a method of the hidden "_DLL_" library (dll_call.cpp).
    void PrepareExternalRoutine(TatScript &script, TatRoutineInfo &routine) override;
    // Removes the "_DLL_" methods of the script's external routines; scripts compiled
    // against them compile again (dll_call.cpp).
    void UnloadExternalRoutines(TatScript &script) override;

    // Scripts created from library files, in load order (they belong to the scripter).
    const std::vector<TatScript *> &LoadedScripts() const { return FLoadedScripts; }
    // The script-based library made from the script in this scripter, or none.
    TatScripterLibrary *LibraryOfScript(const TatScript *script) const;

protected:
    // The scripter's scripts, in collection order, and a new one added to them. Library
    // loading resolves unit names among them and loads unit files into new scripts; the
    // registry alone has no scripts (a new script is then an error).
    virtual int ScriptCount() const { return 0; }
    virtual TatScript *ScriptAt(int) const { return nullptr; }
    virtual TatScript *AddScript();
    // Library loading, step 2: a script of this scripter whose unit name is the name.
    // Sets resolved when such a script exists.
    virtual TatScripterLibrary *LoadScriptLibrary(const UString &libraryName, bool aDefault, bool &resolved);
    // Library loading, step 3: the unit file found along the search path, compiled code
    // when its extension is CompiledFileExt, else source text.
    virtual TatScripterLibrary *LoadLibraryFile(const UString &fileName, const UString &libraryName, bool aDefault);
    // Called after a script-based library was removed: the other scripts may have been
    // compiled against its members and must be cleared (the scripter overrides it).
    // RegisterScriptAsLibrary (script_based_library.h) makes such libraries.
    virtual void ScriptLibraryRemoved(TatScripterLibrary *) {}

private:
    std::unique_ptr<TatClasses> FClasses;
    std::unique_ptr<TatObjects> FDefaultInstances;
    std::unique_ptr<TatInternalObject> FInternalObject;
    TatObject *FInternalInstance = nullptr;
    std::vector<TatScripterLibrary *> FLibInstances; // load order; freed last first
    std::vector<TatScript *> FLoadedScripts;
    UString FLibraryNameUnderRegistration;
    std::vector<std::unique_ptr<TObject>> FMachineObjects;
};

// The registry behind a machine's scripter, or none when the machine has no such scripter.
TatScripterRegistry *RegistryOf(const TatVirtualMachine &machine);

} // namespace tarn
