#pragma once

#include "core/Types.h"
#include "core/WorkerThread.h"

#include <QHash>
#include <QSet>
#include <QString>

// Watches the capture folder that the GIF capture helper fills: each new ".gif" or ".mp4" with a
// UTF-8 ".txt" of the same name becomes one post command on TwitterBotQueue. First scan two minutes
// after creation, then one a minute after each scan.
//
// Threads: created, started and freed by the layer controller on the main thread; the scans run on
// the watcher's own thread and touch only its own fields and the locked TwitterBotQueue.
class TJmaMonitor final {
public:
    // An empty FolderName, or one that does not exist now, disables the watcher for the whole run.
    explicit TJmaMonitor(const QString& FolderName);
    ~TJmaMonitor();
    TJmaMonitor(const TJmaMonitor&) = delete;
    TJmaMonitor& operator=(const TJmaMonitor&) = delete;

    void Start();
    void Terminate();

    // One scan (the thread's work; tests call it directly). Watcher thread.
    void DoNow();

    bool Enabled() const { return !FFolderName.isEmpty(); }
    TDateTime NextTime() const { return FNextTime.load(); }

private:
    void Execute();
    // True when Path was posted, or can never be (its text is missing or blank too long after it was
    // written).
    bool FindNewFile(const QString& Path);

    QString FFolderName;
    QSet<QString> FFileList; // lower-case full paths handled; watcher thread only
    // Pictures found before their text file: looked at again at every scan while they are young.
    QHash<QString, QString> FPending; // lower-case path -> path; watcher thread only
    TDateTime FLastTime = 0;
    std::atomic<TDateTime> FNextTime{0};
    TWakeSignal FSignal;
    TWorkerThread FThread{FSignal};
};
