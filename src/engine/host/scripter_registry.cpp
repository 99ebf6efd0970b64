/*
 * Holds a scripter's classes, default instances, libraries and per-machine objects, and answers
 * the by-index queries a virtual machine makes about classes, methods, properties and default
 * instances. Construction registers the internal object as a default instance; InitializeRegistry
 * then adds every listed library not marked for explicit load, plus the True and False constants.
 * LoadLibrary resolves a name by trying listed library classes, scripts already present under that
 * unit name, script-based libraries registered under it, library files along the search options,
 * and finally OnLoadLibrary, throwing unless told to be silent. Library instances belong to
 * FLibInstances and are deleted when the registry is destroyed. SetClasses copies another
 * registry's definitions, pointing their bindings at this registry or its own libraries.
 */
#include "engine/host/scripter_registry.h"

#include "engine/host/dll_call.h"
#include "engine/host/engine_objects.h"
#include "engine/host/host_call.h"
#include "engine/host/script_based_library.h"
#include "codec/ansi.h"
#include "codec/unicode_encoding.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/script.h"
#include "engine/runtime/virtual_machine.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace tarn {

namespace {

// The accessor method named after a library: returns the library object.
void returnLibrary(void *library, TatVirtualMachine &m)
{
    // The library pointer is the Object part of the TMachineProc that AddLibraryInstance stores
    // with the accessor method.
    m.ReturnOutputArg(ObjectToVariant(static_cast<TatScripterLibrary *>(library)));
}

// Sets the field to the name for one scope and clears it on leaving, even when the scope exits by
// an exception; the field ends up empty rather than restored.
struct RegistrationName {
    UString &field;
    RegistrationName(UString &f, const UString &name) : field(f) { field = name; }
    ~RegistrationName() { field.clear(); }
};

} // namespace

// FDefaultInstances is built from FClasses.get(), so FClasses must be declared before it for the
// member order to hold.
TatScripterRegistry::TatScripterRegistry()
    : FClasses(std::make_unique<TatClasses>(this)),
      FDefaultInstances(std::make_unique<TatObjects>(FClasses.get())),
      FInternalObject(std::make_unique<TatInternalObject>())
{
    // The internal object becomes a default instance from the start, so its class is visible to
    // scripts without a uses clause.
    FInternalInstance = FDefaultInstances->Add(FInternalObject.get());
}

TatScripterRegistry::~TatScripterRegistry()
{
    // Each library leaves the list before it is deleted, in reverse order of addition, so code run
    // during the delete (such as UnregisterScriptLibrary) never finds an already deleted library
    // still listed.
    while (!FLibInstances.empty()) {
        TatScripterLibrary *last = FLibInstances.back();
        FLibInstances.pop_back();
        delete last;
    }
}

void TatScripterRegistry::InitializeRegistry()
{
    // Libraries marked ExplicitLoad are added only when a script or LoadLibrary asks for them by
    // name.
    for (const TatLibraryListItem &item : LibraryList())
        if (!item.ExplicitLoad)
            AddLibrary(item.LibraryClass, true);
    AddConstant(u"True", Variant(true));
    AddConstant(u"False", Variant(false));
}

TatClass *TatScripterRegistry::VariantClass()
{
    // A single function-local static with no class reference and an empty name is shared by every
    // registry.
    static TatClass cls(nullptr, UString());
    return &cls;
}

// ---- scripter-level registration ------------------------------------------------------------------

TatClass *TatScripterRegistry::DefineClass(TClass cls, const UString &className)
{
    return FClasses->DefineClass(cls, className);
}

void TatScripterRegistry::SetClasses(const TatClasses &source)
{
    // Copying a registry's classes into itself would be a no-op, so it is skipped.
    if (&source == FClasses.get())
        return;
    const TatScripterRegistry *from = source.Scripter();
    // A binding into the other scripter, rebound here; false when it cannot be.
    auto rebind = [&](TMachineProc &p) {
        // A proc that is empty, has no bound object, or comes from a source without a scripter is
        // kept as it is.
        if (!p || !p.Object || !from)
            return true;
        // A binding to the source registry itself is moved to this one.
        if (p.Object == static_cast<const void *>(from)) {
            p.Object = this;
            return true;
        }
        for (TatScripterLibrary *lib : from->LibInstances()) {
            if (p.Object != static_cast<const void *>(lib))
                continue;
            // Bindings to script-based libraries cannot be carried over, so the member that holds
            // them is dropped.
            if (lib->InheritsFrom(TatScriptBasedLibrary::StaticClass()))
                return false;
            // A binding to any other library moves to this registry's instance of the same class;
            // if none is loaded here the member is dropped, since nothing is loaded on demand.
            TatScripterLibrary *mine = FindLibraryByClass(lib->ClassType());
            p.Object = mine;
            return mine != nullptr;
        }
        // A bound object that is neither the source registry nor one of its libraries is kept
        // unchanged.
        return true;
    };
    auto belongsToScripts = [&](const TatClass &c) {
        if (c.BaseScript())
            return true;
        TClass ref = c.ClassRef();
        // A class known only by name is copied, since the checks below need a class reference.
        if (!ref)
            return false;
        // The internal classes of scripts; the scripter's own one is copied.
        if (c.IsInternalClass() && !(from && &c == from->InternalClass()))
            return true;
        // Classes of script-based libraries and DLL imports are not copied; they live with the
        // scripts that made them.
        return ref->InheritsFrom(TatScriptBasedLibrary::StaticClass()) || ref->InheritsFrom(TatDLL::StaticClass());
    };

    for (const auto &sc : source) {
        if (belongsToScripts(*sc))
            continue;
        TatClass *tc = nullptr;
        // The source's internal class is merged into this registry's internal class instead of
        // being defined anew.
        if (from && sc.get() == from->InternalClass())
            tc = InternalClass();
        else if (sc->ClassRef())
            tc = FClasses->DefineClass(sc->ClassRef(), sc->Name());
        else
            tc = FClasses->AddByName(sc->Name());
        if (sc->RecordRef())
            tc->SetRecordRef(sc->RecordRef());

        for (const auto &sm : sc->Methods()) {
            // Rebinding happens on a temporary copy, so a member that cannot be rebound leaves any
            // same-named target member as it was.
            TatMethod copy(tc);
            copy.AssignFrom(*sm);
            if (!rebind(copy.Proc))
                continue;
            // A same-named member in the target is overwritten; otherwise a new one is appended.
            TatMethod *tm = tc->MethodByName(sm->Name());
            if (!tm)
                tm = tc->Methods().Add();
            tm->AssignFrom(copy);
            tm->ResultClassName = sm->ResultClassName;
            // A library context already set on the target member wins over the source's.
            if (tm->LibContext().empty())
                tm->SetLibContext(sm->LibContext());
        }
        for (const auto &sp : sc->Properties()) {
            TatProperty copy(tc);
            copy.AssignFrom(*sp);
            // A property is copied only when both its getter and its setter can be rebound.
            if (!rebind(copy.Getter) || !rebind(copy.Setter))
                continue;
            TatProperty *tp = tc->PropertyByName(sp->Name());
            if (!tp)
                tp = tc->Properties().Add();
            tp->AssignFrom(copy);
            tp->PropertyClassName = sp->PropertyClassName;
            if (tp->LibContext().empty())
                tp->SetLibContext(sp->LibContext());
        }
        // The default property is looked up again by name in the target, because the source's
        // pointer belongs to the other registry; it becomes null if that property was dropped.
        if (sc->DefaultProperty())
            tc->SetDefaultProperty(tc->PropertyByName(sc->DefaultProperty()->Name()));
    }
}

TatClass *TatScripterRegistry::DefineClassByRTTI(TClass cls, const UString &className)
{
    return FClasses->DefineClass(cls, TDefineClassOptions(), className);
}

TatClass *TatScripterRegistry::UsesObject(TObject *object, const UString &name, const UString &className)
{
    // The result is the class entry of the new default instance, not the instance.
    return FDefaultInstances->Add(object, name, className)->atClass();
}

void TatScripterRegistry::AddObject(const UString &name, TObject *object)
{
    InternalClass()->AddObject(name, object);
}

void TatScripterRegistry::AddComponent(TComponent *component)
{
    // A null component is ignored.
    if (component)
        AddObject(component->Name(), component);
}

void TatScripterRegistry::AddComponents(TComponent *owner)
{
    if (!owner)
        return;
    for (int i = 0; i < owner->ComponentCount(); ++i)
        AddObject(owner->Components(i)->Name(), owner->Components(i));
}

void TatScripterRegistry::AddConstant(const UString &name, const Variant &value)
{
    InternalClass()->AddConstant(name, value);
}

void TatScripterRegistry::AddEnumeration(const TatTypeInfo *typeInfo)
{
    InternalClass()->AddEnumeration(typeInfo);
}

TatProperty *TatScripterRegistry::DefineProp(const UString &name, TatTypeKind dataType, TMachineProc getter,
                                             TMachineProc setter, TClass propertyClass, bool isClassProp,
                                             int indexCount)
{
    return InternalClass()->DefineProp(name, dataType, getter, setter, propertyClass, isClassProp, indexCount);
}

TatMethod *TatScripterRegistry::DefineMethod(const UString &name, int argCount, TatTypeKind resultDataType,
                                             TClass resultClass, TMachineProc proc, bool isClassMethod,
                                             int defArgCount, const UString &parameterHints)
{
    return InternalClass()->DefineMethod(name, argCount, resultDataType, resultClass, proc, isClassMethod,
                                         defArgCount, parameterHints);
}

void TatScripterRegistry::RemoveProperty(UStringView name)
{
    InternalClass()->RemoveProperty(name);
}

void TatScripterRegistry::AddFunction(const UString &, const void *)
{
    // Always throws, whatever the arguments.
    throw EatDefinitionError(u"Use SetProc instead");
}

// ---- libraries -------------------------------------------------------------------------------------

TatScripterLibrary *TatScripterRegistry::FindLibraryByClass(TClass libraryClass) const
{
    // Matches the exact class only; a library of a derived class does not count.
    for (TatScripterLibrary *lib : FLibInstances)
        if (lib->ClassType() == libraryClass)
            return lib;
    return nullptr;
}

TatScripterLibrary *TatScripterRegistry::AddLibrary(const TatScripterLibraryClass *libraryClass, bool aDefault)
{
    // Adding the same library class twice returns the first instance, and the second aDefault is
    // ignored.
    if (TatScripterLibrary *lib = FindLibraryByClass(libraryClass->Class))
        return lib;
    TatScripterLibrary *lib = libraryClass->Create(*this);
    lib->SetLibraryClass(libraryClass);
    // An empty libName here means no default instance name is recorded for the library.
    AddLibraryInstance(lib, libraryClass->LibraryName(), aDefault, true, {});
    return lib;
}

void TatScripterRegistry::AddLibraryInstance(TatScripterLibrary *library, const UString &name, bool aDefault,
                                             bool addMethod, const UString &libName)
{
    // Listed first: from here on the scripter owns it, even when Init fails.
    FLibInstances.push_back(library);
    if (addMethod) {
        // The accessor method has the library's name and returns the library, with the library's
        // class as its result class.
        TatMethod *m = InternalClass()->DefineMethod(name, 0, tkClass, library->ClassType(),
                                                     TMachineProc{&returnLibrary, library});
        m->ResultClassName = libName;
    }
    {
        // While Init runs, FLibraryNameUnderRegistration holds the library's name; it is empty
        // again afterwards.
        RegistrationName stamp(FLibraryNameUnderRegistration, name);
        library->Init();
    }
    // If Init throws, the library stays listed with its accessor method, but it gets no default
    // instance name and no default instance.
    library->SetDefaultInstanceName(libName);
    if (aDefault)
        UsesObject(library, libName, libName);
}

void TatScripterRegistry::RemoveLibraryInstance(TatScripterLibrary *library, const UString &name)
{
    // Finalize runs while the library is still listed and its members still registered.
    library->Finalize();
    auto it = std::find(FLibInstances.begin(), FLibInstances.end(), library);
    if (it != FLibInstances.end())
        FLibInstances.erase(it);
    // The accessor method is found by the name passed in, so that name should be the one it was
    // registered under.
    if (TatMethod *m = InternalClass()->MethodByName(name))
        InternalClass()->DeleteMethod(m);
    // Every default instance of the library goes, not only the one under its recorded name:
    // one added under the library name would otherwise outlive the object it points at.
    for (int i = FDefaultInstances->Count() - 1; i >= 0; --i) {
        TatObject *o = FDefaultInstances->GetItem(i);
        if (o->Instance() == library ||
            (!library->DefaultInstanceName().empty() && SameText(o->Name(), library->DefaultInstanceName())))
            FDefaultInstances->Delete(i);
    }
    // The library is not deleted here; UnregisterScriptLibrary deletes it after this returns.
    if (library->InheritsFrom(TatScriptBasedLibrary::StaticClass()))
        ScriptLibraryRemoved(library);
}

TatScripterLibrary *TatScripterRegistry::LoadLibrary(const UString &libraryName, bool aDefault, bool silent)
{
    // Listed library classes win over any script or file of the same name, whether or not they are
    // marked for explicit load.
    if (const TatLibraryListItem *item = LibraryList().FindByLibraryName(libraryName))
        return AddLibrary(item->LibraryClass, aDefault);
    if (!libraryName.empty()) {
        bool resolved = false;
        // resolved is true once a script with that unit name exists, even if it yields no library;
        // its result is then returned as is.
        TatScripterLibrary *lib = LoadScriptLibrary(libraryName, aDefault, resolved);
        if (resolved)
            return lib;
        // A script of another scripter may have registered itself here under that name.
        for (TatScripterLibrary *loaded : FLibInstances)
            if (dynamic_cast<TatScriptBasedLibrary *>(loaded) && SameText(loaded->GetLibraryName(), libraryName))
                return loaded;
    }
    // An empty name would look for a file that is only an extension.
    if (LibOptions.UseScriptFiles && !libraryName.empty()) {
        // A name for which no file is found falls through to the handler.
        const UString file = FindLibraryFile(LibOptions, libraryName);
        if (!file.empty())
            return LoadLibraryFile(file, libraryName, aDefault);
    }
    if (OnLoadLibrary) {
        TatScripterLibrary *lib = nullptr;
        bool handled = false;
        OnLoadLibrary(*this, libraryName, aDefault, lib, handled);
        // A handler that sets handled decides the result, even when it leaves lib null.
        if (handled)
            return lib;
    }
    if (!silent)
        throw EatInternalError(FormatMessage(u"Library '%s' not found", {libraryName}));
    // Only a silent load returns null for an unknown name.
    return nullptr;
}

TObject *TatScripterRegistry::MachineObject(TatVirtualMachine &machine)
{
    // Objects of machines that are gone are dropped: their addresses stop being objects.
    std::erase_if(FMachineObjects, [&](const std::unique_ptr<TObject> &o) {
        // Entries are pruned before the lookup: an object whose machine is neither this one nor
        // held by any script is dropped, so a reused address never finds a stale object.
        const TatVirtualMachine *m = static_cast<const TatMachineObject &>(*o).StandsFor();
        return m != &machine && !HasMachine(m);
    });
    for (const auto &o : FMachineObjects)
        if (static_cast<const TatMachineObject &>(*o).StandsFor() == &machine)
            return o.get();
    // One object is made per machine, on first request, and owned by the registry until pruned.
    FMachineObjects.push_back(std::make_unique<TatMachineObject>(*this, machine));
    return FMachineObjects.back().get();
}

bool TatScripterRegistry::HasMachine(const TatVirtualMachine *machine) const
{
    // A null machine is never held.
    if (!machine)
        return false;
    // Scripts that are null are skipped; each one is checked against its own machine.
    for (int i = 0, n = ScriptCount(); i < n; ++i)
        if (const TatScript *s = ScriptAt(i); s && s->VirtualMachine() == machine)
            return true;
    return false;
}

TatScripterLibrary *TatScripterRegistry::LibraryOfScript(const TatScript *script) const
{
    // Only script-based libraries can match, by the script they wrap.
    for (TatScripterLibrary *lib : FLibInstances)
        if (auto *s = dynamic_cast<TatScriptBasedLibrary *>(lib); s && s->InternalScript() == script)
            return lib;
    return nullptr;
}

TatScript *TatScripterRegistry::AddScript()
{
    // Here AddScript always throws, so LoadLibraryFile throws at that point unless the file is
    // already loaded.
    throw EatInternalError(u"Library files need a scripter to be loaded into");
}

TatScripterLibrary *TatScripterRegistry::LoadScriptLibrary(const UString &libraryName, bool, bool &resolved)
{
    // Reset first, so the caller sees false when no script matches.
    resolved = false;
    for (int i = 0, n = ScriptCount(); i < n; ++i) {
        TatScript *s = ScriptAt(i);
        // A script matches by its own unit name or by the unit name its compiled info reports,
        // both compared case-insensitively.
        if (!s || !(SameText(s->UnitName(), libraryName) || SameText(s->ScriptInfo().UnitName(), libraryName)))
            continue;
        resolved = true;
        // A unit that is being compiled names itself through its uses chain.
        if (s->Compiling())
            throw EatInternalError(FormatMessage(u"Circular reference for unit %s.", {libraryName}));
        // A script registers as a library once; later loads reuse that registration.
        if (!s->IsRegisteredAsLibrary(*this))
            s->SelfRegisterAsLibrary(*this, libraryName);
        // The result is null if registration left no script-based library for this script.
        return LibraryOfScript(s);
    }
    return nullptr;
}

namespace {

// Source text of a unit file: ANSI unless it starts with a byte-order mark.
std::vector<UString> readSourceLines(const UString &fileName)
{
    std::ifstream in(toUtf8(fileName), std::ios::binary);
    // A file that cannot be opened throws with its name, before any decoding.
    if (!in)
        throw EatInternalError(FormatMessage(u"Cannot open library file %s", {fileName}));
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.data());
    UString text;
    // A UTF-8 mark (EF BB BF) or a UTF-16 little-endian mark (FF FE) chooses the decoder and is
    // skipped; any other start is decoded as ANSI.
    if (bytes.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        text = utf8Decode(data + 3, bytes.size() - 3);
    else if (bytes.size() >= 2 && data[0] == 0xFF && data[1] == 0xFE)
        text = unicodeDecode(data + 2, bytes.size() - 2);
    else
        text = ansiDecode(data, bytes.size());
    std::vector<UString> lines;
    size_t start = 0;
    // Using <= makes text without a final newline still yield its last line; for example,
    // "a\r\nb\n" splits into "a", "b" and "", and the trailing empty line is dropped below, giving
    // two lines.
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == UString::npos)
            end = text.size();
        UString line = text.substr(start, end - start);
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();
        lines.push_back(std::move(line));
        // When end equals the text size, start passes it and the loop ends.
        start = end + 1;
    }
    // Only one trailing empty line is removed, so empty text yields no lines at all.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

} // namespace

TatScripterLibrary *TatScripterRegistry::LoadLibraryFile(const UString &fileName, const UString &libraryName, bool)
{
    for (int i = 0, n = ScriptCount(); i < n; ++i) {
        TatScript *s = ScriptAt(i);
        // A file already loaded and registered as a library is reused, with its name compared
        // case-insensitively.
        if (s && SameText(s->FileName(), fileName) && s->IsRegisteredAsLibrary(*this))
            return LibraryOfScript(s);
    }
    TatScript *s = AddScript();
    const size_t dot = fileName.find_last_of(u"./");
    // The extension is taken from the last dot only when no slash follows it; "lib/unit.psc" gives
    // ".psc", while "a.dir/unit" gives none.
    const UString ext = (dot == UString::npos || fileName[dot] == u'/') ? UString() : fileName.substr(dot);
    // With no compiled-file extension set, every file is read as source.
    if (!LibOptions.CompiledFileExt.empty() && SameText(ext, LibOptions.CompiledFileExt))
        s->LoadCodeFromFile(fileName);
    else
        s->SetSourceCode(readSourceLines(fileName));
    s->SelfRegisterAsLibrary(*this, libraryName);
    // The file name is set after registration, so the reuse check above only matches once loading
    // has finished.
    s->SetFileName(fileName);
    // The script is remembered among those loaded from files.
    FLoadedScripts.push_back(s);
    return LibraryOfScript(s);
}

// ---- TatScripterLink ---------------------------------------------------------------------------------

int TatScripterRegistry::MethodCount(const TatClass *cls) const
{
    // A null class has no methods.
    return cls ? cls->Methods().Count() : 0;
}

UString TatScripterRegistry::MethodName(const TatClass *cls, int index) const
{
    // A null class, or no method at that index, gives an empty name.
    const TatMethod *m = cls ? cls->Methods().GetItem(index) : nullptr;
    return m ? m->Name() : UString();
}

TMachineProc TatScripterRegistry::MethodProc(const TatClass *cls, int index) const
{
    const TatMethod *m = cls ? cls->Methods().GetItem(index) : nullptr;
    return m ? m->Proc : TMachineProc{};
}

int TatScripterRegistry::PropertyCount(const TatClass *cls) const
{
    return cls ? cls->Properties().Count() : 0;
}

UString TatScripterRegistry::PropertyName(const TatClass *cls, int index) const
{
    const TatProperty *p = cls ? cls->Properties().GetItem(index) : nullptr;
    return p ? p->Name() : UString();
}

TMachineProc TatScripterRegistry::PropertyGetter(const TatClass *cls, int index) const
{
    const TatProperty *p = cls ? cls->Properties().GetItem(index) : nullptr;
    return p ? p->Getter : TMachineProc{};
}

const Variant *TatScripterRegistry::PropertyConstant(const TatClass *cls, int index) const
{
    const TatProperty *p = cls ? cls->Properties().GetItem(index) : nullptr;
    return p ? p->ConstantValue() : nullptr;
}

TMachineProc TatScripterRegistry::PropertySetter(const TatClass *cls, int index) const
{
    const TatProperty *p = cls ? cls->Properties().GetItem(index) : nullptr;
    return p ? p->Setter : TMachineProc{};
}

bool TatScripterRegistry::ObjectInheritsFrom(void *object, const TatClass *cls) const
{
    // An address that is not an object never inherits.
    const TObject *o = TObject::FromAddress(object);
    if (!o || !cls)
        return false;
    // A class with a native reference is checked through the object's own ancestry.
    if (cls->ClassRef())
        return o->InheritsFrom(cls->ClassRef());
    // A class known by name only: follow the registry's own ancestry.
    for (const TatClass *c = FClasses->ClassOfObject(o); c; c = c->Ancestor())
        if (c == cls)
            return true;
    return false;
}

TatClass *TatScripterRegistry::ClassOfObject(void *object) const
{
    const TObject *o = TObject::FromAddress(object);
    // The lookup uses the object's exact class name, so an unregistered class gives null even when
    // an ancestor is registered.
    return o ? FClasses->ClassByName(o->ClassName()) : nullptr;
}

void TatScripterRegistry::EnsureImplicitClass(TatClass *cls, int elementIndex, bool isMethod, const UString &)
{
    if (!cls)
        return;
    TatClass *current = nullptr;
    if (isMethod) {
        // The implicit element is set only when UpdateObjectInfo succeeds and reports a class for
        // it.
        if (TatMethod *m = cls->Methods().GetItem(elementIndex); m && m->UpdateObjectInfo(current) && current)
            current->SetImplicitElement(m);
    } else if (TatProperty *p = cls->Properties().GetItem(elementIndex); p && p->UpdateObjectInfo(current) && current) {
        current->SetImplicitElement(p);
    }
}

bool TatScripterRegistry::DefaultPropertyOf(void *object, TatDefaultProperty &out) const
{
    const TatClass *c = FClasses->ClassOfObject(TObject::FromAddress(object));
    const TatProperty *p = c ? c->DefaultProperty() : nullptr;
    // An object with no registered class, or a class with no default property, reports false and
    // leaves out untouched.
    if (!p)
        return false;
    out.Getter = p->Getter;
    out.Setter = p->Setter;
    out.IndexCount = p->IndexCount;
    return true;
}

void *TatScripterRegistry::DefaultInstance(int index) const
{
    const TatObject *o = FDefaultInstances->GetItem(index);
    // The instance is handed out as a raw address, with const removed, for the machine's use.
    return o ? const_cast<void *>(TObject::AddressOf(o->Instance())) : nullptr;
}

void TatScripterRegistry::GetImplicitClassRecords(std::vector<TatImplicitClassRecord> &records) const
{
    // Records are appended, so the caller's vector keeps whatever it already held.
    for (const auto &c : *FClasses) {
        const TatImplicitClassRef *r = c->ImplicitClassRef();
        if (!r)
            continue;
        TatImplicitClassRecord rec;
        rec.ClassIndex = c->Index();
        rec.ClassName = c->Name();
        rec.ElementIndex = r->ElementIndex;
        rec.ElementIsMethod = r->IsMethod;
        rec.ElementName = r->ElementName;
        rec.ElementClassIndex = r->ElementClassIndex;
        rec.ElementClassName = r->ElementClassName;
        records.push_back(std::move(rec));
    }
}

bool TatScripterRegistry::MethodArgInfo(const TatClass *cls, int index, int &argCount, int &defArgCount) const
{
    const TatMethod *m = cls ? cls->Methods().GetItem(index) : nullptr;
    // An unknown method leaves both counts untouched.
    if (!m)
        return false;
    argCount = m->ArgCount();
    defArgCount = m->DefArgCount;
    return true;
}

void TatScripterRegistry::LoadUnitLibrary(TatScript &, const UString &unitName, bool isDefault, bool silent)
{
    // The requesting script is not used; the unit is loaded like any library name.
    LoadLibrary(unitName, isDefault, silent);
}

bool TatScripterRegistry::IsScriptLibrary(const UString &unitName) const
{
    for (TatScripterLibrary *lib : FLibInstances)
        if (dynamic_cast<TatScriptBasedLibrary *>(lib) && SameText(lib->GetLibraryName(), unitName))
            return true;
    return false;
}

void *TatScripterRegistry::RegisterScriptLibrary(TatScript &script, const UString &name)
{
    TatScripterLibrary *library = RegisterScriptAsLibrary(*this, script, name);
    return library;
}

void TatScripterRegistry::UnregisterScriptLibrary(TatScript &, void *handle)
{
    auto *library = static_cast<TatScripterLibrary *>(handle);
    if (std::find(FLibInstances.begin(), FLibInstances.end(), library) == FLibInstances.end())
        return; // already removed with the scripter's own libraries
    // The library is taken out under its own name and then deleted here.
    RemoveLibraryInstance(library, library->GetLibraryName());
    delete library;
}

TatScripterRegistry *RegistryOf(const TatVirtualMachine &machine)
{
    // The result is null when the machine's scripter is not a registry.
    return dynamic_cast<TatScripterRegistry *>(machine.Scripter());
}

} // namespace tarn
