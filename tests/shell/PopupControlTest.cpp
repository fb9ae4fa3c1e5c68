/*
 * Exercises TPopupControl against a fake host that only records what it is told, so each test can
 * read the window's visibility, raise and wake counts straight from the host's fields. Popups are
 * counted per sender: the window stays shown while any sender still holds it. It is hidden only
 * when the last one lets go, and only if the control itself opened it rather than the user. The
 * tests also cover the request atomics that a tick drains, the debug log of each show and hide,
 * the start-hidden timer event and the two-tick settling of a display-scale change.
 */
#include "core/AppState.h"
#include "core/TimerScheduler.h"
#include "shell/PopupControl.h"
#include "support/TestEnv.h"

namespace {

// Every override only reads or writes the public fields below, so a test sets policy before a call
// and checks the counters after it.
class TFakeHost final : public TPopupHost {
public:
    bool IsWindowVisible() const override { return Visible; }
    void ShowWindow() override { Visible = true; }
    void HideWindow() override { Visible = false; }
    void BringToFront() override { ++Raised; }
    void WakeDisplay() override { ++Woken; }
    // Only an EEW popup may bring the window to the front, and only while EEWStayOnTop is set.
    bool StayOnTopFor(TPopupSender Sender) const override { return Sender == TPopupSender::psEEW && EEWStayOnTop; }
    // Only a Kyoshin popup may wake the display, and only while KyoshinWakeup is set.
    bool WakeupFor(TPopupSender Sender) const override { return Sender == TPopupSender::psKyoshin && KyoshinWakeup; }
    void SetLastWindowState(bool V) override { LastWindowState = V; }

    bool Visible = false;
    // Starts true so a test can tell that hiding through the control actually cleared it.
    bool LastWindowState = true;
    bool EEWStayOnTop = true;
    bool KyoshinWakeup = true;
    int Raised = 0;
    int Woken = 0;
};

class PopupControlTest : public TTolvoTest {
protected:
    TFakeHost FHost;
    // Declared after FHost so the host already exists when the control is built with a reference
    // to it.
    TPopupControl FPopup{FHost};
};

TEST_F(PopupControlTest, TwoSendersKeepTheWindowUpUntilBothEnd)
{
    // Kyoshin is the first sender: the window is shown and the display woken, but it is not
    // raised, because StayOnTopFor answers false for Kyoshin.
    FPopup.PopupNow(true, TPopupSender::psKyoshin);
    EXPECT_TRUE(FHost.Visible);
    EXPECT_TRUE(FPopup.PopupBySelf());
    EXPECT_EQ(FHost.Woken, 1);
    EXPECT_EQ(FHost.Raised, 0);
    // The window is already up, so this EEW popup only raises it: Raised goes from 0 to 1.
    FPopup.PopupNow(true, TPopupSender::psEEW);
    EXPECT_EQ(FHost.Raised, 1);
    // EEW still holds the window, so Kyoshin ending neither hides it nor clears the last window
    // state.
    FPopup.PopupNow(false, TPopupSender::psKyoshin);
    EXPECT_TRUE(FHost.Visible);
    EXPECT_TRUE(FHost.LastWindowState);
    FPopup.PopupNow(false, TPopupSender::psEEW);
    EXPECT_FALSE(FHost.Visible);
    EXPECT_FALSE(FHost.LastWindowState);
    EXPECT_FALSE(FPopup.PopupBySelf());
}

TEST_F(PopupControlTest, WindowTheUserOpenedStaysAfterThePopupEnds)
{
    // Because the user opened the window first, the later popup does not mark it as opened by the
    // control.
    FPopup.PopupByUser();
    FPopup.PopupNow(true, TPopupSender::psEEW);
    EXPECT_FALSE(FPopup.PopupBySelf());
    FPopup.PopupNow(false, TPopupSender::psEEW);
    EXPECT_TRUE(FHost.Visible);

    // The user taking over a popped-up window (title-bar press) has the same effect.
    FHost.Visible = false;
    FPopup.PopupNow(true, TPopupSender::psKyoshin);
    // Once the self-popup mark is cleared, ending the popup leaves the window up, just as when the
    // user had opened it.
    FPopup.ClearPopupBySelf();
    FPopup.PopupNow(false, TPopupSender::psKyoshin);
    EXPECT_TRUE(FHost.Visible);
}

TEST_F(PopupControlTest, MinimiseForgetsEverySender)
{
    FPopup.PopupNow(true, TPopupSender::psKyoshin);
    FPopup.PopupNow(true, TPopupSender::psEEW);
    // Minimising hides the window and drops both senders at once, not only the most recent one.
    FPopup.Minimise();
    EXPECT_FALSE(FHost.Visible);
    EXPECT_FALSE(FHost.LastWindowState);
    EXPECT_FALSE(FPopup.HasSender(TPopupSender::psEEW));
    // A fresh sender ending alone must hide the window; if psKyoshin or psEEW were still counted,
    // it would stay up.
    FPopup.PopupNow(true, TPopupSender::psYoutube);
    FPopup.PopupNow(false, TPopupSender::psYoutube);
    EXPECT_FALSE(FHost.Visible) << "the old senders no longer hold the window";
}

TEST_F(PopupControlTest, ShowAndHideRequestOfOneTickAreAppliedInThatOrder)
{
    PopupShowRequest = TPopupSender::psEEW;
    PopupHideRequest = TPopupSender::psEEW;
    // Both requests for EEW arrived within one tick: show is applied before hide, so the window is
    // raised once and ends up hidden, and both atomics are reset to psNone.
    FPopup.ApplyRequests();
    EXPECT_EQ(FHost.Raised, 1) << "shown first";
    EXPECT_FALSE(FHost.Visible) << "then hidden";
    EXPECT_EQ(PopupShowRequest.load(), TPopupSender::psNone);
    EXPECT_EQ(PopupHideRequest.load(), TPopupSender::psNone);
}

TEST_F(PopupControlTest, DebugLinesNameSenderAndVisibility)
{
    DebugMode = true;
    FPopup.PopupNow(true, TPopupSender::psEEW);
    FPopup.PopupNow(false, TPopupSender::psEEW);
    // Visible records the state before each call: false before the show and true before the hide.
    EXPECT_EQ(ReadLog(QStringLiteral("Debug.log")),
              QStringLiteral("2026/12/13 12:00:00-Show(psEEW) Visible:false: \r\n"
                             "2026/12/13 12:00:00-Hide(psEEW) Visible:true: \r\n"));
}

TEST_F(PopupControlTest, StartHiddenEventHidesTwoSecondsRoundedUpToTheTick)
{
    // The first activation shows the window and schedules the start-hidden event.
    FHost.Visible = true;
    TTimerScheduler scheduler;
    auto rec = std::make_unique<TTimerRec>();
    rec->Interval = 2000;
    // The event hides the window through HideAtStart and sets Done so the scheduler does not fire
    // it again.
    rec->OnNotify = [this](QObject*, bool& Done) {
        FPopup.HideAtStart();
        Done = true;
    };
    scheduler.AddTimerEvent(std::move(rec));
    // This offsets every tick from the event's start by 100 ms, so the event cannot fall exactly
    // on a tick.
    FClock->AdvanceMs(100); // ticks fall 100 ms after the activation
    int ticks = 0;
    // The cap of 20 ticks stops the loop if the event never fires.
    while (FHost.Visible && ticks < 20) {
        FClock->AdvanceMs(TTimerScheduler::TickInterval);
        scheduler.Tick();
        ++ticks;
    }
    // With ticks at 100 + n × TickInterval, eight ticks reaching 2100 ms implies a 250 ms
    // interval; the seventh, at 1850 ms, is still too early.
    EXPECT_EQ(ticks, 8) << "the tick at 2100 ms is the first at or after 2000 ms";
    EXPECT_FALSE(FHost.LastWindowState);
}

TEST(ScaleWatch, ChangeIsActedOnAfterHoldingOneMoreTick)
{
    // Check reports true only when a scale differing from the acted-on one is seen on two calls in
    // a row.
    TScaleWatch watch(1.0f);
    EXPECT_FALSE(watch.Check(1.0f));
    EXPECT_FALSE(watch.Check(1.25f)); // changed: wait
    EXPECT_TRUE(watch.Check(1.25f));  // held: act
    EXPECT_FALSE(watch.Check(1.25f));
    EXPECT_FALSE(watch.Check(1.5f));
    EXPECT_FALSE(watch.Check(1.0f)); // changed again before settling: wait again
    EXPECT_TRUE(watch.Check(1.0f));
    EXPECT_FLOAT_EQ(watch.Scale(), 1.0f);
}

} // namespace
