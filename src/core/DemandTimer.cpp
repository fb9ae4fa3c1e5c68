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
    if (!FStarted || FQueued.exchange(true)) return;
    // The flag is cleared on the main thread before the pass looks at its inputs, so work handed
    // over while a pass runs gets a pass of its own.
    QueueCall(this, [this] {
        FQueued = false;
        if (FStarted) Arm(std::max(FLastPass + FSpacingMs, Now() + FGatherMs));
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
    FLastPass = Now();
    FPass();
}
