// Event binding without Qt: a host component with event properties of C++ signatures, the
// adapters of TatEventDispatcherOf, scripts assigning and reading events, the set and unset
// modes, the broker's own operations and events, and the life cycles around bindings
// (instances, scripts and scripters going away).
#include "engine/host/event_broker.h"
#include "engine/host/scripter.h"
#include "host_test_util.h"

#include <gtest/gtest.h>

#include <memory>

namespace tarn::test {
namespace {

// Converts to UTF-8 so that gtest prints readable values.
std::string text(const UString &s) { return toUtf8(s); }

// Method-kind type infos stand for event types; kNotAnEvent, of kind tkInteger, exists only to be
// refused by DefineEventAdapter.
const TatTypeInfo kNotifyEvent{tkMethod, u"TNotifyEvent", {}};
const TatTypeInfo kKeyEvent{tkMethod, u"TKeyEvent", {}};
const TatTypeInfo kCloseEvent{tkMethod, u"TCloseEvent", {}}; // no adapter is ever registered
const TatTypeInfo kNotAnEvent{tkInteger, u"Integer", {}};

using NotifySig = TatEventSignature<TObject *>;
using KeySig = TatEventSignature<TObject *, int &, UString>;

// A host component whose three event fields are published through the getter and setter lambdas of
// PublishedProperties.
class TButton : public TComponent {
    TARN_HOST_CLASS_PUBLISHED(TButton, TComponent)
public:
    static std::span<const TatPropInfo> PublishedProperties();
    TMethod FOnClick, FOnKey, FOnClose;
    void Click() { NotifySig::Call(FOnClick, this); }
    // Key is passed as int&, so a handler with a var parameter can change it before it is
    // returned: KeyPressed turns 21 into 42.
    int Key(int key, const UString &text)
    {
        KeySig::Call(FOnKey, this, key, text);
        return key;
    }
};

// The published getters receive a const object; the const_cast lets one helper serve both getters
// and setters.
TButton &button(const TObject &o) { return const_cast<TButton &>(static_cast<const TButton &>(o)); }

// Fills the last four fields of a TatPropInfo: two nulls, then a getter and a setter of the named
// TMethod field.
#define BUTTON_EVENT(field)                                                                   \
    nullptr, nullptr, [](const TObject &o) { return button(o).field; },                       \
        [](TObject &o, const TMethod &m) { button(o).field = m; }

std::span<const TatPropInfo> TButton::PublishedProperties()
{
    static const TatPropInfo props[] = {
        {u"OnClick", tkMethod, &kNotifyEvent, nullptr, BUTTON_EVENT(FOnClick)},
        {u"OnKey", tkMethod, &kKeyEvent, nullptr, BUTTON_EVENT(FOnKey)},
        {u"OnClose", tkMethod, &kCloseEvent, nullptr, BUTTON_EVENT(FOnClose)},
    };
    return props;
}

// A host object that is not a component.
class TTicker : public TObject {
    // Not a TComponent, so a dispatcher on it reports IsComponent false.
    TARN_HOST_CLASS_PUBLISHED(TTicker, TObject)
public:
    static std::span<const TatPropInfo> PublishedProperties()
    {
        static const TatPropInfo props[] = {
            {u"OnTick", tkMethod, &kNotifyEvent, nullptr, nullptr, nullptr,
             [](const TObject &o) { return static_cast<const TTicker &>(o).FOnTick; },
             [](TObject &o, const TMethod &m) { static_cast<TTicker &>(o).FOnTick = m; }},
        };
        return props;
    }
    TMethod FOnTick;
    void Tick() { NotifySig::Call(FOnTick, this); }
};

// A handler of the host's own: counts its calls and notes them in the log.
struct NativeHandler {
    int calls = 0;
    UString *log = nullptr;
    // Static so that NotifySig::Bind can pair it with `this` as its data pointer; method() thus
    // gives equal TMethods on every call, which the tests compare with ==.
    static void Click(void *data, TObject *)
    {
        auto *self = static_cast<NativeHandler *>(data);
        ++self->calls;
        if (self->log)
            *self->log += u"native;";
    }
    TMethod method() { return NotifySig::Bind(&Click, this); }
};

// A Pascal scripter that knows TButton, with the objects Button1 and Button2 and a host
// variable Log the routines write to.
struct Fixture {
    Fixture()
    {
        // Adapters are defined for TNotifyEvent and TKeyEvent only, so any assignment to OnClose
        // finds no adapter.
        TatEventDispatcherOf<TObject *>::DefineAdapter(&kNotifyEvent);
        TatEventDispatcherOf<TObject *, int &, UString>::DefineAdapter(&kKeyEvent);
        b1.SetName(u"Button1");
        b2.SetName(u"Button2");
        s = std::make_unique<TatPascalScripter>();
        s->DefineClass(TButton::StaticClass());
        s->AddObject(u"Button1", &b1);
        s->AddObject(u"Button2", &b2);
        // The scripter writes Log into this member, so tests read f.log after a run or a click.
        s->AddVariable(u"Log", log);
    }
    // Sets the script's source (routines A, B and Clicked log their names) and runs `main`.
    void run(const UString &main)
    {
        // Setting the source again on each run clears the script, and with it its bindings, before
        // the new main block runs; the routines append their names to Log so tests see which ran
        // and in what order.
        s->SetSourceText(u"procedure A(Sender: TObject); begin Log := Log + 'A;'; end;\r\n"
                         u"procedure B(Sender: TObject); begin Log := Log + 'B;'; end;\r\n"
                         u"procedure Clicked(Sender: TObject);\r\n"
                         u"begin\r\n"
                         u"  if Sender = Button1 then Log := Log + 'clicked Button1;'\r\n"
                         u"  else Log := Log + 'clicked other;';\r\n"
                         u"end;\r\n"
                         u"procedure SelfDetach(Sender: TObject);\r\n"
                         u"begin Log := Log + 'detach;'; Button1.OnClick := nil; end;\r\n"
                         u"procedure KeyPressed(Sender: TObject; var Key: Integer; Text: string);\r\n"
                         u"begin Log := Log + Text + ';'; Key := Key * 2; end;\r\n"
                         u"begin\r\n" +
                         main + u"\r\nend.");
        s->Execute();
    }
    // Runs one more statement in the same script without recompiling it.
    std::string clickLog()
    {
        // Clears the log, fires Button1's click and returns everything the handlers logged.
        log.clear();
        b1.Click();
        return text(log);
    }

    // Gives Button1 the host's own click handler, noting "native;" in the log.
    void nativeOnClick()
    {
        // With the log attached, the native call appears in the same sequence as the script
        // routines.
        native.log = &log;
        b1.FOnClick = native.method();
    }

    TButton b1, b2;
    UString log;
    NativeHandler native;
    // Members are destroyed in reverse order, so the scripter goes before the buttons and can
    // still restore their handlers.
    std::unique_ptr<TatPascalScripter> s;
};

TEST(EventBinding, ScriptRoutineRunsWithTheEventArguments)
{
    Fixture f;
    // Both buttons share Clicked, and the Sender argument tells them apart.
    f.run(u"Button1.OnClick := 'Clicked'; Button2.OnClick := 'Clicked'; Button1.OnKey := 'KeyPressed';");
    EXPECT_EQ(f.clickLog(), "clicked Button1;");
    f.log.clear();
    f.b2.Click();
    EXPECT_EQ(text(f.log), "clicked other;");

    f.log.clear();
    EXPECT_EQ(f.b1.Key(21, u"typed"), 42) << "var parameters write back";
    EXPECT_EQ(text(f.log), "typed;");
}

TEST(EventBinding, ReadingAnEventGivesTheRoutineLabelOrTheHandlerAddresses)
{
    Fixture f;
    // Without any handler the property reads as "@0000-0000".
    f.run(u"Log := Button1.OnClick;");
    EXPECT_EQ(text(f.log), "@0000-0000") << "no handler";

    NativeHandler native;
    f.b1.FOnClick = native.method();
    // A handler of the host reads as '@' followed by upper-case hex digits, never as a routine
    // label.
    f.run(u"Log := Button1.OnClick;");
    EXPECT_EQ(f.log.front(), u'@');
    EXPECT_NE(text(f.log), "@0000-0000");
    EXPECT_EQ(f.log.find_first_of(u"abcdef"), UString::npos) << "upper-case digits";

    f.log.clear();
    f.run(u"Button1.OnClick := 'Clicked'; Log := Button1.OnClick;");
    // A script routine reads as its script's identity in brackets followed by the routine name.
    const UString label =
        u"[" + IntToUStr(TatCustomScripter::ScriptIdentity(f.s->CurrentScript())) + u"]Clicked";
    EXPECT_EQ(f.log, label);
    // The property name is matched regardless of case, and the broker gives the bare routine name.
    EXPECT_EQ(text(f.s->EventBroker().GetAssignedRoutineName(&f.b1, u"onclick", f.s.get())), "Clicked");
}

TEST(EventBinding, ALabelReadBackCanBeAssignedToAnotherEvent)
{
    Fixture f;
    // The label read from Button1 is accepted on assignment; Clicked then runs with Button2 as
    // Sender.
    f.run(u"Button1.OnClick := 'Clicked'; Button2.OnClick := Button1.OnClick;");
    f.log.clear();
    f.b2.Click();
    EXPECT_EQ(text(f.log), "clicked other;");
}

TEST(EventBinding, ALabelOfAnotherScriptFollowsThatScript)
{
    Fixture f;
    f.run(u"Button1.OnClick := 'A';");
    TatScript *first = f.s->CurrentScript();
    f.s->SetCurrentScript(&f.s->Scripts().Add());
    // The second script assigns the first script's label, so the routine is looked up in the
    // script the label names.
    f.s->SetSourceText(u"begin Button2.OnClick := Button1.OnClick; end.");
    f.s->Execute();
    f.log.clear();
    f.b2.Click();
    EXPECT_EQ(text(f.log), "A;") << "runs in the first script";

    // Deleting the first script unsets both bindings to it, including the one made by the second
    // script.
    f.s->Scripts().Delete(f.s->Scripts().IndexOf(first));
    EXPECT_FALSE(f.b1.FOnClick.Assigned());
    EXPECT_FALSE(f.b2.FOnClick.Assigned()) << "bound to the script that went away";
}

TEST(EventBinding, AnEventTypeWithoutAdapterIsRefused)
{
    Fixture f;
    try {
        f.run(u"Button1.OnClose := 'Clicked';");
        FAIL() << "assigned";
    } catch (const EatScripterRuntime &e) {
        // The message must begin with this text; the field stays unassigned.
        EXPECT_EQ(text(e.OriginalMessage()).find("Event adapter not defined for 'OnClose' property (TCloseEvent)"), 0u)
            << text(e.OriginalMessage());
    }
    EXPECT_FALSE(f.b1.FOnClose.Assigned());
}

TEST(EventBinding, SetModesPlaceTheNewRoutineAgainstThePreviousOne)
{
    struct Case {
        TEventSetMode mode;
        const char *fired;
    };
    // Replace keeps only B; on top puts each new routine before the previous handler, on bottom
    // after it; two dispatchers remain in every mode.
    const Case cases[] = {
        {esReplaceEvent, "B;"},
        {esAddEventOnTop, "B;A;native;"},
        {esAddEventOnBottom, "native;A;B;"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.mode));
        Fixture f;
        f.nativeOnClick();
        f.s->EventSetMode = k.mode;
        f.run(u"Button1.OnClick := 'A'; Button1.OnClick := 'B';");
        EXPECT_EQ(f.clickLog(), k.fired);
        EXPECT_EQ(f.s->EventBroker().DispatcherCount(), 2);
    }
}

TEST(EventBinding, UnsetModesDecideWhatAnEmptyValueLeaves)
{
    struct Case {
        TEventUnsetMode mode;
        const char16_t *value;
        const char *fired; // after A on top of the native handler, then B on top of A
        int dispatchers;
    };
    // Each case first sets A and then B on top of the native handler, then unsets with '', nil or
    // 0, all taken as empty; the mode alone decides what runs and how many dispatchers stay.
    const Case cases[] = {
        {euReplaceNil, u"''", "", 3},           // a dispatcher standing for no handler
        {euOriginalEvent, u"nil", "native;", 0}, // back to the host's handler
        {euClearEvent, u"0", "", 2},            // nothing at all
        {euPreviousEvent, u"''", "A;native;", 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(int(k.mode));
        Fixture f;
        f.nativeOnClick();
        f.s->EventSetMode = esAddEventOnTop;
        f.s->EventUnsetMode = k.mode;
        f.run(u"Button1.OnClick := 'A'; Button1.OnClick := 'B'; Button1.OnClick := " + UString(k.value) + u";");
        EXPECT_EQ(f.clickLog(), k.fired);
        EXPECT_EQ(f.s->EventBroker().DispatcherCount(), k.dispatchers);
    }
}

TEST(EventBinding, ClearedEventReadsAsNoHandler)
{
    Fixture f;
    f.s->EventUnsetMode = euClearEvent;
    // After a clear the property reads as if nothing had ever been assigned.
    f.run(u"Button1.OnClick := 'A'; Button1.OnClick := ''; Log := Button1.OnClick;");
    EXPECT_EQ(text(f.log), "@0000-0000");
}

TEST(EventBinding, NilDispatcherRunsNeitherMainBlockNorPreviousHandler)
{
    Fixture f;
    NativeHandler native;
    f.b1.FOnClick = native.method();
    // The default unset mode installs a dispatcher for the empty value: a click runs neither the
    // native handler nor the main block, whose "main;" would otherwise appear.
    f.run(u"Log := Log + 'main;'; Button1.OnClick := '';");
    EXPECT_EQ(f.clickLog(), "");
    EXPECT_EQ(native.calls, 0);
}

TEST(EventBinding, RoutineMayDetachItsOwnEventWhileItRuns)
{
    Fixture f;
    f.nativeOnClick();
    f.s->EventSetMode = esAddEventOnTop;
    f.s->EventUnsetMode = euOriginalEvent;
    // SelfDetach unsets its own binding while it runs; the handler after it still runs on that
    // click, and only that handler runs on the next.
    f.run(u"Button1.OnClick := 'SelfDetach';");
    EXPECT_EQ(f.clickLog(), "detach;native;") << "the handler after it still runs";
    EXPECT_EQ(f.clickLog(), "native;");
    EXPECT_EQ(f.s->EventBroker().DispatcherCount(), 0);
}

TEST(EventBinding, DeclaringAHandlerKeepsTheBindings)
{
    Fixture f;
    f.run(u"Button1.OnClick := 'A';");
    // Declaring Button1Click adds it to the source text without dropping the binding of A.
    f.s->DeclareEventHandler(f.s->BuildEventHandlerName(&f.b1, u"OnClick"));
    bool declared = false;
    for (const UString &line : f.s->SourceCode())
        declared = declared || line.find(u"Button1Click") != UString::npos;
    EXPECT_TRUE(declared);
    EXPECT_EQ(f.s->EventBroker().DispatcherCount(), 1);
    EXPECT_EQ(f.clickLog(), "A;");
}

TEST(EventBinding, BrokerEventsAskAndTell)
{
    Fixture f;
    TatScripterEventBroker &broker = f.s->EventBroker();
    f.run(u"");
    NativeHandler native;
    f.b1.FOnClick = native.method();

    bool refuse = true;
    UString asked;
    // Refusing in OnSettingEvent makes SetEvent return nullptr and leaves the previous handler in
    // place.
    f.s->OnSettingEvent() = [&](TatScripterEventBroker &, TObject *instance, const UString &prop,
                                const UString &routine, TatCustomScripter *, TatEventPlacement, bool &procede) {
        asked = prop + u"=" + routine;
        EXPECT_EQ(instance, &f.b1);
        procede = !refuse;
    };
    EXPECT_EQ(broker.SetEvent(&f.b1, u"OnClick", u"A", f.s.get(), epTopCall), nullptr);
    EXPECT_EQ(text(asked), "OnClick=A");
    EXPECT_EQ(f.b1.FOnClick, native.method()) << "refused: nothing installed";

    refuse = false;
    TatEventDispatcher *told = nullptr;
    f.s->OnSetEvent() = [&](TatEventDispatcher &d) { told = &d; };
    TatEventDispatcher *d = broker.SetEvent(&f.b1, u"OnClick", u"A", f.s.get(), epTopCall);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(told, d);
    // With epTopCall the previous native handler becomes both the old call and the call run after
    // A.
    EXPECT_EQ(d->OldCall(), native.method());
    EXPECT_EQ(d->AfterCall(), native.method());
    EXPECT_EQ(d->Instance(), &f.b1);
    EXPECT_TRUE(d->IsComponent());

    bool execute = false;
    // OnExecuteEvent can skip the script routine, while the handler after it still runs.
    f.s->OnExecuteEvent() = [&](TatEventDispatcher &, bool &run) { run = execute; };
    EXPECT_EQ(f.clickLog(), "");
    EXPECT_EQ(native.calls, 1) << "the previous handler still runs";
    execute = true;
    EXPECT_EQ(f.clickLog(), "A;");

    f.s->OnUnsettingEvent() = [&](TatEventDispatcher &, bool &procede) { procede = false; };
    // Unsetting fails when OnUnsettingEvent refuses it or when the routine name differs; "a" then
    // matches "A", and the native handler is put back.
    EXPECT_FALSE(broker.UnsetEvent(&f.b1, u"OnClick", u"A", nullptr));
    f.s->OnUnsettingEvent() = nullptr;
    EXPECT_FALSE(broker.UnsetEvent(&f.b1, u"OnClick", u"Other", nullptr));
    EXPECT_TRUE(broker.UnsetEvent(&f.b1, u"OnClick", u"a", nullptr)) << "case ignored, unqualified";
    EXPECT_EQ(f.b1.FOnClick, native.method());
    EXPECT_EQ(broker.DispatcherCount(), 0);
}

TEST(EventBinding, UnsettingFromTheMiddleOfAChainRelinksIt)
{
    Fixture f;
    f.run(u"");
    TatScripterEventBroker &broker = f.s->EventBroker();
    f.nativeOnClick();
    // With epBottomCall the chain runs native, A, B; unsetting A links B straight to the native
    // handler as its old and before call.
    broker.SetEvent(&f.b1, u"OnClick", u"A", f.s.get(), epBottomCall);
    TatEventDispatcher *b = broker.SetEvent(&f.b1, u"OnClick", u"B", f.s.get(), epBottomCall);
    EXPECT_EQ(f.clickLog(), "native;A;B;");
    EXPECT_TRUE(broker.UnsetEvent(&f.b1, u"OnClick", u"A", f.s.get()));
    EXPECT_EQ(b->OldCall(), f.native.method());
    EXPECT_EQ(b->BeforeCall(), f.native.method());
    EXPECT_EQ(f.clickLog(), "native;B;");
    // UnsetEvents reports whether it removed anything, so a second call returns false.
    EXPECT_TRUE(broker.UnsetEvents(&f.b1, u"OnClick"));
    EXPECT_FALSE(broker.UnsetEvents(&f.b1, u"OnClick"));
    EXPECT_EQ(f.clickLog(), "native;");
}

TEST(EventBinding, BrokerArgumentErrors)
{
    Fixture f;
    TatScripterEventBroker &broker = f.s->EventBroker();
    struct Case {
        std::function<void()> call;
        const char *message;
    };
    const Case cases[] = {
        {[&] { broker.SetEvent(nullptr, u"OnClick", u"A", nullptr, epReplaceCall); },
         "Cannot set event without an instance and a published property name"},
        {[&] { broker.SetEvent(&f.b1, u"", u"A", nullptr, epReplaceCall); },
         "Cannot set event without an instance and a published property name"},
        {[&] { broker.SetEvent(&f.b1, u"OnNothing", u"A", nullptr, epReplaceCall); },
         "Invalid property (event) information or property is not published"},
        {[&] { broker.SetEvent(&f.b1, u"OnClose", u"A", nullptr, epReplaceCall); },
         "Event adapter not defined for 'OnClose' property (TCloseEvent)"},
        {[&] { broker.UnsetEvent(nullptr, u"OnClick", u"A", nullptr); },
         "Cannot unset event without an instance and a published property name"},
        {[&] { broker.UnsetEvents(&f.b1, u""); }, "Cannot unset events without an instance and a published property name"},
        {[&] { broker.GetAssignedRoutineName(&f.b1, u"Name", nullptr); },
         "Invalid property (event) information or property is not published"},
        {[] { GlobalEventAdapters().DefineEventAdapter(nullptr, &TatEventDispatcherOf<>::Create, TatEventDispatcherOf<>::HandlerCode()); },
         "Invalid procedure type information on DefineEventAdapter"},
        {[] { GlobalEventAdapters().DefineEventAdapter(&kNotAnEvent, &TatEventDispatcherOf<>::Create, TatEventDispatcherOf<>::HandlerCode()); },
         "Invalid procedure type information on DefineEventAdapter"},
        {[] { GlobalEventAdapters().DefineEventAdapter(&kNotifyEvent, nullptr, TatEventDispatcherOf<>::HandlerCode()); },
         "Invalid class reference on DefineEventAdapter"},
        {[] { GlobalEventAdapters().DefineEventAdapter(&kNotifyEvent, &TatEventDispatcherOf<>::Create, nullptr); },
         "Invalid method pointer on DefineEventAdapter"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(messageOf<EatScripterFatal>(k.call), k.message);
}

TEST(EventBinding, AdaptersAreReusedOnlyWhenChecked)
{
    TatEventAdapters list;
    const TatTypeInfo type{tkMethod, u"TOwnEvent", {}};
    TatEventAdapter *first = list.DefineEventAdapter(&type, &TatEventDispatcherOf<>::Create, TatEventDispatcherOf<>::HandlerCode());
    // With the default last argument, a second definition for the same type reuses the entry and
    // overwrites its code and creator; passing false adds another entry.
    EXPECT_EQ(list.DefineEventAdapter(&type, &TatEventDispatcherOf<int>::Create, TatEventDispatcherOf<int>::HandlerCode()), first);
    EXPECT_EQ(first->MethodCode(), TatEventDispatcherOf<int>::HandlerCode()) << "overwritten";
    TatEventAdapter *second = list.DefineEventAdapter(&type, &TatEventDispatcherOf<>::Create,
                                                      TatEventDispatcherOf<>::HandlerCode(), false);
    EXPECT_NE(second, first);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.FindAdapter(&type), first);
    // A minimal event property of type TOwnEvent, enough for AdapterByPropInfo to look up by type.
    struct Prop : TatEventPropInfo {
        const TatTypeInfo *t;
        explicit Prop(const TatTypeInfo *t) : t(t) {}
        UString Name() const override { return u"OnOwn"; }
        const TatTypeInfo *EventType() const override { return t; }
        TMethod GetHandler(TObject &) const override { return {}; }
        void SetHandler(TObject &, const TMethod &) const override {}
    } prop(&type);
    // FindAdapter gives the first entry for the type, while AdapterByPropInfo gives the last
    // registered.
    EXPECT_EQ(list.AdapterByPropInfo(&prop), second) << "the last registered first";
}

TEST(EventBinding, DestroyedInstanceIsForgottenNotRestored)
{
    Fixture f;
    f.run(u"");
    TatScripterEventBroker &broker = f.s->EventBroker();
    auto *doomed = new TButton;
    auto *ticker = new TTicker;
    TatEventDispatcher *onButton = broker.SetEvent(doomed, u"OnClick", u"A", f.s.get(), epReplaceCall);
    TatEventDispatcher *onTicker = broker.SetEvent(ticker, u"OnTick", u"B", f.s.get(), epReplaceCall);
    EXPECT_FALSE(onTicker->IsComponent());
    ticker->Tick();
    EXPECT_EQ(text(f.log), "B;");
    // Deleting the instances clears each dispatcher's Instance; Unset then fails, and
    // UnsetAllEvents keeps these dispatchers until the broker is destroyed.
    delete doomed;
    delete ticker;
    EXPECT_EQ(onButton->Instance(), nullptr);
    EXPECT_EQ(onTicker->Instance(), nullptr);
    EXPECT_FALSE(onButton->Unset());
    broker.UnsetAllEvents();
    EXPECT_EQ(broker.DispatcherCount(), 2) << "kept without an instance until the broker goes";
}

TEST(EventBinding, ScripterGoingAwayRestoresLiveInstances)
{
    TTicker ticker;
    NativeHandler native;
    ticker.FOnTick = native.method();
    {
        // The fixture, and with it the scripter, ends while the ticker lives, so the ticker must
        // get its native handler back.
        Fixture f;
        f.run(u"");
        f.s->EventBroker().SetEvent(&ticker, u"OnTick", u"A", f.s.get(), epReplaceCall);
        f.s->EventBroker().SetEvent(&f.b1, u"OnClick", u"A", f.s.get(), epReplaceCall);
        EXPECT_NE(ticker.FOnTick, native.method());
    }
    EXPECT_EQ(ticker.FOnTick, native.method()) << "not left pointing at a freed dispatcher";
    ticker.Tick();
    EXPECT_EQ(native.calls, 1);
}

TEST(EventBinding, BindingsFollowTheScriptThroughRecompilationAndClearing)
{
    Fixture f;
    f.nativeOnClick();

    // Compiling again keeps the bindings whose routine still exists.
    f.run(u"Button1.OnClick := 'A'; Button2.OnClick := 'Missing';");
    EXPECT_EQ(f.s->EventBroker().DispatcherCount(), 2);
    // Recompiling drops the binding to Missing, which has no routine, and leaves Button2 with no
    // handler, since it had none before.
    f.s->CurrentScript()->Compile();
    EXPECT_EQ(f.s->EventBroker().DispatcherCount(), 1);
    EXPECT_FALSE(f.b2.FOnClick.Assigned());
    EXPECT_EQ(f.clickLog(), "A;");

    // A new source clears the script and with it its bindings.
    f.s->SetSourceText(u"begin end.");
    EXPECT_EQ(f.s->EventBroker().DispatcherCount(), 0);
    EXPECT_EQ(f.clickLog(), "native;");

    // A script going away unsets what it bound (its identity may be taken by a new one).
    TatScript *first = f.s->CurrentScript();
    TatScript *second = &f.s->Scripts().Add();
    f.s->SetCurrentScript(second);
    f.run(u"Button1.OnClick := 'A';");
    EXPECT_EQ(f.clickLog(), "A;");
    f.s->SetCurrentScript(first);
    // Deleting the second script, the one that bound A, removes its dispatcher and restores the
    // native handler.
    f.s->Scripts().Delete(1);
    EXPECT_EQ(f.s->EventBroker().DispatcherCount(), 0);
    EXPECT_EQ(f.clickLog(), "native;");
}

TEST(EventBinding, EventSupportSwitchesImportAndTranslation)
{
    Fixture f;
    EXPECT_TRUE(f.s->TypeInfoFilter & (1u << tkMethod));
    ASSERT_NE(f.s->ClassByName(u"TButton")->PropertyByName(u"OnClick"), nullptr);
    EXPECT_EQ(f.s->ClassByName(u"TButton")->PropertyByName(u"OnClick")->DataType, tkMethod);

    // With event support off, tkMethod leaves the type filter and the method translators are
    // cleared, so assigning an event does nothing and reading one yields Null.
    f.s->SetEventSupport(false);
    EXPECT_FALSE(f.s->TypeInfoFilter & (1u << tkMethod));
    EXPECT_FALSE(f.s->OnTranslateMethodGetter);
    EXPECT_FALSE(f.s->OnTranslateMethodSetter);
    f.s->SetSourceText(u"begin Button1.OnClick := 'A'; Result := Button1.OnClick; end.");
    EXPECT_TRUE(f.s->Execute().isNull()) << "reads Null";
    EXPECT_FALSE(f.b1.FOnClick.Assigned());

    TatPascalScripter off;
    off.SetEventSupport(false);
    // A class defined while support is off has no event property at all.
    EXPECT_EQ(off.DefineClass(TTicker::StaticClass())->PropertyByName(u"OnTick"), nullptr);

    f.s->SetEventSupport(true);
    EXPECT_TRUE(f.s->TypeInfoFilter & (1u << tkMethod));
    f.run(u"Button1.OnClick := 'A';");
    EXPECT_EQ(f.clickLog(), "A;");
}

TEST(EventBinding, HandlerNamesAndNoDeclarationWithoutScript)
{
    TatPascalScripter s;
    TButton b;
    b.SetName(u"Button1");
    // The handler name is the component name plus the property name without a leading "On",
    // matched regardless of case; other names such as AfterScroll are kept whole.
    EXPECT_EQ(text(s.BuildEventHandlerName(&b, u"OnClick")), "Button1Click");
    EXPECT_EQ(text(s.BuildEventHandlerName(&b, u"onKey")), "Button1Key");
    EXPECT_EQ(text(s.BuildEventHandlerName(&b, u"AfterScroll")), "Button1AfterScroll");

    TatScript *current = s.CurrentScript();
    s.SetCurrentScript(nullptr);
    // Without a current script nothing can be declared, and 0 is returned.
    EXPECT_EQ(s.DeclareEventHandler(u"Other"), 0);
    s.SetCurrentScript(current);
}

} // namespace
} // namespace tarn::test
