#pragma once

#include "VideoTypes.h"

#include <QString>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

// Worker thread: the video site's search results for a keyword with their thumbnails, at most
// Max; empty on any failure (logged as "TVideoSearch.SearchVideos" / "TVideoSearch.Parse").
std::vector<PVideoRec> SearchVideos(const QString& Keyword, int Max);

// A search on a thread of its own. The results (when there are any) go to OnResults on the main
// thread, which takes them over. Create and destroy on the main thread; destruction waits for the
// thread (a result not yet handed over is dropped).
class TVideoSearch final {
public:
    using TResults = std::function<void(std::vector<PVideoRec> Results)>;
    TVideoSearch(const QString& Keyword, TResults OnResults);
    ~TVideoSearch();
    TVideoSearch(const TVideoSearch&) = delete;
    TVideoSearch& operator=(const TVideoSearch&) = delete;
    bool Finished() const { return FFinished.load(); }

private:
    std::atomic<bool> FStop{false};
    std::atomic<bool> FFinished{false};
    std::jthread FThread;
};
