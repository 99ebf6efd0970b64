#pragma once
// A tiny class registry for the fuzz target and its seeds: two classes with a method and a
// property each, and one object per class. Object addresses from the script are checked
// against the live objects, as a real registry must do with values a script can forge.
#include "engine/runtime/scripter_link.h"
#include "engine/runtime/virtual_machine.h"

#include <cstdint>
#include <vector>

namespace tarn::fuzz {

struct Obj {
    int cls;
    Variant value;
};

class FuzzRegistry : public TatScripterLink {
public:
    explicit FuzzRegistry(bool reversed = false) : reversed_(reversed)
    {
        objects_[0].cls = 0; // a TFoo
        objects_[1].cls = 1; // a TBar
    }
    // Names in registry order: "TFoo", "TBar" (or the other way round).
    int ClassCount() const override { return 2; }
    TatClass *ClassByIndex(int i) const override
    {
        return (i == 0 || i == 1) ? reinterpret_cast<TatClass *>(std::intptr_t(i + 1)) : nullptr;
    }
    UString ClassName(const TatClass *c) const override { return name(idx(c)); }
    int MethodCount(const TatClass *) const override { return 1; }
    UString MethodName(const TatClass *, int) const override { return u"Twice"; }
    TMachineProc MethodProc(const TatClass *, int i) const override
    {
        if (i != 0)
            return {};
        return {[](void *, TatVirtualMachine &m) {
                    // Wraps as the machine's own Integer arithmetic would, without overflow.
                    m.ReturnOutputArg(Variant(std::int32_t(std::uint32_t(m.GetInputArgAsInteger(0)) * 2u)));
                },
                nullptr};
    }
    int PropertyCount(const TatClass *) const override { return 1; }
    UString PropertyName(const TatClass *, int) const override { return u"Value"; }
    TMachineProc PropertyGetter(const TatClass *, int) const override
    {
        return {[](void *o, TatVirtualMachine &m) {
                    auto *self = static_cast<FuzzRegistry *>(o);
                    if (Obj *obj = self->live(m.CurrentObject()))
                        m.ReturnOutputArg(obj->value);
                },
                const_cast<FuzzRegistry *>(this)};
    }
    TMachineProc PropertySetter(const TatClass *, int) const override
    {
        return {[](void *o, TatVirtualMachine &m) {
                    auto *self = static_cast<FuzzRegistry *>(o);
                    if (Obj *obj = self->live(m.CurrentObject()))
                        obj->value = m.GetInputArg(0);
                },
                const_cast<FuzzRegistry *>(this)};
    }
    bool ObjectInheritsFrom(void *object, const TatClass *cls) const override
    {
        Obj *o = live(object);
        return o && cls && UString(baseName(o->cls)) == ClassName(cls);
    }
    TatClass *ClassOfObject(void *object) const override
    {
        Obj *o = live(object);
        if (!o)
            return nullptr;
        const int at = FindClassIndexNear(*this, 0, baseName(o->cls));
        return ClassByIndex(at);
    }
    bool DefaultPropertyOf(void *, TatDefaultProperty &) const override { return false; }
    void *DefaultInstance(int i) const override { return (i == 0 || i == 1) ? live(&objects_[i]) : nullptr; }
    void *ScriptInstance(TatScript &, int) const override { return nullptr; }
    int InternalObjectClassIndex(TatScript &) const override { return -1; }
    void LoadUnitLibrary(TatScript &, const UString &, bool, bool) override {}
    void PrepareExternalRoutine(TatScript &, TatRoutineInfo &) override {}

    // The registry position of a class name, for encoding member references.
    int IndexOf(const UString &className) const { return FindClassIndexNear(*this, 0, className); }
    void *Object(int i) const { return &objects_[i]; }

private:
    static const char16_t *baseName(int i) { return i == 0 ? u"TFoo" : u"TBar"; }
    UString name(int i) const { return (i == 0 || i == 1) ? baseName(reversed_ ? 1 - i : i) : UString(); }
    static int idx(const TatClass *c) { return int(reinterpret_cast<std::intptr_t>(c)) - 1; }
    Obj *live(void *p) const
    {
        for (auto &o : objects_)
            if (p == &o)
                return &o;
        return nullptr;
    }

    bool reversed_;
    mutable Obj objects_[2];
};

} // namespace tarn::fuzz
