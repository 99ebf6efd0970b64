#pragma once
// Calls library routines the way compiled scripts do: a routine whose arguments are pushed on
// the machine's stack, then the host call instruction on the library's default instance,
// then the output slot (or a by-reference argument) as the result. The registry is the
// scripter's own registry with the program's libraries registered and loaded.
#include "engine/host/classes.h"
#include "engine/host/host_call.h"
#include "engine/host/scripter_registry.h"
#include "engine/runtime/code_assembler.h"
#include "engine/runtime/errors.h"
#include "engine/runtime/variant_test_util.h"
#include "scripting/libs/program_libraries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarn::test {

class LibMachine : public TestMachine {
public:
    using TestMachine::TestMachine;
    bool MachineInputQuery(const UString &caption, const UString &prompt, UString &value) override
    {
        queries.push_back(caption + u"|" + prompt + u"|" + value);
        value = inputAnswer;
        return inputOk;
    }
    std::vector<UString> queries;
    bool inputOk = true;
};

class LibRegistry : public TatScripterRegistry {
public:
    LibRegistry()
    {
        RegisterScriptingLibraries();
        InitializeRegistry();
        LoadLibrary(u"qrvmTBytes", true, false);
        LoadLibrary(u"uHEXFunction", true, false);
    }
    void *ScriptInstance(TatScript &, int) const override { return nullptr; }
    int InternalObjectClassIndex(TatScript &) const override { return InternalClass()->Index(); }
};

// One argument of a call: its value, and whether the routine receives it by reference
// (the call then passes a reference to a local holding the value).
struct Arg {
    Variant value;
    bool byRef = false;
    Arg(Variant v) : value(std::move(v)) {}
    Arg(const char16_t *s) : value(s) {}
    Arg(int v) : value(std::int32_t(v)) {}
    Arg(double v) : value(v) {}
    static Arg Ref(Variant v)
    {
        Arg a(std::move(v));
        a.byRef = true;
        return a;
    }
};

struct LibCall {
    explicit LibCall(LibRegistry &registry) : r(registry) {}
    LibRegistry &r;
    std::function<void(LibMachine &)> setup; // before the run (answers for input boxes)
    std::unique_ptr<TatScript> lastScript;
    LibMachine *lastMachine = nullptr;

    // The routine `name` of the library whose default instance is `instance` ("General",
    // "qrvmTBytes", "uHEXFunction") called with the arguments. The result is the output
    // value, or with resultArg >= 0 the value of that argument after the call; "!" and the
    // message when the run failed.
    enum class Kind { Method, Getter, Setter, ObjectMethod, ClassMethod };
    Variant lastResult;

    std::string call(const UString &instance, const UString &name, std::vector<Arg> args, int resultArg = -1)
    {
        return run(Kind::Method, instance, name, std::move(args), resultArg);
    }
    std::string get(const UString &instance, const UString &name) { return run(Kind::Getter, instance, name, {}); }
    std::string set(const UString &instance, const UString &name, Arg value)
    {
        return run(Kind::Setter, instance, name, {std::move(value)});
    }
    // A method without arguments on the object; a class method on the registry class.
    std::string callOn(const Variant &object, const UString &className, const UString &name)
    {
        return run(Kind::ObjectMethod, className, name, {Arg(object)});
    }
    std::string callClass(const UString &className, const UString &name)
    {
        return run(Kind::ClassMethod, className, name, {});
    }

    std::string run(Kind kind, const UString &owner, const UString &name, std::vector<Arg> args, int resultArg = -1)
    {
        int inst = -1;
        TatClass *cls = nullptr;
        if (kind == Kind::ObjectMethod || kind == Kind::ClassMethod) {
            cls = r.ClassByName(owner);
        } else {
            inst = r.DefaultInstances().IndexOf(owner);
            EXPECT_GE(inst, 0) << toUtf8(owner);
            cls = r.DefaultInstances().GetItem(inst)->atClass();
        }
        if (!cls)
            return "<no class " + toUtf8(owner) + ">";
        const bool property = kind == Kind::Getter || kind == Kind::Setter;
        const int n = int(args.size());
        std::vector<Variant> values;
        for (const Arg &a : args)
            values.push_back(a.value);
        // Kept until the next call, so that lastMachine can be inspected.
        lastScript = std::make_unique<TatScript>(&r, [](TatScript &s) { return std::make_unique<LibMachine>(s); });
        TatScript &script = *lastScript;
        CodeAssembler a(script);
        a.Prepare(u"T", 1, n);
        for (int i = 0; i < n; ++i)
            a.Slot(args[size_t(i)].byRef ? inPushVarByRef : inPushVar, i - n);
        TSimplifiedCode &c = a.Op(kind == Kind::ClassMethod ? inCallClassProc : inCallProc);
        c.vInteger = kind == Kind::ClassMethod ? cls->Index() : inst;
        c.vByte = std::uint8_t(kind == Kind::Setter ? 255 : kind == Kind::ObjectMethod ? 0 : n);
        c.vSmallInt = property ? 0 : 1;
        c.vString = name;
        c.vString2 = cls->Name();
        TatMember *found = property ? static_cast<TatMember *>(cls->PropertyByName(name)) : cls->MethodByName(name);
        if (!found)
            return "<no member " + toUtf8(name) + ">";
        const int member = found->Index();
        c.vSave2() = EncodeMemberReference(member, cls->Index(),
                                           kind == Kind::Getter ? mkGetter : kind == Kind::Setter ? mkSetter : mkMethod);
        if (resultArg >= 0)
            a.Slot(inPushVar, resultArg - n);
        else
            a.Slot(inPushOutput, 0);
        a.Op(inRet);
        a.Finish();
        auto &vm = static_cast<LibMachine &>(*script.VirtualMachine());
        lastMachine = &vm;
        if (setup)
            setup(vm);
        std::vector<TatVarRec> recs;
        for (Variant &v : values)
            recs.push_back(TatVarRec::VariantOf(v));
        try {
            lastResult = vm.ExecuteSubroutine(u"T", std::span<const TatVarRec>(recs));
            return describeValue(lastResult);
        } catch (const EatScripterRuntime &e) {
            lastResult = Variant();
            // The message the routine raised, without the machine's decoration.
            std::string msg = toUtf8(e.OriginalMessage());
            return "!" + msg.substr(0, msg.find(" when evaluating instruction"));
        }
    }

    // Byte arrays show their bytes: "Bytes:41 42".
    static std::string describeValue(const Variant &v)
    {
        if (v.isArray() && v.arrayElementType() == varByte && v.arrayDimCount() == 1) {
            std::string s = "Bytes:";
            const TBytes b = v.toBytes();
            static const char *hex = "0123456789ABCDEF";
            for (size_t i = 0; i < b.size(); ++i) {
                if (i)
                    s += ' ';
                s += hex[b[i] >> 4];
                s += hex[b[i] & 15];
            }
            return s;
        }
        return describe(v);
    }
};

inline Variant bytes(std::initializer_list<std::uint8_t> b) { return Variant::fromBytes(TBytes(b)); }

} // namespace tarn::test
