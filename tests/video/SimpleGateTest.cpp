#include "VideoTestSupport.h"

#include "video/SimpleGate.h"
#include "video/StringMessageBus.h"

#include "core/Clock.h"

#include <QObject>
#include <QStringList>
#include <QWebEnginePage>

#include <gtest/gtest.h>

namespace {

// A receiver with a table of published methods and a public slot that is not in the table.
class TReceiver final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("TolvoGateMethods", "PlayerStateChanged,OnError,Pair,Named,Done")
public:
    QStringList Calls;
    Q_INVOKABLE void PlayerStateChanged(int State) { Calls << QStringLiteral("State %1").arg(State); }
    Q_INVOKABLE void OnError(int Code) { Calls << QStringLiteral("Error %1").arg(Code); }
    Q_INVOKABLE void Pair(int A, const QString& B) { Calls << QStringLiteral("Pair %1 %2").arg(A).arg(B); }
    Q_INVOKABLE void Named(double A, bool B) {
        Calls
            << QStringLiteral("Named %1 %2").arg(A).arg(B ? QStringLiteral("true") : QStringLiteral("false"));
    }
    Q_INVOKABLE void Done() { Calls << QStringLiteral("Done"); }

public slots:
    void Secret() { Calls << QStringLiteral("Secret"); }
};

// Reports "ScriptLoaded" on load; call(text) makes a call, answer(text) answers a script.
const QByteArray GatePage = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<script>
function call(text) { location.href = "appcal:" + text; }
function answer(text) { call("return=" + text); }
window.addEventListener("load", function () { call("ScriptLoaded"); });
</script></body></html>)HTML";

// A trusted page that holds a frame of another origin; the frame calls as soon as it loads.
const QByteArray FramePage = R"HTML(<!DOCTYPE html><html><body><script>
function call(text) { location.href = "appcal:" + text; }
window.addEventListener("load", function () { call("ScriptLoaded"); });
</script><iframe id="f"></iframe></body></html>)HTML";
const QByteArray EvilFrame = R"HTML(<!DOCTYPE html><html><body><script>
location.href = "appcal:PlayerStateChanged(66)";
</script></body></html>)HTML";

class SimpleGateTest : public TVideoSimTest {
protected:
    void SetUp() override {
        TVideoSimTest::SetUp();
        AddPage(QStringLiteral("gate.html"), GatePage);
        AddPage(QStringLiteral("frame.html"), FramePage);
        AddPage(QStringLiteral("evil.html"), EvilFrame);
        StartSim(true);
    }

    // A gate of Tag on a page loaded from Url, once the page has reported that its script is loaded
    // (or not, for pages whose calls are refused).
    std::unique_ptr<TSimpleGate> OpenGate(TReceiver& Receiver, int Tag, const QString& Url) {
        auto gate = std::make_unique<TSimpleGate>(&Receiver, nullptr, QStringLiteral("AppCal"), Tag);
        gate->Page()->load(QUrl(Url));
        return gate;
    }

    // Makes the page of Gate call Text, then a closing call, and waits for the closing call; the calls
    // the receiver saw before it.
    QStringList CallAndSettle(TSimpleGate& Gate, TReceiver& Receiver, const QString& Text) {
        Receiver.Calls.clear();
        Gate.Page()->runJavaScript(QStringLiteral("call(%1)").arg(Quoted(Text)));
        FClock->AdvanceMs(2000);
        Gate.Page()->runJavaScript(QStringLiteral("call('Done()')"));
        EXPECT_TRUE(WaitFor([&] { return Receiver.Calls.contains(QStringLiteral("Done")); }))
            << qPrintable(Text);
        FClock->AdvanceMs(2000);
        QStringList calls = Receiver.Calls;
        calls.removeAll(QStringLiteral("Done"));
        return calls;
    }

    static QString Quoted(const QString& Text) {
        return u'"' +
               QString(Text).replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")) +
               u'"';
    }
};

} // namespace

TEST(GateCallTest, TakesTheCallTextApart) {
    struct TCase {
        QString Text;
        QString Name;
        QStringList Args;
    } cases[] = {
        {QStringLiteral("PlayerReady()"), QStringLiteral("PlayerReady"), {}},
        {QStringLiteral("OnError('150');"), QStringLiteral("OnError"), {QStringLiteral("150")}},
        {QStringLiteral("Pair( 7 , \"a b\" )"),
         QStringLiteral("Pair"),
         {QStringLiteral("7"), QStringLiteral("a b")}},
        {QStringLiteral("Pair(1,,2)"), QStringLiteral("Pair"), {QStringLiteral("1"), QStringLiteral("2")}},
        // Quotes do not protect commas.
        {QStringLiteral("Say('a,b')"), QStringLiteral("Say"), {QStringLiteral("'a"), QStringLiteral("b'")}},
        {QStringLiteral("ScriptLoaded"), QStringLiteral("ScriptLoaded"), {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        const TGateCall call = ParseGateCall(c.Text);
        EXPECT_EQ(call.Name, c.Name);
        EXPECT_EQ(call.Args, c.Args);
    }
}

TEST_F(SimpleGateTest, CallsReachThePublishedMethodsOfTheGateOfTheirTagOnly) {
    TReceiver one, two;
    auto gateOne = OpenGate(one, 1, PageURL(QStringLiteral("gate.html")));
    auto gateTwo = OpenGate(two, 2, PageURL(QStringLiteral("gate.html")));
    ASSERT_TRUE(WaitFor([&] { return gateOne->Loaded() && gateTwo->Loaded(); }));

    struct TCase {
        QString Text;
        QStringList Calls;
    } cases[] = {
        {QStringLiteral("PlayerStateChanged(1)"), {QStringLiteral("State 1")}},
        {QStringLiteral("OnError('150');"), {QStringLiteral("Error 150")}},
        {QStringLiteral("OnError(abc)"), {QStringLiteral("Error 0")}},
        // Percent-encoded calls are decoded before they are taken apart.
        {QStringLiteral("Pair(7,%E6%9D%B1%E4%BA%AC)"), {QStringLiteral("Pair 7 東京")}},
        {QStringLiteral("Named(2.5, 'true')"), {QStringLiteral("Named 2.5 true")}},
        // Wrong argument count, an unconvertible Boolean, a slot outside the table, an inherited
        // method, an unknown name: nothing is called.
        {QStringLiteral("Pair(7)"), {}},
        {QStringLiteral("Named(1, maybe)"), {}},
        {QStringLiteral("Secret()"), {}},
        {QStringLiteral("deleteLater()"), {}},
        {QStringLiteral("Nothing(1)"), {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(CallAndSettle(*gateTwo, two, c.Text), c.Calls);
        EXPECT_TRUE(one.Calls.isEmpty()) << qPrintable(one.Calls.join(u'|'));
    }
}

TEST_F(SimpleGateTest, TheSameCallWithinOneSecondIsTakenOnce) {
    TReceiver receiver;
    auto gate = OpenGate(receiver, 3, PageURL(QStringLiteral("gate.html")));
    ASSERT_TRUE(WaitFor([&] { return gate->Loaded(); }));

    const auto call = [&](const QString& Text) {
        gate->Page()->runJavaScript(QStringLiteral("call('%1')").arg(Text));
    };
    // Calls are handled in the order the page makes them, so a call that must be taken shows that
    // the ones before it have been handled.
    const auto settled = [&](int Count) { return WaitFor([&] { return receiver.Calls.size() >= Count; }); };
    call(QStringLiteral("PlayerStateChanged(1)"));
    ASSERT_TRUE(settled(1));
    FClock->AdvanceMs(500);
    call(QStringLiteral("PlayerStateChanged(1)")); // a repeat: dropped
    call(QStringLiteral("PlayerStateChanged(2)")); // another call: taken
    ASSERT_TRUE(settled(2));
    FClock->AdvanceMs(1500);
    call(QStringLiteral("playerstatechanged(2)")); // the same call (any case) a while later: taken
    ASSERT_TRUE(settled(3));
    EXPECT_EQ(receiver.Calls,
              (QStringList{QStringLiteral("State 1"), QStringLiteral("State 2"), QStringLiteral("State 2")}));
}

TEST_F(SimpleGateTest, AnAnswerGoesToThePendingCallbackOnly) {
    TReceiver receiver;
    auto gate = OpenGate(receiver, 4, PageURL(QStringLiteral("gate.html")));
    ASSERT_TRUE(WaitFor([&] { return gate->Loaded(); }));

    QStringList first, second;
    gate->CallScript(QStringLiteral("1"), [&](const QString& Answer) { first << Answer; });
    // A second call with a callback replaces the first one.
    gate->CallScript(QStringLiteral("answer('abc')"), [&](const QString& Answer) { second << Answer; });
    ASSERT_TRUE(WaitFor([&] { return !second.isEmpty(); }));
    EXPECT_TRUE(first.isEmpty());
    EXPECT_EQ(second, QStringList{QStringLiteral("abc")});
    EXPECT_FALSE(gate->AnswerPending());

    // An answer with no callback pending is dropped and does not reach the receiver.
    FClock->AdvanceMs(2000);
    gate->CallScript(QStringLiteral("answer('late')"));
    FClock->AdvanceMs(2000);
    gate->Page()->runJavaScript(QStringLiteral("call('Done()')"));
    ASSERT_TRUE(WaitFor([&] { return receiver.Calls.contains(QStringLiteral("Done")); }));
    EXPECT_EQ(second, QStringList{QStringLiteral("abc")});
    EXPECT_EQ(receiver.Calls, QStringList{QStringLiteral("Done")});
}

TEST_F(SimpleGateTest, PagesOfAnotherOriginCannotCallTheReceiver) {
    TReceiver receiver;
    auto gate = OpenGate(receiver, 5, PageURL(QStringLiteral("gate.html"), true));
    ASSERT_TRUE(WaitFor(
        [&] { return ReadLog(QStringLiteral("TolvoInfo.log")).contains(QStringLiteral("ScriptLoaded")); }));
    gate->Page()->runJavaScript(QStringLiteral("call('PlayerStateChanged(1)')"));
    ASSERT_TRUE(WaitFor([&] {
        return ReadLog(QStringLiteral("TolvoInfo.log")).contains(QStringLiteral("PlayerStateChanged(1)"));
    }));
    EXPECT_FALSE(gate->Loaded());

    // A frame of another origin inside our own page is refused too, while the page itself is heard.
    TReceiver framed;
    auto framedGate = OpenGate(framed, 6, PageURL(QStringLiteral("frame.html")));
    ASSERT_TRUE(WaitFor([&] { return framedGate->Loaded(); }));
    framedGate->Page()->runJavaScript(QStringLiteral("document.getElementById('f').src = %1")
                                          .arg(Quoted(PageURL(QStringLiteral("evil.html"), true))));
    ASSERT_TRUE(WaitFor([&] {
        return ReadLog(QStringLiteral("TolvoInfo.log")).contains(QStringLiteral("PlayerStateChanged(66)"));
    }));
    FClock->AdvanceMs(2000);
    framedGate->Page()->runJavaScript(QStringLiteral("call('Done()')"));
    ASSERT_TRUE(WaitFor([&] { return framed.Calls.contains(QStringLiteral("Done")); }));
    EXPECT_EQ(framed.Calls, QStringList{QStringLiteral("Done")});
    EXPECT_TRUE(receiver.Calls.isEmpty());
}

#include "SimpleGateTest.moc"
