#pragma once

#include "core/Types.h"
#include "core/WorkerThread.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

// The version announced on the home page: the text after id="lastversion"> up to "</span>"; empty
// when the marker is missing.
QString ParseAnnouncedVersion(const QString& Page);

// How the running build compares with the announced one.
enum class TVersionState { vsUnknown, vsLatest, vsUpdate, vsTest };
// vsUnknown unless Announced has exactly four dot-separated parts whose fourth is a build number above
// 0 and RunningBuild is above 0.
TVersionState CompareBuild(const QString& Announced, int RunningBuild);
// "最新バージョンを使用中", "アップデートできます", "テストバージョン使用中"; empty for vsUnknown.
QString VersionStateText(TVersionState State);

// One entry of the news list.
struct TTopicsRec {
    TDateTime DateTime = 0;
    QString Subject;
    QString Link;
    QString Text; // line breaks as CR LF
};
// The news file split: its first line is the stamp "yyyymmddhhnnss", each further line one entry of
// four TAB-separated fields (date, subject, link, text with "<br>" for line breaks, any case). Lines
// with another number of fields are skipped. False (nothing changed) for a file of one line or less
// or a stamp that does not read.
bool ParseTopics(const QString& Document, TDateTime& Stamp, std::vector<TTopicsRec>& Topics);
// One news line as an entry; false when it has not four fields.
bool ParseTopicsLine(const QString& Line, TTopicsRec& Rec);

// What the version check shows; the about window implements it. Main thread.
class TAppVersionHost {
public:
    virtual ~TAppVersionHost() = default;
    // Row 1 ("Version: " + VersionText) and row 3 (the state's text).
    virtual void ShowVersionState(const QString& VersionText, TVersionState State) = 0;
    // The news entries after a new stamp.
    virtual void SetTopicsToLV(const std::vector<TTopicsRec>& Topics) = 0;
};

// Checks the home site's version page and news file 10 s after start, then hourly. Threads: construct,
// Start and destroy on the main thread; the rounds run on the worker's thread and hand their results
// to the host through the main thread (blocking). Round may also be called on the main thread (tests).
class TGetAppVersion final {
public:
    // Fetch(URL) returns the document as UTF-8 text (empty on failure); the program's is
    // GetDataFromSiteNormal.
    using TFetch = std::function<QString(const QString& URL)>;

    TGetAppVersion(TAppVersionHost& Host, QString SiteURL, int RunningBuild, QString VersionText,
                   TFetch Fetch = {});
    ~TGetAppVersion();
    TGetAppVersion(const TGetAppVersion&) = delete;
    TGetAppVersion& operator=(const TGetAppVersion&) = delete;

    void Start();
    // One round: version, then news, and from the second round on the video data; schedules the
    // next an hour on.
    void Round();
    void CheckVersion();
    void GetTopics();
    // The live-camera catalogue check handed in with SetVideoDataCheck (nothing without one).
    void GetVideoData();
    // Before Start, main thread. Check runs on the worker's thread and may block for its download;
    // Cancel is set when the worker is told to stop.
    using TVideoDataCheck = std::function<void(const std::atomic<bool>* Cancel)>;
    void SetVideoDataCheck(TVideoDataCheck Check) { FVideoDataCheck = std::move(Check); }
    TDateTime NextTime() const { return FNextTime; }
    bool TheFirst() const { return FTheFirst; }

private:
    void Execute();
    void OnMain(const std::function<void()>& Work);

    TAppVersionHost& FHost;
    QString FSiteURL;
    int FRunningBuild;
    QString FVersionText;
    TFetch FFetch;
    TVideoDataCheck FVideoDataCheck;
    std::atomic<TDateTime> FNextTime{0};
    TDateTime FTopicsDateTime = 0; // worker thread
    std::atomic<bool> FTheFirst{true};
    TWakeSignal FSignal;
    TWorkerThread FThread{FSignal};
};
