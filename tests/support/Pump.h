#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

// Turns the event loop until Done() holds or Ms milliseconds have passed; whether it holds. For
// work that arrives through the event loop (timers, calls queued by other threads).
template <typename F> bool PumpUntil(F Done, int Ms = 5000) {
    QElapsedTimer waited;
    waited.start();
    while (!Done() && waited.elapsed() < Ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return Done();
}
