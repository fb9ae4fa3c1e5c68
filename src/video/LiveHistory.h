#pragma once

#include "VideoTypes.h"

#include <functional>
#include <vector>

// The play history ("LiveHistory.dat" in AppDir, oldest first, with each video's thumbnail as
// LiveImagesDir/ID.png). Main thread.
class TLiveHistory final {
public:
    // Loads the file. OnChanged is called after every change (the windows redraw their lists).
    explicit TLiveHistory(std::function<void()> OnChanged = {});

    // Records a played video: a video already in the history moves to the newest place; a weather
    // channel live is never recorded; beyond Video.MaxHistory the oldest entry goes.
    void Add(const TVideoRec* Rec);
    // Oldest first.
    const std::vector<PVideoRec>& Items() const { return FItems; }
    static QString FileName();

private:
    void LoadList();
    void SaveList();

    std::vector<PVideoRec> FItems;
    std::function<void()> FOnChanged;
};
