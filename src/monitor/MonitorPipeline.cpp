/*
 * Builds the monitor pipeline in a fixed order: the reference lists, the global queues and the
 * station-list pool, NearestSpots, then the analysis, area-intensity and three accessor workers,
 * each started only when asked. Teardown reverses this: the workers stop first, then the queues
 * and the pool are freed. At run time, KyoshinIndexChanged switches accessor C and SetNearestSpots
 * replaces the nearest-station items.
 */
#include "MonitorPipeline.h"

#include "MonitorShared.h"

#include "config/Options.h"
#include "core/Geodesy.h"
#include "core/Log.h"
#include "core/ReferenceData.h"

#include <exception>
#include <mutex>
#include <vector>

TMonitorPipeline::TMonitorPipeline(TMonitorPipelineSetup Setup)
    : FSetup(std::move(Setup))
    , FHost(FSetup.Host ? FSetup.Host : &FHeadlessHost) {
    try {
        if (FSetup.LoadReferenceLists) {
            LoadPrefCode();
            PrepareEpicenterList();
            PrepareAreaList();
            LoadAreaCodeList();
            PrepareCityList();
        }
        ShindoQueue = std::make_unique<TThreadList<TKyoshinList>>();
        if (FSetup.CreateDrawQueue) DrawQueue = std::make_unique<TThreadList<TKyoshinList>>();
        int listCount = FSetup.ListCount;
        // A negative ListCount means the NonUI option, or 8 when no Options object exists.
        if (listCount < 0) listCount = Options ? Options->FOptionsNonUI->KyoshinListCount() : 8;
        FStationCount = SetKMList(listCount);
        AnalyzeQueue = std::make_unique<TThreadList<TKyoshinList>>();
        ResultQueue = std::make_unique<TThreadList<TListRec>>();
        // Runs before any accessor exists, so NearestSpots is already filled when they start.
        SetNearestSpots(FSetup.UserLocation);

        TKyoshinAnalyze::TSetup analyzeSetup = FSetup.AnalyzeSetup;
        // The analysis always gets this pipeline's host, whatever AnalyzeSetup held.
        analyzeSetup.Host = FHost;
        FKyoshinAnalyze = std::make_unique<TKyoshinAnalyze>(analyzeSetup);
        if (FSetup.StartThreads) FKyoshinAnalyze->Start();
        FKyoshinShindo = std::make_unique<TKyoshinShindo>(FSetup.ShindoSetup);
        if (FSetup.StartThreads) FKyoshinShindo->Start();
        const TKyoshinType types[] = {TKyoshinType::ktKyoshinA, TKyoshinType::ktKyoshinB,
                                      TKyoshinType::ktKyoshinC};
        std::unique_ptr<TKyoshinAccess>* accessors[] = {&FKyoshinA, &FKyoshinB, &FKyoshinC};
        for (int i = 0; i < 3; ++i) {
            *accessors[i] =
                std::make_unique<TKyoshinAccess>(types[i], TKyoshinIndex::acmap_s, FSetup.AccessSetup);
            if (FSetup.StartThreads) (*accessors[i])->Start();
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TLayerCtrl.Create"), QString::fromUtf8(e.what()));
    }
}

TMonitorPipeline::~TMonitorPipeline() {
    try {
        StopThreads();
        // Station lists and results still waiting go with their queues; the pool's lists last.
        ShindoQueue.reset();
        DrawQueue.reset();
        ResetKyoshinListPool();
        AnalyzeQueue.reset();
        ResultQueue.reset();
        NearestSpots.reset();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TLayerCtrl.Destroy"), QString::fromUtf8(e.what()));
    }
}

void TMonitorPipeline::StopThreads() {
    // Producers first, so that nothing is pushed to a consumer that has gone.
    FKyoshinA.reset();
    FKyoshinB.reset();
    FKyoshinC.reset();
    FKyoshinAnalyze.reset();
    FKyoshinShindo.reset();
}

void TMonitorPipeline::KyoshinIndexChanged(TKyoshinIndex Index) {
    if (FKyoshinA) FKyoshinA->SetKyoshinEnabled(true);
    if (FKyoshinB) FKyoshinB->SetKyoshinEnabled(true);
    if (!FKyoshinC) return;
    // For acmap_s and jma_s, C is only disabled and keeps its previous kind.
    if (Index == TKyoshinIndex::acmap_s || Index == TKyoshinIndex::jma_s) {
        FKyoshinC->SetKyoshinEnabled(false);
    } else {
        FKyoshinC->SetKMIndex(Index);
        FKyoshinC->SetKyoshinEnabled(true);
    }
}

void TMonitorPipeline::SetNearestSpots(TPointF Location) {
    try {
        // Borrows one station list from the pool only to rank stations by distance.
        std::unique_ptr<TKyoshinList> list = TakeKMList();
        const TPoolListGuard guard(list);
        std::vector<TNearestSpot> items;
        if (list) {
            NearestKansokuten(*list, Location);
            // Takes at most four stations, fewer when the list is shorter.
            for (std::size_t i = 0; i < list->size() && i < 4; ++i) {
                const TKyoshinRec& station = *(*list)[i];
                TNearestSpot spot;
                spot.Index = station.Index;
                spot.Name = station.Name;
                spot.LonLat = station.GeoPoint;
                spot.DispPoint = station.DispPoint;
                items.push_back(std::move(spot));
            }
        }
        // The object is created only once; later calls swap its Items under its lock.
        if (!NearestSpots) NearestSpots = std::make_unique<TNearestSpots>();
        std::lock_guard lock(NearestSpots->Lock);
        NearestSpots->Items = std::move(items);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TLayerCtrl.SetNearestSpots"), QString::fromUtf8(e.what()));
    }
}
