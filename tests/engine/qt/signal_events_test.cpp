// Qt signals as events scripts bind: a small QObject host component whose signals carry 0,
// 1 and 2 arguments and one by reference; assigning, replacing and detaching routines by the
// set and unset modes; the broker's events; the instance destroyed while bound; failures of
// routines run from a signal.
#include "engine/host/scripter.h"
#include "engine/qt/signal_events.h"
#include "engine/runtime/errors.h"

#include <QObject>
#include <QString>
#include <gtest/gtest.h>

#include <memory>

namespace tarn {

// A host component that is both a QObject, so moc gives it signals and a meta object, and a
// TComponent that scripts can hold. The Fixture gives an adapter to four of its signals; refused
// gets none and is used to test the failing assignment.
class TEmitter : public QObject, public TComponent {
    Q_OBJECT
    TARN_HOST_CLASS(TEmitter, TComponent)
public:
    TEmitter() = default;

signals:
    void pinged();
    void valueChanged(int value);
    void renamed(const QString &name, int count);
    void adjust(int &value);
    void refused(double ratio); // no adapter for its signature
};

namespace {

std::string text(const UString &s) { return toUtf8(s); }

// Each test builds its own emitter and scripter, so bindings, the log and the static error handler
// never carry over from one test to the next.
struct Fixture {
    Fixture()
    {
        // Qt looks signals up by normalized signature, so "renamed(QString,int)" is the spelling
        // that matches the declared const QString & parameter.
        for (const char *signature : {"pinged()", "valueChanged(int)", "renamed(QString,int)", "adjust(int&)"}) {
            const int index = TEmitter::staticMetaObject.indexOfSignal(signature);
            EXPECT_GE(index, 0) << signature;
            DefineSignalEventAdapter(TEmitter::staticMetaObject.method(index));
        }
        emitter = std::make_unique<TEmitter>();
        s = std::make_unique<TatPascalScripter>();
        // The class gets one event property per signal, named On plus the signal's name with its
        // first letter raised, such as valueChanged to OnValueChanged; test 230 relies on this.
        DefineSignalEvents(*s->DefineClass(TEmitter::StaticClass()), TEmitter::staticMetaObject);
        // The tests read log, lastText and lastInt right after a signal, so assignments made by
        // the script routines land in these fixture members.
        s->AddObject(u"Emitter", emitter.get());
        s->AddVariable(u"Log", log);
        s->AddVariable(u"LastText", lastText);
        s->AddVariable(u"LastInt", lastInt);
    }
    // The error handler is static and may capture a test's local variable, so it is cleared before
    // that local goes out of scope.
    ~Fixture() { TatQtSignalDispatcher::SetErrorHandler({}); }

    // The fixed routines come first and main becomes the main block. Setting a new source drops
    // earlier bindings, so every binding a test needs must come from one run or from routines of
    // that source. The log is cleared so that only output caused by signals remains.
    void run(const UString &main)
    {
        s->SetSourceText(u"procedure Pinged; begin Log := Log + 'pinged;'; end;\r\n"
                         u"procedure Other; begin Log := Log + 'other;'; end;\r\n"
                         u"procedure Changed(Value: Integer); begin LastInt := Value; Log := Log + 'changed;'; end;\r\n"
                         u"procedure Renamed(Name: string; Count: Integer);\r\n"
                         u"begin LastText := Name; LastInt := Count; Log := Log + 'renamed;'; end;\r\n"
                         u"procedure Adjust(var Value: Integer); begin Value := Value + 100; end;\r\n"
                         u"procedure Fails; begin LastInt := 1 div 0; end;\r\n"
                         u"procedure Assign(Routine: string); begin Emitter.OnPinged := Routine; end;\r\n"
                         u"procedure Detach; begin Emitter.OnPinged := nil; end;\r\n"
                         u"begin\r\n" +
                         main + u"\r\nend.");
        s->Execute();
        log.clear();
    }
    // Emitting on the same thread runs the bound routines before emit returns, so the log already
    // holds their output when it is read here.
    std::string ping()
    {
        log.clear();
        emit emitter->pinged();
        return text(log);
    }

    std::unique_ptr<TEmitter> emitter;
    UString log, lastText;
    std::int32_t lastInt = 0;
    // Declared last, the scripter is destroyed first, before the emitter and the variables it
    // writes to.
    std::unique_ptr<TatPascalScripter> s;
};

TEST(SignalEvents, SignalsRunTheirRoutinesWithTheirArguments)
{
    Fixture f;
    ASSERT_NE(f.s->ClassByName(u"TEmitter")->PropertyByName(u"OnValueChanged"), nullptr);
    f.run(u"Emitter.OnPinged := 'Pinged'; Emitter.OnValueChanged := 'Changed';"
          u"Emitter.OnRenamed := 'Renamed'; Emitter.OnAdjust := 'Adjust';");

    EXPECT_EQ(f.ping(), "pinged;");
    emit f.emitter->valueChanged(7);
    EXPECT_EQ(f.lastInt, 7);
    // The non-ASCII name checks that the QString argument reaches the script's string intact.
    emit f.emitter->renamed(QStringLiteral("Grüße"), 3);
    EXPECT_EQ(f.lastText, u"Grüße");
    EXPECT_EQ(f.lastInt, 3);
    int value = 5;
    emit f.emitter->adjust(value);
    EXPECT_EQ(value, 105) << "reference arguments take the routine's var value back";
}

TEST(SignalEvents, ReadingBackAndTheHostsOwnConnections)
{
    Fixture f;
    int hostCalls = 0;
    // A connection the host makes itself, used below to check that binding a routine leaves it
    // alone.
    QObject::connect(f.emitter.get(), &TEmitter::pinged, [&] { ++hostCalls; });
    f.s->SetSourceText(u"begin Result := Emitter.OnPinged; end.");
    // An unbound event reads back as this fixed text, and the broker reports no routine name for
    // it.
    EXPECT_EQ(text(f.s->Execute().toUString()), "@0000-0000");
    EXPECT_EQ(text(f.s->EventBroker().GetAssignedRoutineName(f.emitter.get(), u"OnPinged", f.s.get())), "");

    f.s->SetSourceText(u"procedure Pinged; begin end;\r\nbegin Emitter.OnPinged := 'Pinged'; Result := Emitter.OnPinged; end.");
    // A bound event reads back as the identity of the running script in brackets, followed by the
    // routine name.
    const UString expected = u"[" + IntToUStr(TatCustomScripter::ScriptIdentity(f.s->CurrentScript())) + u"]Pinged";
    EXPECT_EQ(f.s->Execute().toUString(), expected);
    // The lower-case "onpinged" still finds the binding, so the broker matches event names without
    // regard to case.
    EXPECT_EQ(text(f.s->EventBroker().GetAssignedRoutineName(f.emitter.get(), u"onpinged", f.s.get())), "Pinged");
    emit f.emitter->pinged();
    EXPECT_EQ(hostCalls, 1) << "binding a routine leaves other connections alone";
}

TEST(SignalEvents, ReplacingAndDetachingByTheModes)
{
    Fixture f;
    // A new source would clear the script and its bindings: routines of one source assign.
    f.run(u"");
    // Assigning and detaching through subroutines of the loaded source keeps its earlier bindings,
    // which a new source would clear.
    auto assign = [&](const UString &routine) { f.s->ExecuteSubroutine(u"Assign", Variant(routine)); };
    auto detach = [&] { f.s->ExecuteSubroutine(u"Detach"); };

    // With add-on-top, each new routine runs before the earlier ones, which gives "other;pinged;".
    f.s->EventSetMode = esAddEventOnTop;
    assign(u"Pinged");
    assign(u"Other");
    EXPECT_EQ(f.ping(), "other;pinged;");

    f.s->EventUnsetMode = euPreviousEvent;
    detach();
    EXPECT_EQ(f.ping(), "pinged;") << "the first assignment stays";

    f.s->EventSetMode = esReplaceEvent;
    assign(u"Other");
    EXPECT_EQ(f.ping(), "other;");

    f.s->EventUnsetMode = euClearEvent;
    detach();
    EXPECT_EQ(f.ping(), "");
}

TEST(SignalEvents, AssignmentWithoutAdapterFails)
{
    Fixture f;
    try {
        f.run(u"Emitter.OnRefused := 'Other';");
        FAIL() << "assigned";
    } catch (const EatScripterRuntime &e) {
        // Comparing find to 0 requires the message to start with this text, which includes the
        // signal's signature.
        EXPECT_EQ(text(e.OriginalMessage()).find("Event adapter not defined for 'OnRefused' property (void(double))"), 0u)
            << text(e.OriginalMessage());
    }
}

TEST(SignalEvents, BrokerEventsAndNamesThroughTheBroker)
{
    Fixture f;
    f.run(u"");
    TatScripterEventBroker &broker = f.s->EventBroker();
    // Binding straight through the broker, without a script assignment, still yields a dispatcher
    // for the component.
    TatEventDispatcher *d = broker.SetEvent(f.emitter.get(), u"OnPinged", u"Pinged", f.s.get(), epReplaceCall);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->IsComponent());
    bool execute = false;
    int asked = 0;
    // The hook is asked before every run and can stop it by leaving run false: the first ping logs
    // nothing, the second logs once, and asked ends at 2.
    f.s->OnExecuteEvent() = [&](TatEventDispatcher &dispatcher, bool &run) {
        ++asked;
        EXPECT_EQ(&dispatcher, d);
        run = execute;
    };
    EXPECT_EQ(f.ping(), "");
    execute = true;
    EXPECT_EQ(f.ping(), "pinged;");
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(d->Unset());
    EXPECT_EQ(f.ping(), "");
    // For a component with no name, the built handler name is the event name without its "On"
    // prefix.
    EXPECT_EQ(text(f.s->BuildEventHandlerName(f.emitter.get(), u"OnPinged")), "Pinged") << "an unnamed component";
}

TEST(SignalEvents, InstanceDestroyedWhileBound)
{
    Fixture f;
    f.run(u"Emitter.OnPinged := 'Pinged'; Emitter.OnValueChanged := 'Changed';");
    TatScripterEventBroker &broker = f.s->EventBroker();
    ASSERT_EQ(broker.DispatcherCount(), 2);
    // Destroying the emitter empties each dispatcher's instance. UnsetAllEvents then keeps both
    // dispatchers and has no object to act on.
    f.emitter.reset();
    for (int i = 0; i < broker.DispatcherCount(); ++i)
        EXPECT_EQ(broker.Dispatcher(i)->Instance(), nullptr);
    broker.UnsetAllEvents();
    EXPECT_EQ(broker.DispatcherCount(), 2);
    f.s.reset(); // the broker goes with nothing to restore
}

TEST(SignalEvents, RoutineFailuresGoToTheErrorHandler)
{
    Fixture f;
    std::string reported;
    TatQtSignalDispatcher::SetErrorHandler([&](const std::exception &e) { reported = e.what(); });
    f.run(u"Emitter.OnPinged := 'Fails';");
    // The routine's division by zero is caught on the signal's side and handed to the handler, so
    // it does not come out of emit.
    EXPECT_NO_THROW(emit f.emitter->pinged());
    EXPECT_NE(reported.find("RUNTIME ERROR"), std::string::npos) << reported;
}

TEST(SignalEvents, QtValuesConvertBothWays)
{
    struct Case {
        QVariant qt;
        std::string script;
    };
    const Case cases[] = {
        {QVariant(true), "True"},
        {QVariant(-3), "-3"},
        {QVariant(qlonglong(1) << 40), "1099511627776"},
        {QVariant(2.5), "2.5"},
        {QVariant(QStringLiteral("text")), "text"},
        {QVariant(QChar(u'Z')), "Z"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.script);
        // The conversion reads the value through its meta type and a raw pointer to its data.
        const Variant v = VariantFromQt(k.qt.metaType(), k.qt.constData());
        EXPECT_EQ(text(v.toUString()), k.script);
        // The target starts as a default value of the same type, and VariantToQt writes the
        // converted value into its storage.
        QVariant back(k.qt.metaType());
        ASSERT_TRUE(VariantToQt(v, k.qt.metaType(), back.data()));
        EXPECT_EQ(back, k.qt);
    }
    // The length is given because the data is raw bytes and includes 0xff.
    const QByteArray bytes("\x01\xff", 2);
    const Variant v = VariantFromQt(QMetaType::fromType<QByteArray>(), &bytes);
    EXPECT_EQ(v.toBytes(), (TBytes{0x01, 0xff}));
    // There is no conversion into QObject *, and the call reports this with false.
    EXPECT_FALSE(VariantToQt(v, QMetaType::fromType<QObject *>(), nullptr));
}

} // namespace
} // namespace tarn

#include "signal_events_test.moc"
