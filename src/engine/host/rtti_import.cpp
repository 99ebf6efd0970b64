/*
 * Holds the process-wide type importer and builds registry entries with it. DefineClass registers
 * a class only after recursively registering its parent with the same options, so the ancestor
 * entry exists before the class links to it and imports its members. A name that differs from the
 * class's own registers that class first and then becomes an alias linked to it. Records get an
 * entry chosen by name plus generic Create and Free methods that make and delete
 * TGenericRecordWrapper objects. DefineRecordByRTTI then lets the importer add the record's fields
 * and methods.
 */
#include "engine/host/rtti_import.h"

#include "engine/host/classes.h"
#include "engine/host/host_call.h"
#include "engine/host/record_wrapper.h"
#include "engine/host/scripter_registry.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/virtual_machine.h"

#include <algorithm>

namespace tarn {

namespace {

// Stored exactly as given: nothing here deletes it, and while it is null every class falls back to
// its published properties.
TatTypeImporter *gImporter = nullptr;

// "Create" of a record entry: a wrapper holding the zero-initialised record of the class the
// call names.
void recordCreate(void *, TatVirtualMachine &m)
{
    TatClass *cls = m.CurrentClass();
    // The record type of the class the call names. A class entry with no record reference yields
    // none.
    const TatRecordType *type = cls ? TatRecordType::From(cls->RecordRef()) : nullptr;
    if (!type)
        m.RuntimeError(u"Cannot create record. No type info available.");
    m.ReturnOutputArg(ObjectToVariant(new TGenericRecordWrapper(*type)));
}

// "Free" of a record entry: frees the object it is called on when that is a record wrapper.
void recordFree(void *, TatVirtualMachine &m)
{
    // Only objects below TatRecordWrapper are deleted, so calling Free on any other object does
    // nothing.
    if (TObject *o = CurrentHostObject(m); o && o->InheritsFrom(TatRecordWrapper::StaticClass()))
        delete o;
}

} // namespace

void SetTypeImporter(TatTypeImporter *importer)
{
    gImporter = importer;
}

TatTypeImporter *TypeImporter()
{
    return gImporter;
}

// ---- registry --------------------------------------------------------------------------------

TatClass *TatClasses::DefineClass(TClass cls, const TDefineClassOptions &options, const UString &className)
{
    RegLevelGuard guard(FRegLevel);
    const auto [entry, name] = entryToDefine(cls, className);
    const UString ownName = cls->ClassName();
    // An entry already bound to a host class counts as existing. roNone returns it untouched.
    // roOverwrite deletes methods and properties from the last one backwards and removes the entry
    // from its old ancestor's descendant list, so linking again below does not list it twice.
    // roInclude keeps everything it has.
    const bool existed = entry->FClassRef != nullptr;
    if (existed) {
        if (options.FRedefine == roNone)
            return entry;
        if (options.FRedefine == roOverwrite) {
            while (entry->FMethods.Count() > 0)
                entry->FMethods.Delete(entry->FMethods[entry->FMethods.Count() - 1]);
            while (entry->FProperties.Count() > 0)
                entry->DeleteProperty(entry->FProperties[entry->FProperties.Count() - 1]);
            if (TatClass *a = entry->FAncestor) {
                auto &d = a->FDescendants;
                d.erase(std::remove(d.begin(), d.end(), entry), d.end());
                entry->FAncestor = nullptr;
            }
        }
    }
    entry->FName = name;
    entry->FClassRef = cls;
    // Example: defining class TFoo under the name TAlias first registers TFoo with an empty name,
    // then gives TAlias the ancestor name TFoo and links it. The alias imports no members of its
    // own.
    if (!SameText(ownName, name)) {
        // An alias gets its members from the class under its own name, by the linking copy.
        DefineClass(cls, options, UString());
        entry->FAncestorName = ownName;
        entry->LinkAncestor();
        return entry;
    }
    // The parent chain is registered up to its root before this entry links to its parent. An
    // empty parent name leaves the entry unlinked.
    if (TClass parent = cls->ClassParent()) {
        DefineClass(parent, options, UString());
        entry->FAncestorName = parent->ClassName();
        if (!entry->FAncestorName.empty())
            entry->LinkAncestor();
    }
    // An importer that can handle the class takes precedence. The published-property fallback is
    // skipped when an existing entry is redefined with roInclude.
    if (gImporter && gImporter->CanImport(cls)) {
        gImporter->ImportMembers(*entry, cls, options);
    } else if (options.FVisibilityFilter.Has(mvPublished) && !(existed && options.FRedefine == roInclude)) {
        // Without richer type information the published properties are the class's RTTI.
        entry->ImportPublished();
    }
    return entry;
}

TatClass *TatClasses::DefineRecordEntry(const TatRecordType &type, const UString &recordName)
{
    // An empty recordName falls back to the type's own Name.
    const UString name = recordName.empty() ? type.Name : recordName;
    TatClass *entry = ClassByName(name);
    if (!entry)
        entry = append(name);
    entry->StampLibContext(FRegLevel <= 1);
    // The first type bound to a name is kept. A later call with the same name returns that entry
    // without changing its name or type.
    if (!entry->FRecordRef) {
        entry->FName = name;
        entry->FRecordRef = &type;
    }
    return entry;
}

// ---- scripter level ----------------------------------------------------------------------------

TatClass *TatScripterRegistry::DefineClassByRTTI(TClass cls, const UString &className,
                                                 TMemberVisibilities visibilityFilter, bool recursive,
                                                 TRedefineOption redefine)
{
    TDefineClassOptions options;
    options.FVisibilityFilter = visibilityFilter;
    options.FRecursive = recursive;
    options.FRedefine = redefine;
    return Classes().DefineClass(cls, options, className);
}

TatClass *TatScripterRegistry::DefineClassByRTTI(TClass cls, TRedefineOption redefine, bool recursive,
                                                 const UString &className, TMemberVisibilities visibilityFilter)
{
    // This overload only reorders its parameters and forwards them.
    return DefineClassByRTTI(cls, className, visibilityFilter, recursive, redefine);
}

TatClass *TatScripterRegistry::DefineRecord(const TatTypeInfo *typeInfo, const UString &recordName)
{
    const TatRecordType *type = TatRecordType::From(typeInfo);
    if (!type)
        throw EatInternalError(u"Invalid type information on call to DefineRecord");
    TatClass *entry = Classes().DefineRecordEntry(*type, recordName);
    entry->DefineMethod(u"Create", 0, tkClass, nullptr, TMachineProc{&recordCreate, this}, true);
    entry->DefineMethod(u"Free", 0, tkNone, nullptr, TMachineProc{&recordFree, this});
    return entry;
}

TatClass *TatScripterRegistry::DefineRecordByRTTI(const TatTypeInfo *typeInfo)
{
    TatClass *entry = DefineRecord(typeInfo, UString());
    // From() cannot be null here, because DefineRecord has already thrown for anything other than
    // a record type.
    if (gImporter)
        gImporter->ImportRecordMembers(*entry, *TatRecordType::From(typeInfo));
    return entry;
}

} // namespace tarn
