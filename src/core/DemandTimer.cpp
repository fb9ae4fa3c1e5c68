#include "DemandTimer.h"

#include "core/MainThread.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {

std::int64_t SteadyMs() {
    static const QElapsedTimer start = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return start.elapsed();
}

} // namespace

TDemandTimer::TDemandTimer(std::function<void()> Pass, QObject* Parent, TClock Clock)
    : QObject(Parent)
    , FPass(std::move(Pass))
    , FClock(std::move(Clock)) {
    FTimer.setSingleShot(true);
    FTimer.callOnTimeout(this, &TDemandTimer::Fire);
}

TDemandTimer::~TDemandTimer() = default;

std::int64_t TDemandTimer::Now() const {
    return FClock ? FClock() : SteadyMs();
}

void TDemandTimer::Request() {
    // One request reaches the main thread per pass: once it has arranged the pass, a later request
    // could not bring it any sooner, and the pass takes whatever came meanwhile. The flag is cleared
    // before the pass looks at its inputs, so work handed over while a pass runs gets a pass of its
    // own.
    if (!FStarted || FRequested.exchange(true)) return;
    QueueCall(this, [this] {
        if (FStarted)
            Arm(std::max(FLastPass + FSpacingMs, Now() + FGatherMs));
        else
            FRequested = false;
    });
}

void TDemandTimer::RunWithin(int Ms) {
    if (FStarted) Arm(std::max(Now() + std::max(Ms, 0), FLastPass + FSpacingMs));
}

void TDemandTimer::Start() {
    FStarted = true;
    Arm(FLastPass + FSpacingMs);
}

void TDemandTimer::Stop() {
    FStarted = false;
    FTimer.stop();
    FDueAt = -1;
    FRequested = false;
}

int TDemandTimer::DueIn() const {
    return FDueAt < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(FDueAt - Now(), 0));
}

void TDemandTimer::Arm(std::int64_t DueAt) {
    const std::int64_t now = Now();
    DueAt = std::max(DueAt, now);
    if (FDueAt >= 0 && FDueAt <= DueAt) return;
    FDueAt = DueAt;
    FTimer.start(static_cast<int>(DueAt - now));
}

void TDemandTimer::Fire() {
    FTimer.stop();
    FDueAt = -1;
    FRequested = false;
    FLastPass = Now();
    FPass();
}
