#pragma once
// Libraries: named bundles of classes and members a scripter loads. Host libraries derive
// from TatScripterLibrary and are registered once per process in the library list; each
// scripter makes its own instance when it loads one (TatScripterRegistry::LoadLibrary).
// Library unit files (.psc source, .pcu compiled) are looked up along the search path.
#include "codec/ustring.h"
#include "engine/host/host_object.h"

#include <memory>
#include <vector>

namespace tarn {

class TatScripterRegistry;
struct TatScripterLibraryClass;

class TatScripterLibrary : public TObject {
    TARN_HOST_CLASS(TatScripterLibrary, TObject)
public:
    explicit TatScripterLibrary(TatScripterRegistry &scripter) : FScripter(&scripter) {}
    // Defines the library's classes and members on the scripter's registry.
    virtual void Init() = 0;
    // Called when the library is removed from its scripter.
    virtual void Finalize() {}

    TatScripterRegistry &Scripter() const { return *FScripter; }
    // The library's name: that of its class in the library list, else derived from the class name.
    virtual UString GetLibraryName() const;
    const UString &DefaultInstanceName() const { return FDefaultInstanceName; }
    void SetDefaultInstanceName(const UString &n) { FDefaultInstanceName = n; }
    // The name a library class is loaded by when it does not choose one: the class name
    // without a leading "T" or "t".
    static UString LibraryNameFromClassName(const UString &className);

    // The class-of value the scripter created the library from (none for libraries the
    // host created itself).
    const TatScripterLibraryClass *LibraryClass() const { return FLibraryClass; }
    void SetLibraryClass(const TatScripterLibraryClass *c) { FLibraryClass = c; }

protected:
    TatScripterRegistry *FScripter;
    UString FDefaultInstanceName;
    const TatScripterLibraryClass *FLibraryClass = nullptr;
};

// The class-of type of libraries: class reference, library name, virtual constructor.
struct TatScripterLibraryClass {
    TClass Class = nullptr;
    UString (*LibraryName)() = nullptr;
    TatScripterLibrary *(*Create)(TatScripterRegistry &) = nullptr;
};

// The class-of value of a library class T. T may declare `static UString LibraryName()`.
template <class T>
const TatScripterLibraryClass *LibraryClassOf()
{
    static const TatScripterLibraryClass c{
        T::StaticClass(),
        [] {
            if constexpr (requires { T::LibraryName(); })
                return UString(T::LibraryName());
            else
                return TatScripterLibrary::LibraryNameFromClassName(T::StaticClass()->ClassName());
        },
        [](TatScripterRegistry &s) -> TatScripterLibrary * { return new T(s); }};
    return &c;
}

// The process-wide library list, filled at program start before any scripter exists.
struct TatLibraryListItem {
    const TatScripterLibraryClass *LibraryClass = nullptr;
    bool ExplicitLoad = false; // false: every scripter loads it when constructed
};

class TatLibraryList {
public:
    TatLibraryListItem &Add(const TatScripterLibraryClass *libraryClass, bool explicitLoad);
    int Count() const { return int(FItems.size()); }
    const TatLibraryListItem &GetItem(int i) const { return FItems[size_t(i)]; }
    // First item whose library name equals the name without regard to ASCII case, or none.
    const TatLibraryListItem *FindByLibraryName(UStringView libName) const;
    // Removes the first item of that class.
    void Remove(const TatScripterLibraryClass *libraryClass);
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<TatLibraryListItem> FItems;
};

TatLibraryList &LibraryList();
// Library units call this once at program start.
void RegisterLibraryClass(const TatScripterLibraryClass *libraryClass, bool explicitLoad);

// Where library unit files are looked for, and their extensions.
struct TScripterLibraryOptions {
    bool UseScriptFiles = false;
    UString CompiledFileExt;
    UString SourceFileExt;
    UString FormFileExt;
    std::vector<UString> SearchPath{u"$(CURDIR)", u"$(APPDIR)"};

    void Assign(const TScripterLibraryOptions &o) { *this = o; }
};

// "$(CURDIR)rest" -> ".rest", "$(APPDIR)rest" -> program folder + rest, anything else as it is.
UString ExpandSearchPathLine(const UString &line);
// The folder of the running program, without a trailing delimiter.
UString ApplicationDir();
// The name with its extension replaced (appended when it has none; an empty ext removes it).
UString ChangeFileExt(const UString &fileName, const UString &ext);
// The library unit file for the name along the search path: within one folder the compiled
// file wins, an earlier folder wins over a later one. Empty when none exists.
UString FindLibraryFile(const TScripterLibraryOptions &options, const UString &libraryName);
// The same search with the two candidates of a script form: the name itself, then the name
// with the form extension.
UString FindFormFile(const TScripterLibraryOptions &options, const UString &fileName);

} // namespace tarn
