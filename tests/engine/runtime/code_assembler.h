#pragma once
// Hand-built instruction lists for machine tests and benchmarks. The assembler drives the
// script's own code-generation operations (AppendInstruction, labels), so what it builds
// is laid out exactly as compiled code is.
#include "engine/runtime/errors.h"
#include "engine/runtime/script.h"
#include "engine/runtime/scripter_link.h"
#include "engine/runtime/virtual_machine.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarn::test {

// A machine whose platform operations record instead of showing anything.
class TestMachine : public TatVirtualMachine {
public:
    using TatVirtualMachine::TatVirtualMachine;
    void MachineShowMessage(const UString &message) override { messages.push_back(message); }
    bool MachineInputQuery(const UString &, const UString &, UString &value) override
    {
        value = inputAnswer;
        return true;
    }
    int MachineMessageBox(const UString &text, int, const UString &) override
    {
        messages.push_back(text);
        return 1;
    }
    // Runs the test's pause hook once, then ends the pause.
    void WaitWhilePaused() override
    {
        ++pauses;
        if (onPause)
            onPause(*this);
        SetPaused(false);
    }

    std::vector<UString> messages;
    UString inputAnswer;
    int pauses = 0;
    std::function<void(TestMachine &)> onPause;
};

inline TatScript::MachineFactory testMachineFactory()
{
    return [](TatScript &s) { return std::make_unique<TestMachine>(s); };
}

// A script with a TestMachine, optionally linked to a scripter fake.
struct TestScript {
    explicit TestScript(TatScripterLink *link = nullptr) : script(link, testMachineFactory()) {}
    TestMachine &vm() { return static_cast<TestMachine &>(*script.VirtualMachine()); }
    TatScript script;
};

class CodeAssembler {
public:
    explicit CodeAssembler(TatScript &script) : s_(script) {}

    TSimplifiedCode &Op(TInstruction op)
    {
        TSimplifiedCode *c = s_.AppendInstruction(op);
        c->vDebugInfo = std::uint32_t(position_);
        return *c;
    }
    // Source position given to the following instructions (a character position).
    CodeAssembler &At(int position)
    {
        position_ = position;
        return *this;
    }

    // Routine entry; the routine is declared in the script info with its argument count.
    // Also defines a label of the routine's name for calls to it.
    TSimplifiedCode &Prepare(const UString &name, int locals, int args = 0, bool isFunction = true)
    {
        s_.DefineLabel(name);
        TSimplifiedCode &c = Op(inPrepare);
        c.vInteger = locals;
        c.vString = name;
        TatRoutineInfo *r = s_.ScriptInfo().DeclareRoutine(name, &c, isFunction);
        for (int i = 0; i < args; ++i)
            r->DeclareVariable(u"arg" + IntToUStr(i), -1, i, moNone);
        return c;
    }
    TSimplifiedCode &PushInt(long long v)
    {
        TSimplifiedCode &c = Op(inPushInteger);
        c.vInt64 = v;
        return c;
    }
    TSimplifiedCode &PushDouble(double v)
    {
        TSimplifiedCode &c = Op(inPushDouble);
        c.vDouble = v;
        return c;
    }
    TSimplifiedCode &PushStr(const UString &v)
    {
        TSimplifiedCode &c = Op(inPushString);
        c.vString = v;
        return c;
    }
    TSimplifiedCode &PushConst(TatConstant k)
    {
        TSimplifiedCode &c = Op(inPushConst);
        c.vByte = k;
        return c;
    }
    // Any instruction whose operand is one slot or count in vInteger.
    TSimplifiedCode &Slot(TInstruction op, int slot, int byteOperand = 0)
    {
        TSimplifiedCode &c = Op(op);
        c.vInteger = slot;
        c.vByte = std::uint8_t(byteOperand);
        return c;
    }
    // A jump-like instruction whose vInteger refers to a label.
    TSimplifiedCode &Jump(TInstruction op, const UString &label)
    {
        TSimplifiedCode &c = Op(op);
        s_.ReferenceLabel(label);
        return c;
    }
    TSimplifiedCode &Call(const UString &label, int args)
    {
        TSimplifiedCode &c = Jump(inCall, label);
        c.vByte = std::uint8_t(args);
        return c;
    }
    // inTryFinally / inTryExcept: handler block at `handler`, block end at `end`.
    TSimplifiedCode &Try(TInstruction op, const UString &handler, const UString &end)
    {
        TSimplifiedCode &c = Jump(op, handler);
        secondTargets_.emplace_back(&c, end);
        return c;
    }
    void Label(const UString &name) { s_.DefineLabel(name); }

    // Resolves the try blocks' second targets and marks the code compiled.
    void Finish()
    {
        for (auto &[c, label] : secondTargets_) {
            TLabelSpec *l = s_.FindLabel(label);
            c->vInteger2 = l ? std::int32_t(l->Address + 1) : -1;
        }
        s_.FinishCompile(false);
    }

private:
    TatScript &s_;
    int position_ = 0;
    std::vector<std::pair<TSimplifiedCode *, UString>> secondTargets_;
};

// ---- a registry fake ----------------------------------------------------------------------

struct FakeClass;
struct FakeObject {
    explicit FakeObject(FakeClass *c, std::vector<Variant> i = {}) : cls(c), items(std::move(i)) {}
    FakeClass *cls = nullptr;
    std::vector<Variant> items; // what the default property indexes
};
struct FakeMember {
    FakeMember(UString n, TMachineProc p = {}, TMachineProc s = {}, int args = -1, int defArgs = 0)
        : name(std::move(n)), proc(p), setter(s), argCount(args), defArgCount(defArgs)
    {
    }
    UString name;
    TMachineProc proc;   // method procedure or property getter
    TMachineProc setter; // property setter
    int argCount = -1;   // method arguments; -1: not described
    int defArgCount = 0; // of which have defaults
};
struct FakeClass {
    explicit FakeClass(UString n) : name(std::move(n)) {}
    UString name;
    FakeClass *parent = nullptr;
    std::vector<FakeMember> methods;
    std::vector<FakeMember> properties;
    TatDefaultProperty defaultProperty;
};

class FakeScripter : public TatScripterLink {
public:
    std::vector<FakeClass *> classes;
    std::vector<void *> defaultInstances;
    bool optionExplicit = false;
    int runningChanges = 0;

    int ClassCount() const override { return int(classes.size()); }
    TatClass *ClassByIndex(int i) const override
    {
        return (i >= 0 && i < ClassCount()) ? reinterpret_cast<TatClass *>(classes[size_t(i)]) : nullptr;
    }
    UString ClassName(const TatClass *c) const override { return fc(c)->name; }
    int MethodCount(const TatClass *c) const override { return int(fc(c)->methods.size()); }
    UString MethodName(const TatClass *c, int i) const override { return fc(c)->methods[size_t(i)].name; }
    TMachineProc MethodProc(const TatClass *c, int i) const override { return fc(c)->methods[size_t(i)].proc; }
    int PropertyCount(const TatClass *c) const override { return int(fc(c)->properties.size()); }
    UString PropertyName(const TatClass *c, int i) const override { return fc(c)->properties[size_t(i)].name; }
    TMachineProc PropertyGetter(const TatClass *c, int i) const override { return fc(c)->properties[size_t(i)].proc; }
    TMachineProc PropertySetter(const TatClass *c, int i) const override
    {
        return fc(c)->properties[size_t(i)].setter;
    }
    bool ObjectInheritsFrom(void *object, const TatClass *cls) const override
    {
        for (FakeClass *k = static_cast<FakeObject *>(object)->cls; k; k = k->parent)
            if (k == fc(cls))
                return true;
        return false;
    }
    TatClass *ClassOfObject(void *object) const override
    {
        return reinterpret_cast<TatClass *>(static_cast<FakeObject *>(object)->cls);
    }
    bool DefaultPropertyOf(void *object, TatDefaultProperty &out) const override
    {
        FakeClass *k = static_cast<FakeObject *>(object)->cls;
        if (!k || !(k->defaultProperty.Getter || k->defaultProperty.Setter))
            return false;
        out = k->defaultProperty;
        return true;
    }
    void *DefaultInstance(int i) const override
    {
        return (i >= 0 && i < int(defaultInstances.size())) ? defaultInstances[size_t(i)] : nullptr;
    }
    void *ScriptInstance(TatScript &, int) const override { return nullptr; }
    int InternalObjectClassIndex(TatScript &) const override { return -1; }
    bool OptionExplicit() const override { return optionExplicit; }
    void CheckRunningChanged(TatVirtualMachine &) override { ++runningChanges; }
    bool MethodArgInfo(const TatClass *c, int i, int &argCount, int &defArgCount) const override
    {
        const FakeMember &m = fc(c)->methods[size_t(i)];
        argCount = m.argCount;
        defArgCount = m.defArgCount;
        return m.argCount >= 0;
    }
    void LoadUnitLibrary(TatScript &, const UString &unitName, bool isDefault, bool) override
    {
        loadedUnits.push_back(unitName + (isDefault ? u"(default)" : u""));
    }
    void GetImplicitClassRecords(std::vector<TatImplicitClassRecord> &out) const override { out = implicitClasses; }
    void ScriptSourceChanged(TatScript &) override { ++sourceChanges; }

    std::vector<UString> loadedUnits;
    std::vector<TatImplicitClassRecord> implicitClasses;
    int sourceChanges = 0;

private:
    static FakeClass *fc(const TatClass *c) { return reinterpret_cast<FakeClass *>(const_cast<TatClass *>(c)); }
};

// Wraps a lambda as a host handler.
struct HostFn {
    std::function<void(TatVirtualMachine &)> fn;
    TMachineProc proc()
    {
        return {[](void *o, TatVirtualMachine &m) { static_cast<HostFn *>(o)->fn(m); }, this};
    }
};

} // namespace tarn::test
