// The scripter's side of script objects, script forms and host forms: the classes scripts
// make them with, the directive hooks of class and form scripts, DefineFormClass, AddForm
// and AddDataModule.
#include "engine/host/host_call.h"
#include "engine/host/libraries.h"
#include "engine/host/script_object.h"
#include "engine/host/scripter.h"
#include "engine/host/rtti_import.h"
#include "engine/host/classes.h"
#include "engine/runtime/errors.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarn {

namespace {

// TScriptBaseObject.Create: an object of the scripter's ScriptBaseObjectClass for the class
// the script named.
void scriptObjectCreate(void *, TatVirtualMachine &m)
{
    TatScripterRegistry *registry = RegistryOf(m);
    TClass cls = registry ? registry->ScriptBaseObjectClass() : TScriptBaseObject::StaticClass();
    TScriptBaseObject *object = ConstructScriptObject(cls);
    if (!object)
        m.RuntimeError(FormatMessage(u"Class %s cannot be created by scripts", {cls ? cls->ClassName() : UString()}));
    try {
        object->CreateFromScript(m);
    } catch (...) {
        delete object;
        throw;
    }
    m.ReturnOutputArg(ObjectToVariant(object));
}

// <script-form class>.Create(AOwner): the form the factory makes for the calling machine.
void scriptFormCreate(void *, TatVirtualMachine &m)
{
    TScriptFormFactory *factory = ScriptFormFactory();
    if (!factory)
        m.RuntimeError(u"DefaultScriptFormClass class not specified. Please add unit \"ScripterInit\" to the uses "
                       u"clause of your application");
    TObject *owner = InputArgObject(m, 0);
    m.ReturnOutputArg(ObjectToVariant(factory->CreateScriptForm(owner, m)));
}

// A component property of a form class: the component of that name the object owns.
void formComponentGetter(void *, TatVirtualMachine &m)
{
    auto *owner = dynamic_cast<TComponent *>(CurrentHostObject(m));
    m.ReturnOutputArg(ObjectToVariant(owner ? owner->FindComponent(m.CurrentPropertyName()) : nullptr));
}

UString readTextFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string bytes = text.str();
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
        bytes.erase(0, 3);
    return fromUtf8(bytes);
}

UString replaceExtension(const UString &name, const UString &ext)
{
    if (ext.empty())
        return name;
    std::filesystem::path p(toUtf8(name));
    p.replace_extension(toUtf8(ext));
    return fromUtf8(p.string());
}

} // namespace

void TatCustomScripter::SetScriptBaseObjectClass(TClass cls)
{
    if (cls == FScriptBaseObjectClass)
        return;
    FScriptBaseObjectClass = cls;
    TatClass *entry = DefineClass(TScriptBaseObject::StaticClass());
    if (!entry->MethodByName(u"Create"))
        entry->DefineMethod(u"Create", 0, tkClass, TScriptBaseObject::StaticClass(),
                            TMachineProc{&scriptObjectCreate, nullptr}, true);
}

void TatCustomScripter::SetScriptFormClass(TClass cls)
{
    if (cls == FScriptFormClass)
        return;
    TScriptFormFactory *factory = ScriptFormFactory();
    if (cls && !(factory && factory->ImplementsScriptBasedForm(cls)))
        throw EatDefinitionError(FormatMessage(
            u"Invalid value for property ScriptFormClass. Class %s does not implement interface IScriptBasedForm",
            {cls->ClassName()}));
    FScriptFormClass = cls;
    RegisterScriptFormClass();
}

void TatCustomScripter::RegisterScriptFormClass()
{
    if (!FScriptFormClass)
        return;
    // Scripts reach the form's own members (meta-object import where one is installed).
    TatClass *entry = DefineClassByRTTI(FScriptFormClass, {}, kDefaultVisibilityFilter, true, roNone);
    entry->DefineMethod(u"Create", 1, tkClass, FScriptFormClass, TMachineProc{&scriptFormCreate, nullptr}, true, 0,
                        u"AOwner:TComponent");
}

TatScript *TatCustomScripter::ScriptOfObject(TatVirtualMachine &machine, TObject *object)
{
    if (TatScript *script = ObjectRunScript(object))
        return script;
    if (object && FScriptFormClass && object->InheritsFrom(FScriptFormClass)) {
        auto *form = dynamic_cast<IScriptBasedForm *>(object);
        if (!form)
            machine.RuntimeError(u"IScriptBasedForm not found in ScriptFormClass");
        return form->GetRunScript();
    }
    return nullptr;
}

void TatCustomScripter::PrepareScriptClass(TatScript &script, const UString &)
{
    // "Self" resolves while the class script compiles; in each run script it is the instance.
    DefineSelfProperty(*this, script);
}

UString TatCustomScripter::PrepareFormScript(TatScript &script, const UString &className, const UString &fileName)
{
    DefineSelfProperty(*this, script);
    if (!script.DesignFormResource().empty()) {
        if (TScriptFormFactory *factory = ScriptFormFactory())
            factory->PrepareFormClass(*this, script, className, script.DesignFormResource());
        return script.DesignFormResource();
    }
    // A form file is looked up like a library file: the name as written, then with the
    // form-file extension, in the current folder and along the search path.
    std::vector<UString> folders{u""};
    for (const UString &line : LibOptions.SearchPath)
        if (line.find_first_not_of(u" \t") != UString::npos)
            folders.push_back(ExpandSearchPathLine(line));
    UString resource;
    bool found = false;
    for (const UString &candidate : {fileName, replaceExtension(fileName, LibOptions.FormFileExt)}) {
        for (const UString &folder : folders) {
            std::filesystem::path p = folder.empty() ? std::filesystem::path(toUtf8(candidate))
                                                     : std::filesystem::path(toUtf8(folder)) / toUtf8(candidate);
            std::error_code ec;
            if (std::filesystem::is_regular_file(p, ec)) {
                resource = readTextFile(p);
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    if (!found)
        script.CompileError(FormatMessage(u"Form file '%s' not found", {fileName}), script.ScanningPosition());
    if (TScriptFormFactory *factory = ScriptFormFactory())
        factory->PrepareFormClass(*this, script, className, resource);
    return resource;
}

TatClass *TatCustomScripter::DefineFormClass(TComponent *form, const UString &formClassName)
{
    if (!form)
        throw EatDefinitionError(u"Invalid class on call to DefineClass");
    // Under another name the class is a class of its own derived from the form's, so that
    // the form, added under that class, shows these properties.
    TClass ref = form->ClassType();
    if (!formClassName.empty() && !SameText(formClassName, ref->ClassName()))
        ref = ScriptClassRef(formClassName, ref);
    TatClass *cls = DefineClass(ref, formClassName);
    for (int i = 0; i < form->ComponentCount(); ++i) {
        const TComponent *component = form->Components(i);
        if (!component->Name().empty())
            cls->DefineProp(component->Name(), tkClass, TMachineProc{&formComponentGetter, nullptr}, {},
                            component->ClassType());
    }
    return cls;
}

void TatCustomScripter::AddForm(TComponent *form, const UString &formClassName)
{
    if (!form || form->Name().empty())
        throw EatDefinitionError(u"Cannot add form without a name");
    AddComponent(form);
    TatClass *cls = DefineFormClass(form, formClassName);
    if (TatProperty *p = InternalClass()->PropertyByName(form->Name()))
        p->PropertyClass = cls->ClassRef();
}

void TatCustomScripter::AddDataModule(TComponent *dataModule, const UString &dataModuleClassName)
{
    if (!dataModule || dataModule->Name().empty())
        throw EatDefinitionError(u"Cannot add data module without a name");
    AddComponent(dataModule);
    TatClass *cls = DefineFormClass(dataModule, dataModuleClassName);
    if (TatProperty *p = InternalClass()->PropertyByName(dataModule->Name()))
        p->PropertyClass = cls->ClassRef();
}

} // namespace tarn
