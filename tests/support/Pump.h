#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

// Serves the event loop for up to Ms milliseconds, asleep while nothing comes: a loop that polls
// without sleeping takes a whole core from the threads under test on a small machine.
inline void ServeEventsFor(int Ms) {
    QCoreApplication::processEvents();
    QEventLoop loop;
    QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Turns the event loop until Done() holds or Ms milliseconds have passed; whether it holds. For
// work that arrives through the event loop (timers, calls queued by other threads).
template <typename F> bool PumpUntil(F Done, int Ms = 5000) {
    QElapsedTimer waited;
    waited.start();
    while (!Done() && waited.elapsed() < Ms)
        ServeEventsFor(5);
    return Done();
}
