/*
 * Keeps the process-wide list of library classes and looks up library and form files. A library's
 * name comes from the list entry for its exact class, falling back to a name derived from the
 * class name. File lookup expands each search-path line, splits the joined text on ';' and, per
 * folder, tries two candidate names, each by exact spelling first and then ignoring ASCII case.
 */
#include "engine/host/libraries.h"

#include "engine/runtime/script_info.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace tarn {

namespace fs = std::filesystem;

UString TatScripterLibrary::LibraryNameFromClassName(const UString &className)
{
    // "TFoo" and "tFoo" both give "Foo"; "Foo" and the empty name are returned unchanged.
    if (!className.empty() && (className[0] == u'T' || className[0] == u't'))
        return className.substr(1);
    return className;
}

UString TatScripterLibrary::GetLibraryName() const
{
    // The class the instance was created from is used only when its class is exactly this one; a
    // derived library instance searches the list for its own class instead.
    if (FLibraryClass && FLibraryClass->Class == ClassType())
        return FLibraryClass->LibraryName();
    for (const TatLibraryListItem &item : LibraryList())
        if (item.LibraryClass->Class == ClassType())
            return item.LibraryClass->LibraryName();
    return LibraryNameFromClassName(ClassName());
}

// ---- the process-wide list --------------------------------------------------------------------

TatLibraryListItem &TatLibraryList::Add(const TatScripterLibraryClass *libraryClass, bool explicitLoad)
{
    // Duplicates are not checked, so registering a class twice adds two items and
    // FindByLibraryName returns the earlier one.
    return FItems.emplace_back(TatLibraryListItem{libraryClass, explicitLoad});
}

const TatLibraryListItem *TatLibraryList::FindByLibraryName(UStringView libName) const
{
    for (const TatLibraryListItem &item : FItems)
        if (SameText(item.LibraryClass->LibraryName(), libName))
            return &item;
    return nullptr;
}

void TatLibraryList::Remove(const TatScripterLibraryClass *libraryClass)
{
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if (it->LibraryClass == libraryClass || (libraryClass && it->LibraryClass->Class == libraryClass->Class)) {
            FItems.erase(it);
            return;
        }
}

TatLibraryList &LibraryList()
{
    static TatLibraryList list;
    return list;
}

void RegisterLibraryClass(const TatScripterLibraryClass *libraryClass, bool explicitLoad)
{
    LibraryList().Add(libraryClass, explicitLoad);
}

// ---- library files ------------------------------------------------------------------------------

UString ApplicationDir()
{
    std::error_code ec;
    // /proc/self/exe links to the running program; when it cannot be read, the current directory
    // is returned instead.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return fromUtf8(fs::current_path(ec).string());
    return fromUtf8(exe.parent_path().string());
}

UString ExpandSearchPathLine(const UString &line)
{
    // Only the first nine characters, the length of both macros, are compared without case, so
    // "$(appdir)/lib" becomes the program folder followed by "/lib".
    if (line.size() >= 9) {
        const UStringView head = UStringView(line).substr(0, 9);
        if (SameText(head, u"$(CURDIR)"))
            return u"." + line.substr(9);
        if (SameText(head, u"$(APPDIR)"))
            return ApplicationDir() + line.substr(9);
    }
    return line;
}

UString ChangeFileExt(const UString &fileName, const UString &ext)
{
    // Searching for '/' as well keeps a dot in a folder name from being taken as the extension:
    // "a.d/file" with ".pcu" gives "a.d/file.pcu", while "x.psc" gives "x.pcu".
    size_t dot = fileName.find_last_of(u"./");
    if (dot == UString::npos || fileName[dot] == u'/')
        return fileName + ext;
    return fileName.substr(0, dot) + ext;
}

namespace {

UString trimmed(const UString &s)
{
    size_t b = 0, e = s.size();
    // Every character up to and including space, control characters among them, counts as blank.
    while (b < e && s[b] <= u' ')
        ++b;
    while (e > b && s[e - 1] <= u' ')
        --e;
    return s.substr(b, e - b);
}

// The file in the folder: the exact name first, then a name that differs only in ASCII case
// (unit names are case-insensitive in scripts, file names on this platform are not).
UString fileInFolder(const UString &folder, const UString &name)
{
    if (name.empty())
        return {};
    std::error_code ec;
    const fs::path dir(toUtf8(folder));
    const fs::path exact = dir / toUtf8(name);
    if (fs::is_regular_file(exact, ec))
        return fromUtf8(fs::absolute(exact, ec).lexically_normal().string());
    // A folder that cannot be read ends the scan without error and gives an empty result, so the
    // search moves on to the next folder.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (SameText(fromUtf8(it->path().filename().string()), name) && it->is_regular_file(ec))
            return fromUtf8(fs::absolute(it->path(), ec).lexically_normal().string());
    }
    return {};
}

UString searchFolders(const TScripterLibraryOptions &options, const UString &first, const UString &second)
{
    // The lines are expanded and joined with ';', then walked segment by segment, so one
    // line may itself list several folders.
    UString joined;
    for (const UString &line : options.SearchPath) {
        // Blank lines are dropped, but other lines are expanded and joined untrimmed.
        if (trimmed(line).empty())
            continue;
        if (!joined.empty())
            joined += u';';
        joined += ExpandSearchPathLine(line);
    }
    size_t start = 0;
    // The <= lets a trailing ';' produce a final empty segment, which is then skipped; an empty
    // joined text yields a single empty segment and no match.
    while (start <= joined.size()) {
        size_t end = joined.find(u';', start);
        if (end == UString::npos)
            end = joined.size();
        UString folder = joined.substr(start, end - start);
        start = end + 1;
        if (folder.empty())
            continue;
        if (folder.back() != u'/')
            folder += u'/';
        if (UString f = fileInFolder(folder, first); !f.empty())
            return f;
        if (UString f = fileInFolder(folder, second); !f.empty())
            return f;
    }
    return {};
}

} // namespace

UString FindLibraryFile(const TScripterLibraryOptions &options, const UString &libraryName)
{
    return searchFolders(options, ChangeFileExt(libraryName, options.CompiledFileExt),
                         ChangeFileExt(libraryName, options.SourceFileExt));
}

UString FindFormFile(const TScripterLibraryOptions &options, const UString &fileName)
{
    return searchFolders(options, fileName, ChangeFileExt(fileName, options.FormFileExt));
}

} // namespace tarn
