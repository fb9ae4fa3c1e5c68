#pragma once

#include "VideoTypes.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The catalogue of live cameras that EEW mode picks from ("LiveCamList2.csv" in AppDir), sorted by
// municipality code. Read and changed on the main thread only: a newer catalogue downloaded on a
// worker is installed through a blocking call to the main thread.
extern std::unique_ptr<TLiveCamList> LiveCamList;
// The catalogue's version stamp as a time (Unix seconds read as local time); any thread.
extern std::atomic<TDateTime> LiveCamListVersion;

inline constexpr const char* LiveCamListHeader =
    "Enabled,Code,Prefecture,City,VideoID,Latitude,Longitude,KeyWord,";

// The version stamp of a catalogue's header line: nine fields with an integer ninth; nullopt-like
// false otherwise. Pure function.
bool LiveCamListStamp(const QString& HeaderLine, TDateTime& Version);
// The cameras of a catalogue text (sorted, indexed) and its version (0 without a valid stamp); nullptr
// for a text of two lines or fewer. Thumbnails are looked up in LiveImagesDir when Thumbnails is set.
std::unique_ptr<TLiveCamList> ParseLiveCamList(const QString& Text, TDateTime& Version,
                                               bool Thumbnails = true);
// The catalogue as the file holds it, with Stamp (a TDateTime) as its version.
QString LiveCamListText(const TLiveCamList& List, TDateTime Stamp);

// Main thread.
void PrepareLiveCamList();
void UnprepareLiveCamList();
void SaveLiveCamList();
void SortLiveCamList();
// Worker or main thread; blocks for the download. Fetches the home site's catalogue and installs it
// (file, then the list on the main thread) when its stamp is later than the current version; then
// Installed runs on the main thread. Cancel: the calling worker's stop flag (the install is abandoned
// once it is set).
void CheckLiveCamList(const std::atomic<bool>* Cancel = nullptr, const std::function<void()>& Installed = {});

// The catalogue update of a running program: CheckLiveCamList on a thread of its own at start and then
// hourly, as long as there is a home site. Create, Start and destroy on the main thread; destruction
// stops and joins the thread (an update in progress is abandoned).
class TLiveCamListCheck final {
public:
    // Installed: on the main thread after a newer catalogue was installed (windows that list cameras
    // let go of the old ones).
    explicit TLiveCamListCheck(std::function<void()> Installed = {});
    ~TLiveCamListCheck();
    TLiveCamListCheck(const TLiveCamListCheck&) = delete;
    TLiveCamListCheck& operator=(const TLiveCamListCheck&) = delete;
    void Start();
    // Rounds finished so far (tests).
    int Rounds() const { return FRounds.load(); }

private:
    std::function<void()> FInstalled;
    std::atomic<bool> FStop{false};
    std::atomic<int> FRounds{0};
    std::mutex FLock; // guards the wait below
    std::condition_variable FWake;
    std::thread FThread;
};

// The catalogue's enabled cameras by distance from Epicentre, nearest first (ties keep catalogue
// order): the order EEW mode hands them to the players.
struct TCamListRec {
    int index = 0;
    float Distance = 0;
};
std::vector<TCamListRec> SortCamerasByDistance(const TLiveCamList& List, TPointF Epicentre);
