#pragma once
// Import of host classes and records from run-time type information. The registry side lives
// here: the options of one import, the registration of a class with its whole ancestor chain
// (TatClasses::DefineClass with options, classes.h), the record entries with their "Create"
// and "Free" methods. The members themselves come from a type importer that knows the
// platform's reflection; the Qt layer installs one over the meta-object system
// (engine/qt/rtti_import.h). Without one, a class contributes its published properties only.
#include "codec/ustring.h"
#include "engine/host/host_object.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tarn {

class TatClass;
class TatRecordType;
class TatVirtualMachine;

enum TMemberVisibility : std::uint8_t { mvPrivate, mvProtected, mvPublic, mvPublished };

// A set of member visibilities.
class TMemberVisibilities {
public:
    constexpr TMemberVisibilities() = default;
    constexpr TMemberVisibilities(std::initializer_list<TMemberVisibility> items)
    {
        for (TMemberVisibility v : items)
            FBits = std::uint8_t(FBits | (1u << v));
    }
    constexpr bool Has(TMemberVisibility v) const { return (FBits >> v) & 1u; }
    constexpr bool operator==(const TMemberVisibilities &) const = default;

private:
    std::uint8_t FBits = 0;
};

inline constexpr TMemberVisibilities kDefaultVisibilityFilter{mvPublic, mvPublished};

// What an import does with a class that is already registered with a host class.
enum TRedefineOption : std::uint8_t {
    roNone,     // leave it as it is
    roInclude,  // add only the members it lacks
    roOverwrite // empty it and import again
};

// The options of one import. The custom lists name members of the imported class.
struct TDefineClassOptions {
    bool FRecursive = false;
    TMemberVisibilities FVisibilityFilter = kDefaultVisibilityFilter;
    TRedefineOption FRedefine = roNone;
    std::vector<UString> FProperties;
    std::vector<UString> FFields;
    bool FCustomProperties = false;
    bool FCustomFields = false;
};

// The reflection behind an import.
class TatTypeImporter {
public:
    virtual ~TatTypeImporter() = default;
    // Whether the importer has type information for the class.
    virtual bool CanImport(TClass cls) const = 0;
    // The members the class declares itself (methods, properties, fields) into its entry.
    virtual void ImportMembers(TatClass &entry, TClass cls, const TDefineClassOptions &options) = 0;
    // The fields and methods of a record type into its entry.
    virtual void ImportRecordMembers(TatClass &entry, const TatRecordType &type) = 0;
};

// The process-wide importer (none by default); the Qt layer installs its own.
void SetTypeImporter(TatTypeImporter *importer);
TatTypeImporter *TypeImporter();

} // namespace tarn
