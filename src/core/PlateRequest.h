#pragma once

#include "core/ThreadList.h"
#include "core/Types.h"
#include "core/WorkerThread.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>

// Requests for a plate cross-section image, from the EEW controller and the information view to the
// plate thread.

enum class TSelectedPlate : std::uint8_t { spPacific, spPhilippines };

// Receives a cross-section on the main thread. The image belongs to the plate thread and is freed
// right after the call; a receiver copies what it keeps.
using TPlateResult = std::function<void(const QImage* Bitmap, int Distance, TSelectedPlate Plate)>;

struct TPlateRequestRec {
    TPointF LonLat;    // epicentre, X = longitude
    int Depth = 0;     // km
    TPoint CoordPoint; // filled by the plate thread
    TSize ImageSize;   // size of the image wanted
    TPlateResult ResultProc;
    TSelectedPlate SelectedPlate = TSelectedPlate::spPacific; // filled by the plate thread
    int Distance = -1; // filled by the plate thread: km to the nearest plate surface, -1 = none
};

inline constexpr std::uint8_t PlateRequestQueueTag = 21;

// Created and freed by the plate thread's owner; null while there is none (requests are refused and
// the requester frees them).
inline std::unique_ptr<TThreadList<TPlateRequestRec>> PlateRequestQueue;

// Wakes the plate thread when a request arrives (and when it is asked to stop).
inline TWakeSignal PlateRequestSignal;

// Queues a request and wakes the plate thread. False (the request stays with the caller) when
// there is no queue or it is full. Any thread.
inline bool PushPlateRequest(std::unique_ptr<TPlateRequestRec>& Request) {
    if (!PushThreadList(PlateRequestQueue.get(), Request, PlateRequestQueueTag)) return false;
    PlateRequestSignal.Wake();
    return true;
}
