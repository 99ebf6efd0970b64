// Class and record import over the meta-object system, run by a real scripter: properties,
// methods, enumerations, records, implicit registration, the import options, and the
// conversions between script values and typed values.
#include "engine/host/record_wrapper.h"
#include "engine/host/scripter.h"
#include "engine/qt/meta_classes.h"
#include "engine/qt/rtti_import.h"
#include "scripting/libs/program_libraries.h"

#include <QObject>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tarn {
namespace rtti_test {

// A gadget record with two integer properties and two invokable methods; the defaulted equality
// compares both fields, so a QVariant holding it compares field by field.
struct TPointRec {
    Q_GADGET
    Q_PROPERTY(int X MEMBER X)
    Q_PROPERTY(int Y MEMBER Y)
public:
    // Left uninitialised here, yet the record test expects a script-created TPointRec to read 0
    // for both fields.
    int X;
    int Y;
    bool operator==(const TPointRec &) const = default;
    // After the record test sets X=3, Y=-4 and shifts by 1, this gives 4 + (-3) = 1.
    Q_INVOKABLE int Sum() const { return X + Y; }
    // Changes the record in place; the script sees the new X through the same wrapper.
    Q_INVOKABLE void Shift(int d)
    {
        X += d;
        Y += d;
    }
};

// Another record type, to hand a record of the wrong type.
struct TSizeRec {
    // A gadget with its own meta-type, so a wrapper of it is refused where a TPointRec is
    // expected.
    Q_GADGET
    Q_PROPERTY(int W MEMBER W)
public:
    int W;
};

// The type of TGauge's Part property; its class is registered only by a recursive import or by
// auto-loading.
class TGaugePart : public TQtObject {
    Q_OBJECT
    Q_PROPERTY(int Teeth MEMBER FTeeth)
public:
    int FTeeth = 12;
};

// Its properties cover an accessor pair, a writable member, a read-only getter, an enumeration, a
// record and an object pointer.
class TGauge : public TQtObject {
    Q_OBJECT
    Q_PROPERTY(int Level READ Level WRITE SetLevel)
    Q_PROPERTY(QString Caption MEMBER FCaption)
    Q_PROPERTY(int Serial READ Serial)
    Q_PROPERTY(TMode Mode MEMBER FMode)
    Q_PROPERTY(TPointRec Origin MEMBER FOrigin)
    Q_PROPERTY(TGaugePart *Part READ Part)
public:
    // gmIdle is 0, gmRun 5 and gmStop 6, which is why the tests expect 6 after assigning gmStop
    // and 5 after 'GMRUN'.
    enum TMode { gmIdle, gmRun = 5, gmStop };
    Q_ENUM(TMode)
    enum TOption { goLoud = 1, goFast = 2, goWide = 4 };
    // goLoud | goWide gives mask 5, and mask 3 means goLoud | goFast.
    Q_DECLARE_FLAGS(TOptions, TOption)
    Q_FLAG(TOptions)

    Q_INVOKABLE explicit TGauge(QObject *parent = nullptr) : TQtObject(parent) {}

    int Level() const { return FLevel; }
    void SetLevel(int v) { FLevel = v; }
    // Has no WRITE in its property, so a script assignment fails with "cannot be written".
    int Serial() const { return 77; }
    // Points into the gauge itself, so the part lives exactly as long as the gauge.
    TGaugePart *Part() { return &FPart; }

    // Repeats the caption times times with sep between: caption "ab", 3 and "-" give "ab-ab-ab";
    // zero times gives an empty string.
    Q_INVOKABLE QString Describe(int times, const QString &sep) const
    {
        QStringList parts;
        for (int i = 0; i < times; ++i)
            parts << FCaption;
        return parts.join(sep);
    }
    // Hands a QVariant back unchanged, so a script string round-trips through the variant
    // conversions.
    Q_INVOKABLE QVariant Echo(const QVariant &v) const { return v; }
    // With the two-argument Scale this forms one script method of 2 arguments, 1 of them optional:
    // Scale(4) gives 40.
    Q_INVOKABLE int Scale(int a) const { return a * 10; }
    // Scale(4, 3) gives 12.
    Q_INVOKABLE int Scale(int a, int b) const { return a * b; }
    // Both arguments are references, so the script's variables are written back: a=1, b=2 become 2
    // and 1.
    Q_INVOKABLE void Swap(int &a, int &b) const { std::swap(a, b); }
    // Mix has no two-argument overload, so Mix(1, 2) compiles but fails when called.
    Q_INVOKABLE int Mix(int a) const { return a; }
    // Mix(1, 2, 3) + Mix(4) gives 6 + 4 = 10.
    Q_INVOKABLE int Mix(int a, int b, int c) const { return a + b + c; }
    // Takes the record by value: X=3, Y=-4 gives 3 + 4 = 7.
    Q_INVOKABLE int Distance(TPointRec p) const { return std::abs(p.X) + std::abs(p.Y); }
    // Returns a fresh record built from the level, for example 7 gives {7, -7}.
    Q_INVOKABLE TPointRec Corner() const { return {FLevel, -FLevel}; }
    // True only for the very same object; a TGaugePart is refused before the call.
    Q_INVOKABLE bool Same(TGauge *other) const { return other == this; }
    // Takes a class reference; section("::", -1) keeps the text after the last "::", dropping any
    // namespace, and a null reference yields "nil".
    Q_INVOKABLE QString ClassNameOf(const QMetaObject *meta) const
    {
        return meta ? QString(meta->className()).section("::", -1) : QString("nil");
    }

    int FLevel = 0;
    QString FCaption;
    TMode FMode = gmIdle;
    // Origin starts as {1, 2}; the record-copy test reads these values back.
    TPointRec FOrigin{1, 2};
    // Owned by value, so Part never returns null.
    TGaugePart FPart;

protected slots:
    // Protected, so an import with the default visibility leaves it out and one that includes
    // mvProtected brings it in.
    void Reset() { FLevel = 0; }
};
// Lets goLoud | goWide produce a TOptions rather than a plain int.
Q_DECLARE_OPERATORS_FOR_FLAGS(TGauge::TOptions)

// A host class that is no QObject: its published properties are its type information.
class TPlain : public TObject {
    // Registers the published-property hook below as this class's type information.
    TARN_HOST_CLASS_PUBLISHED(TPlain, TObject)
public:
    // The only property is Value: an Integer with a getter that reads the field as a 32-bit
    // integer and no setter.
    static std::span<const TatPropInfo> PublishedProperties()
    {
        // Static, so the returned span stays valid after the function returns.
        static const TatPropInfo props[] = {
            {u"Value", tkInteger, nullptr, nullptr,
             [](const TObject &o) { return Variant(std::int32_t(static_cast<const TPlain &>(o).Value)); }, nullptr},
        };
        return props;
    }
    int Value = 3;
};

} // namespace rtti_test

namespace {

using namespace rtti_test;

// gauge is declared before scripter, so the scripter is destroyed first and never outlives the
// object it was given.
class RttiImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Done before the scripter is built, in every test of this fixture.
        RegisterScriptingLibraries();
        scripter = std::make_unique<TatPascalScripter>();
    }
    // Runs function F of the script and returns its result.
    Variant run(const UString &source)
    {
        // Each call replaces the whole script, so a test can run several unrelated sources in a
        // row.
        scripter->SetSourceText(source);
        return scripter->ExecuteSubroutine(u"F");
    }
    std::string runError(const UString &source)
    {
        try {
            run(source);
        } catch (const std::exception &e) {
            return e.what();
        }
        return "<none>";
    }
    void importGauge()
    {
        // The last argument makes the import recursive, which also brings in TGaugePart and the
        // TMode constants.
        scripter->DefineClassByRTTI(QtHostClass<TGauge>(), UString(), kDefaultVisibilityFilter, true);
        scripter->DefineRecordByRTTI(QtRecordType<TPointRec>());
        // The script reaches this fixture's gauge under the name Gauge, so assignments in scripts
        // show up in its fields.
        scripter->AddObject(u"Gauge", &gauge);
    }

    TGauge gauge;
    std::unique_ptr<TatPascalScripter> scripter;
};

TEST_F(RttiImportTest, ScriptReadsAndWritesPropertiesAndCallsMethods)
{
    importGauge();
    const Variant r = run(u"function F;\r\n"
                          u"begin\r\n"
                          u"  Gauge.Level := 7;\r\n"
                          u"  Gauge.Caption := 'ab';\r\n"
                          u"  Result := Gauge.Describe(3, '-') + '|' + IntToStr(Gauge.Level * 2) + '|' + IntToStr(Gauge.Serial);\r\n"
                          u"end;");
    // 7 * 2 gives 14, and Serial always returns 77.
    EXPECT_EQ(toUtf8(r.toUString()), "ab-ab-ab|14|77");
    EXPECT_EQ(gauge.FLevel, 7);
    EXPECT_EQ(gauge.FCaption, "ab");
    EXPECT_EQ(toUtf8(run(u"function F; begin Result := Gauge.Echo('x') + Gauge.Echo(Gauge.Caption); end;").toUString()),
              "xab");
    // Integer results travel as 64-bit integers.
    EXPECT_EQ(run(u"function F; begin Result := Gauge.Level; end;").type(), varInt64);
}

// Writing a property that only has READ is refused at run time, with the property's name in the
// message.
TEST_F(RttiImportTest, ReadOnlyPropertyCannotBeAssigned)
{
    importGauge();
    const std::string error = runError(u"function F; begin Gauge.Serial := 1; end;");
    EXPECT_NE(error.find("Property 'Serial' cannot be written"), std::string::npos) << error;
}

TEST_F(RttiImportTest, OverloadIsChosenByArgumentCountAndVarArgumentsAreWrittenBack)
{
    importGauge();
    const Variant r = run(u"function F;\r\n"
                          u"var a, b;\r\n"
                          u"begin\r\n"
                          u"  a := 1; b := 2;\r\n"
                          u"  Gauge.Swap(a, b);\r\n"
                          u"  Result := IntToStr(Gauge.Scale(4)) + ',' + IntToStr(Gauge.Scale(4, 3)) + ',' + IntToStr(a) + IntToStr(b);\r\n"
                          u"end;");
    EXPECT_EQ(toUtf8(r.toUString()), "40,12,21");
    // Both C++ overloads of Scale share a single script method entry.
    const TatMethod *scale = scripter->ClassByName(u"TGauge")->MethodByName(u"Scale");
    EXPECT_EQ(scale->ArgCount(), 2);
    EXPECT_EQ(scale->DefArgCount, 1);
    // Overloads of 1 and 3 arguments: 2 arguments compile but no overload takes them.
    EXPECT_EQ(run(u"function F; begin Result := Gauge.Mix(1, 2, 3) + Gauge.Mix(4); end;").toInteger(), 10);
    const std::string error = runError(u"function F; begin Result := Gauge.Mix(1, 2); end;");
    EXPECT_NE(error.find("No overload of method 'Mix' takes 2 arguments"), std::string::npos) << error;
    const TatMethod *swap = scripter->ClassByName(u"TGauge")->MethodByName(u"Swap");
    // One bit per by-reference argument: bits 0 and 1 give 3.
    EXPECT_EQ(swap->ByRefArgMask, 3);
    // Argument names come from the meta-object's parameter names.
    EXPECT_EQ(toUtf8(swap->ArgDefs()[1].Name), "b");
}

TEST_F(RttiImportTest, EnumerationsAreConstantsAndAcceptNames)
{
    importGauge(); // recursive: the enumeration of the Mode property becomes constants
    EXPECT_EQ(run(u"function F; begin Gauge.Mode := gmStop; Result := Gauge.Mode; end;").toInteger(), 6);
    EXPECT_EQ(gauge.FMode, TGauge::gmStop);
    // A name given as text is matched regardless of case.
    EXPECT_EQ(run(u"function F; begin Gauge.Mode := 'GMRUN'; Result := Gauge.Mode; end;").toInteger(), 5);
}

TEST_F(RttiImportTest, ScriptCreatesRecordSetsFieldsPassesItAndFreesIt)
{
    importGauge();
    const Variant r = run(u"function F;\r\n"
                          u"var r, zero, d;\r\n"
                          u"begin\r\n"
                          u"  r := TPointRec.Create;\r\n"
                          u"  zero := r.X + r.Y;\r\n"
                          u"  r.X := 3; r.Y := -4;\r\n"
                          u"  d := Gauge.Distance(r);\r\n"
                          u"  r.Shift(1);\r\n"
                          u"  Result := IntToStr(zero) + ',' + IntToStr(d) + ',' + IntToStr(r.Sum) + ',' + IntToStr(r.X);\r\n"
                          u"  r.Free;\r\n"
                          u"end;");
    // zero is 0 from the fresh record, d is 7, and after Shift(1) X is 4 and Sum is 4 + (-3) = 1.
    EXPECT_EQ(toUtf8(r.toUString()), "0,7,1,4");

    // Free ends the wrapper's life.
    const Variant address = run(u"function F; var r; begin r := TPointRec.Create; r.Free; Result := r; end;");
    // The variable still holds the old address, but after Free no object is found there.
    EXPECT_EQ(TObject::FromAddress(TatVirtualMachine::ObjectFromVariant(address)), nullptr);
}

TEST_F(RttiImportTest, RecordPropertyGivesACopyUntilItIsAssignedBack)
{
    importGauge();
    const Variant r = run(u"function F;\r\n"
                          u"var o, again;\r\n"
                          u"begin\r\n"
                          u"  o := Gauge.Origin;\r\n"
                          u"  o.X := 9;\r\n"
                          u"  again := Gauge.Origin;\r\n"
                          u"  Result := again.X;\r\n"
                          u"  again.Free;\r\n"
                          u"  Gauge.Origin := o;\r\n"
                          u"  o.Free;\r\n"
                          u"end;");
    // Each read of Origin makes a new copy, so changing o leaves the second read at X = 1.
    EXPECT_EQ(r.toInteger(), 1);
    // Assigning the copy back writes X = 9 and carries over the untouched Y = 2.
    EXPECT_EQ(gauge.FOrigin.X, 9);
    EXPECT_EQ(gauge.FOrigin.Y, 2);
}

TEST_F(RttiImportTest, RecordMethodOnSomethingElseIsAnError)
{
    importGauge();
    // The record-method invoker bound to a member of the scripter's own instance.
    TMachineProc shift = scripter->ClassByName(u"TPointRec")->MethodByName(u"Shift")->Proc;
    scripter->DefineMethod(u"Shift", 1, tkNone, nullptr, shift);
    EXPECT_NE(runError(u"function F; begin Shift(1); end;").find("Cannot execute record method. No type info available."),
              std::string::npos);
}

TEST_F(RttiImportTest, WrongObjectsAndRecordsAreRefused)
{
    importGauge();
    struct Case {
        const char16_t *source;
        const char *message;
    } cases[] = {
        {u"function F; var s; begin s := TSizeRec.Create; try Result := Gauge.Distance(s); finally s.Free; end; end;",
         "Invalid class typecast"},
        {u"function F; begin Result := Gauge.Distance(12345); end;", "Invalid class typecast"},
        {u"function F; begin Result := Gauge.Same(Gauge.Part); end;", "Invalid class typecast"},
    };
    // Registered so scripts can create a TSizeRec and hand it where a TPointRec is wanted.
    scripter->DefineRecord(QtRecordType<TSizeRec>());
    for (const Case &c : cases) {
        SCOPED_TRACE(toUtf8(c.source));
        // The second runError after << runs only when the check fails, to print the actual
        // message.
        EXPECT_NE(runError(c.source).find(c.message), std::string::npos) << runError(c.source);
    }
    EXPECT_TRUE(run(u"function F; begin Result := Gauge.Same(Gauge); end;").toBoolean());
    // The class name TGauge passes its meta-object, so the result is "TGauge" followed by "nil".
    EXPECT_EQ(toUtf8(run(u"function F; begin Result := Gauge.ClassNameOf(TGauge) + Gauge.ClassNameOf(nil); end;")
                         .toUString()),
              "TGaugenil");
    // A plain number is no class reference and is refused like a wrong object.
    EXPECT_NE(runError(u"function F; begin Result := Gauge.ClassNameOf(4096); end;").find("Invalid class typecast"),
              std::string::npos);
}

TEST_F(RttiImportTest, AutoLoadRegistersTheClassOfAMemberImplicitly)
{
    scripter->AutoLoadClassUsingRTTI = true;
    scripter->AddObject(u"Gauge", &gauge);
    // Adding the object alone registers no class.
    EXPECT_EQ(scripter->ClassByName(u"TGauge"), nullptr);
    EXPECT_EQ(scripter->ClassByName(u"TGaugePart"), nullptr);

    // Compiling the member chain registers the class of each member through the import.
    EXPECT_EQ(run(u"function F; begin Result := Gauge.Part.Teeth + Gauge.Scale(2); end;").toInteger(), 32);
    ASSERT_NE(scripter->ClassByName(u"TGauge"), nullptr);
    EXPECT_TRUE(scripter->ClassByName(u"TGauge")->IsImplicit());
    TatClass *part = scripter->ClassByName(u"TGaugePart");
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(part->IsImplicit());
    EXPECT_NE(part->PropertyByName(u"Teeth"), nullptr);
}

TEST_F(RttiImportTest, ClassWithoutMetaObjectImportsItsPublishedProperties)
{
    // The filter holds only mvPublic, so the published Value property is left out.
    TatClass *entry = scripter->DefineClassByRTTI(TPlain::StaticClass(), UString(), {mvPublic});
    EXPECT_EQ(entry->PropertyByName(u"Value"), nullptr);
    // Overwriting with the default filter fills the same entry, which now has Value.
    scripter->DefineClassByRTTI(TPlain::StaticClass(), roOverwrite, false);
    EXPECT_NE(entry->PropertyByName(u"Value"), nullptr);

    TPlain plain;
    scripter->AddObject(u"Plain", &plain);
    EXPECT_EQ(run(u"function F; begin Result := Plain.Value; end;").toInteger(), 3);
}

TEST_F(RttiImportTest, ScriptCreatesAnObjectWithItsConstructor)
{
    importGauge();
    const Variant r = run(u"function F;\r\n"
                          u"var g, s;\r\n"
                          u"begin\r\n"
                          u"  g := TGauge.Create;\r\n"
                          u"  g.Level := 3;\r\n"
                          u"  s := g.Scale(g.Level);\r\n"
                          u"  g.Free;\r\n"
                          u"  Result := s;\r\n"
                          u"end;");
    // Level 3 scaled by 10 gives 30; s is read before Free, so the result survives the object.
    EXPECT_EQ(r.toInteger(), 30);
}

TEST_F(RttiImportTest, ImportRegistersAncestorsAndFollowsTheRedefineOption)
{
    TClass cls = QtHostClass<TGauge>();
    // A default import registers the QObject ancestor but is not recursive and keeps only public
    // members.
    TatClass *entry = scripter->DefineClassByRTTI(cls);
    ASSERT_NE(scripter->ClassByName(u"QObject"), nullptr);
    EXPECT_NE(entry->PropertyByName(u"objectName"), nullptr); // inherited from QObject
    EXPECT_EQ(entry->Ancestor(), scripter->ClassByName(u"QObject"));
    EXPECT_EQ(entry->MethodByName(u"Reset"), nullptr); // protected: filtered out
    EXPECT_EQ(scripter->ClassByName(u"TGaugePart"), nullptr); // not recursive
    EXPECT_EQ(scripter->InternalClass()->PropertyByName(u"gmStop"), nullptr);
    const int methods = entry->Methods().Count();

    // roNone leaves an existing entry exactly as it is.
    scripter->DefineClassByRTTI(cls, roNone, false);
    EXPECT_EQ(entry->Methods().Count(), methods);

    entry->DefineMethod(u"ByHand", 0, tkNone, nullptr, {});
    entry->RemoveProperty(u"Level");
    // roInclude adds back the removed Level and keeps the hand-made method, so the count grows by
    // one.
    scripter->DefineClassByRTTI(cls, roInclude, false);
    EXPECT_NE(entry->MethodByName(u"ByHand"), nullptr);
    EXPECT_NE(entry->PropertyByName(u"Level"), nullptr);
    EXPECT_EQ(entry->Methods().Count(), methods + 1);

    // roOverwrite rebuilds the entry: ByHand is gone, and the wider filter brings in the protected
    // Reset.
    scripter->DefineClassByRTTI(cls, roOverwrite, false, UString(), {mvPublic, mvProtected, mvPublished});
    EXPECT_EQ(entry->MethodByName(u"ByHand"), nullptr);
    EXPECT_NE(entry->MethodByName(u"Reset"), nullptr);
    EXPECT_NE(entry->PropertyByName(u"objectName"), nullptr);
}

TEST_F(RttiImportTest, RecursiveImportTakesMemberTypesAndCustomListsChooseProperties)
{
    importGauge();
    EXPECT_NE(scripter->ClassByName(u"TGaugePart"), nullptr);
    EXPECT_NE(scripter->InternalClass()->PropertyByName(u"gmStop"), nullptr);

    TDefineClassOptions options;
    options.FCustomProperties = true;
    // Names are matched without regard to case: "caption" selects Caption.
    options.FProperties = {u"caption"};
    TatClass *alias = scripter->Classes().DefineClass(QtHostClass<TGaugePart>(), options, u"TCaptioned");
    // An alias takes its members from the class under its own name.
    EXPECT_EQ(alias->Ancestor(), scripter->ClassByName(u"TGaugePart"));
    EXPECT_NE(alias->PropertyByName(u"Teeth"), nullptr);
    TatClass *gaugeEntry = scripter->Classes().DefineClass(QtHostClass<TGauge>(), [] {
        TDefineClassOptions o;
        o.FRedefine = roOverwrite;
        o.FCustomProperties = true;
        o.FProperties = {u"caption"};
        return o;
    }(), UString());
    // With a custom list only the listed properties are imported, so Level is absent.
    EXPECT_NE(gaugeEntry->PropertyByName(u"Caption"), nullptr);
    EXPECT_EQ(gaugeEntry->PropertyByName(u"Level"), nullptr);
}

TEST_F(RttiImportTest, MemberKindsOfQtTypes)
{
    struct Case {
        QMetaType type;
        TatTypeKind kind;
    } cases[] = {
        {QMetaType::fromType<int>(), tkInteger},
        {QMetaType::fromType<qint64>(), tkInt64},
        {QMetaType::fromType<bool>(), tkEnumeration},
        {QMetaType::fromType<double>(), tkFloat},
        {QMetaType::fromType<QString>(), tkUString},
        {QMetaType::fromType<QChar>(), tkWChar},
        {QMetaType::fromType<QVariant>(), tkVariant},
        {QMetaType::fromType<TGauge::TMode>(), tkEnumeration},
        {QMetaType::fromType<TGauge::TOptions>(), tkSet},
        {QMetaType::fromType<TGauge *>(), tkClass},
        {QMetaType::fromType<TPointRec>(), tkClass}, // a record travels as an object
        {QMetaType::fromType<const QMetaObject *>(), tkNone}, // a class reference
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type.name());
        // bool counts as an enumeration and a record as a class.
        EXPECT_EQ(ScrTypeKind(c.type), c.kind);
    }
}

// Typed values become Variants: results (ReturnOutputArgValue) and var arguments
// (SetInputArgValue) differ only for the Integer type.
TEST(RttiValues, TypedValuesAsVariants)
{
    TGauge gauge;
    struct Case {
        const char *name;
        QVariant typed;
        TVarType outputType;
        TVarType inputType;
        std::int64_t value;
    } cases[] = {
        {"Boolean", QVariant(true), varBoolean, varBoolean, -1},
        {"Integer", QVariant(int(-5)), varInt64, varInteger, -5},
        {"other ordinal", QVariant::fromValue(quint16(65535)), varInt64, varInt64, 65535},
        {"Int64", QVariant(qint64(1) << 40), varInt64, varInt64, std::int64_t(1) << 40},
        {"enumeration", QVariant::fromValue(TGauge::gmRun), varInt64, varInt64, 5},
        {"set", QVariant::fromValue(TGauge::TOptions(TGauge::goLoud | TGauge::goWide)), varInteger, varInteger, 5},
        {"object", QVariant::fromValue(&gauge), varInt64, varInt64,
         std::int64_t(reinterpret_cast<std::intptr_t>(TObject::AddressOf(&gauge)))},
        {"nil", QVariant::fromValue(static_cast<TGauge *>(nullptr)), varInt64, varInt64, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Results become 64-bit for every ordinal but a set.
        const Variant out = OutputVariantOf(ValueOf(c.typed));
        // Only a plain int stays a 32-bit Integer here; for every other case the two agree.
        const Variant in = InputArgVariantOf(ValueOf(c.typed));
        EXPECT_EQ(out.type(), c.outputType);
        EXPECT_EQ(in.type(), c.inputType);
        // True converts to -1, and an object converts to its address, nil to 0.
        EXPECT_EQ(out.toInt64(), c.value);
        EXPECT_EQ(in.toInt64(), c.value);
    }
    // Text outside ASCII survives the conversion unchanged.
    EXPECT_EQ(toUtf8(OutputVariantOf(ValueOf(QVariant(QString("Grün")))).toUString()), "Grün");
    EXPECT_EQ(OutputVariantOf(ValueOf(QVariant(2.5))).toDouble(), 2.5);

    // A record is copied into a new wrapper, which the receiver owns.
    TPointRec p{4, 5};
    // The record is copied into a new heap wrapper; the caller must delete it.
    const Variant wrapped = OutputVariantOf(ValueOf(QVariant::fromValue(p)));
    auto *w = TGenericRecordWrapper::FromAddress(TatVirtualMachine::ObjectFromVariant(wrapped));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ClassName(), u"TPointRec");
    EXPECT_EQ(static_cast<TPointRec *>(w->Rec())->Y, 5);
    p.Y = 6;
    // Changing the original after the conversion leaves the copy at 5.
    EXPECT_EQ(static_cast<TPointRec *>(w->Rec())->Y, 5);
    delete w;
}

TEST(RttiValues, ScriptValuesAsTypedValues)
{
    TGauge gauge;
    const Variant gaugeRef = ObjectToVariant(&gauge);
    struct Case {
        const char *name;
        QMetaType type;
        Variant value;
        QVariant expected;
    } cases[] = {
        {"Boolean from True", QMetaType::fromType<bool>(), Variant(true), QVariant(true)},
        {"Boolean from 0.4", QMetaType::fromType<bool>(), Variant(0.4), QVariant(true)},
        {"Boolean from 0", QMetaType::fromType<bool>(), Variant(std::int32_t(0)), QVariant(false)},
        {"Integer from real", QMetaType::fromType<int>(), Variant(2.5), QVariant(2)},
        {"Integer from text", QMetaType::fromType<int>(), Variant(u"3,6"), QVariant(4)},
        {"Int64", QMetaType::fromType<qint64>(), Variant(std::int64_t(1) << 40), QVariant(qint64(1) << 40)},
        {"real", QMetaType::fromType<double>(), Variant(std::int32_t(3)), QVariant(3.0)},
        {"text", QMetaType::fromType<QString>(), Variant(std::int32_t(12)), QVariant(QString("12"))},
        {"enumeration by number", QMetaType::fromType<TGauge::TMode>(), Variant(std::int32_t(6)),
         QVariant::fromValue(TGauge::gmStop)},
        {"enumeration by name", QMetaType::fromType<TGauge::TMode>(), Variant(u"gmrun"),
         QVariant::fromValue(TGauge::gmRun)},
        {"set from mask", QMetaType::fromType<TGauge::TOptions>(), Variant(std::int32_t(3)),
         QVariant::fromValue(TGauge::TOptions(TGauge::goLoud | TGauge::goFast))},
        {"set from names", QMetaType::fromType<TGauge::TOptions>(),
         Variant::createVector({Variant(u"goWide"), Variant(u"goLoud")}),
         QVariant::fromValue(TGauge::TOptions(TGauge::goLoud | TGauge::goWide))},
        {"object", QMetaType::fromType<TGauge *>(), gaugeRef, QVariant::fromValue(&gauge)},
        {"nil object", QMetaType::fromType<TGauge *>(), Variant(std::int32_t(0)),
         QVariant::fromValue(static_cast<TGauge *>(nullptr))},
        {"variant", QMetaType::fromType<QVariant>(), Variant(u"v"), QVariant(QString("v"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScrPrepareValue(c.type, c.value), c.expected);
    }

    TPointRec p{7, 8};
    // A wrapper around a stack record; nothing in this test deletes p.
    TGenericRecordWrapper w(*QtRecordType<TPointRec>(), &p);
    const QVariant copy = ScrPrepareValue(QMetaType::fromType<TPointRec>(), ObjectToVariant(&w));
    // The prepared value is a copy of the wrapped record, so X reads 7.
    EXPECT_EQ(copy.value<TPointRec>().X, 7);

    TGaugePart part;
    const struct {
        const char *name;
        QMetaType type;
        Variant value;
    } refused[] = {
        {"object of another class", QMetaType::fromType<TGauge *>(), ObjectToVariant(&part)},
        {"address of no object", QMetaType::fromType<TGauge *>(), Variant(std::int64_t(0x1234))},
        {"record of another type", QMetaType::fromType<TSizeRec>(), ObjectToVariant(&w)},
        {"object for a record", QMetaType::fromType<TPointRec>(), gaugeRef},
    };
    // Each of these is rejected with the same "Invalid class typecast" text.
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        try {
            ScrPrepareValue(c.type, c.value);
            ADD_FAILURE() << "accepted";
        } catch (const Exception &e) {
            EXPECT_STREQ(e.what(), "Invalid class typecast");
        }
    }
}

} // namespace
} // namespace tarn

#include "rtti_import_test.moc"
