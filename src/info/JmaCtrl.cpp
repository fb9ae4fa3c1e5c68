/*
 * Runs the information view's controller on the main thread, between the window and the retrieval
 * worker. OnActivate starts the intensity-map drawer and a TJMAAccess. Timer1Timer then drains
 * EqHistList into FEntries, adding date headers and time-slider marks, and shows details returned
 * on DetailResultList. ShowLastItem selects an entry and either shows the record at once, or
 * pushes it on DetailRequestList and wakes the worker, locking the list until an answer comes or
 * 10 s pass. ShowItem and ShowDetails rebuild the grid, comment, tree, memo, tsunami list and map
 * that the window reads, and OnChanged tells it to redraw.
 */
#include "JmaCtrl.h"

#include "config/Options.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"
#include "core/PlateRequest.h"
#include "core/SharedQueues.h"

#include <QPainter>

#include <cmath>

namespace {

QString WhatOf(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

} // namespace

TJmaCtrl::TJmaCtrl() {
    CreateTsunamiBlockTable();
    LoadTsunamiAreaTable();
    // Read once here; GetEqList on the worker passes ShowTsunamiDetails to the list parser.
    ShowTsunamiDetails = Options && Options->FOptionsJma ? Options->FOptionsJma->TsunamiDetails() : false;
    CreateJmaLists();
    FBitmap = QImage(ShindoMapWidth, ShindoMapHeight, QImage::Format_ARGB32_Premultiplied);
    FBitmap.fill(Qt::transparent);
    // A grid built from an empty record gives the rows shown before any report.
    FGrid = GridRowsFor(TJmaRec{});
}

TJmaCtrl::~TJmaCtrl() {
    try {
        // The worker goes first, so it no longer touches the lists or records while they are
        // freed.
        FJMAAccess.reset();
        FTsunamiMap.reset();
        // Requests and results only point at records of the list entries, which free them.
        if (EqHistList) EqHistList->Clear();
        FreeJmaLists();
        // Entries are freed after the request and result lists that point into them.
        FEntries.clear();
        FreeTsunamiTables();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TJmaCtrl.Destroy"), WhatOf(e));
    }
}

void TJmaCtrl::OnActivate(const TJmaAccessSettings& Settings, TSize MapBoxSize,
                          std::function<void(bool On)> Accessing) {
    // The drawer gets its box and label sizes before it starts.
    FCreateShindoImage.SetBoxSize(MapBoxSize);
    FCreateShindoImage.SetLabelMetrics(CalcLabelSize());
    FCreateShindoImage.Start();
    // Kept for the detail URL shown in the title hint.
    FBaseURL = Settings.BaseURL;
    FJMAAccess = std::make_unique<TJMAAccess>(Settings);
    // The lamp must be set before Start, since the worker reads it unguarded.
    if (Accessing) FJMAAccess->SetAccessingProc(std::move(Accessing));
    FJMAAccess->Start();
}

void TJmaCtrl::Changed() {
    if (OnChanged) OnChanged();
}

QString TJmaCtrl::CountLabel() const {
    int t = 0, e = 0;
    for (const TJmaListEntry& entry : FEntries)
        if (entry.Rec) (IsTsunamiReport(entry.Rec->ReportType) ? t : e)++;
    return CountLabelText(t, e);
}

QImage TJmaCtrl::CopyImage(bool Whole) const {
    if (Whole) return FBitmap;
    const TRect& r = FOrgBitmapRect;
    // Only the rectangle that the last drawing reported.
    return FBitmap.copy(r.Left, r.Top, r.Width(), r.Height());
}

int TJmaCtrl::AddToListview(std::unique_ptr<TJmaRec> Rec) {
    try {
        TJmaListEntry entry;
        entry.Text = ListEntryFor(*Rec);
        entry.Rec = std::move(Rec);
        // Index 1 puts the report under the topmost date header; an empty list gives 0. For
        // example, sizes 0, 1 and 5 give 0, 1 and 1.
        const int index = FEntries.size() == 1 ? 1 : std::min<int>(1, static_cast<int>(FEntries.size()));
        FEntries.insert(FEntries.begin() + index, std::move(entry));
        // Keeps FSelected on the same entry after the insertion shifts it down.
        if (FSelected >= index) ++FSelected;
        return index;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TJmaCtrl.AddToListview"), WhatOf(e));
    }
    return -1;
}

void TJmaCtrl::Timer1Timer() {
    try {
        int last = -1;
        TReportType lastType = TReportType::rtOthers;
        while (std::unique_ptr<TEqHistRec> hist = PopThreadList(EqHistList.get())) {
            if (!hist->JmaRec) continue;
            const TDateTime day = ListDateOf(*hist->JmaRec);
            // A report from a new day puts a date header on top, so the report inserted at index 1
            // just after lands under it.
            if (day != FJMADate) {
                FJMADate = day;
                TJmaListEntry header;
                header.Header = true;
                header.HeaderText = DateHeaderText(day);
                FEntries.push_front(std::move(header));
                // The selection follows its entry as the header shifts everything down by one.
                if (FSelected >= 0) ++FSelected;
            }
            // Only reports for which SliderMarkFor gives a mark at this time reach the time
            // slider.
            if (const auto mark = SliderMarkFor(*hist, NowJST())) {
                auto m = std::make_unique<TSliderHistRec>(*mark);
                PushThreadList(SliderHistQueue.get(), m, SliderHistQueueTag);
            }
            lastType = hist->JmaRec->ReportType;
            // Every insert goes near the top, so last ends as the index of the last report popped.
            last = AddToListview(std::move(hist->JmaRec));
            ++FCount;
        }
        if (last >= 0) {
            FSelected = last;
            // During the first load no report is opened, so the initial batch sends no detail
            // requests.
            if (!JmaFirstLoad) ShowLastItem(last);
            // PollInterval on the worker reads this type to pick its interval.
            JmaLastReportType = lastType;
        }
        bool came = false;
        while (std::unique_ptr<TJmaRecRef> ref = PopThreadList(DetailResultList.get())) {
            came = true;
            // Any result ends the wait of the outstanding request.
            FRequestTime = 0;
            if (ref->Rec) ShowDetails(*ref->Rec);
        }
        if (came) FListEnabled = true;
        // A request with no answer frees the list after 10 s. For example, a request sent at
        // 10:00:00 is released by a tick at 10:00:10.0.
        if (!FListEnabled && FRequestTime > 0 && MilliSecondsBetweenSigned(FRequestTime, NowJST()) >= 10000) {
            FListEnabled = true;
            FRequestTime = 0;
        }
        // The window is told only when a report or a result came.
        if (last >= 0 || came) Changed();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TMainForm.Timer1Timer"), WhatOf(e));
    }
}

void TJmaCtrl::ShowLastItem(int Index) {
    try {
        if (Index < 0 || Index >= static_cast<int>(FEntries.size()) || !FEntries[Index].Rec) return;
        FSelected = Index;
        TJmaRec& rec = *FEntries[Index].Rec;
        FCurrentRec = &rec;
        // Details are requested only for a record with no main comment yet, a document name, and
        // no earlier display. Otherwise the record's own contents are shown directly.
        if (rec.Comments[0].isEmpty() && !rec.Json.isEmpty() && !rec.Displayed) {
            auto ref = std::make_unique<TJmaRecRef>(TJmaRecRef{&rec});
            // If the push is refused, the list stays enabled and no timeout runs; the item still
            // shows without details.
            if (PushThreadList(DetailRequestList.get(), ref, DetailRequestListTag)) {
                if (FJMAAccess) FJMAAccess->Wake();
                FListEnabled = false;
                FRequestTime = NowJST();
            }
            // The hint shows the detail URL built the same way the worker builds it.
            FTitleHint = QStringLiteral("URL: ") + FBaseURL + JmaDetailPath(rec);
            ShowItem(rec);
        } else {
            ShowItem(rec);
            ShowDetails(rec);
        }
        Changed();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TJmaCtrl.ShowLastItem"), WhatOf(e));
    }
}

void TJmaCtrl::ClearDetails() {
    // The empty record's grid keeps the row captions, and the values are then blanked.
    FGrid = GridRowsFor(TJmaRec{});
    for (QString& v : FGrid.Value)
        v.clear();
    FComment.clear();
    FTree.clear();
    FMemo.clear();
    FTsunamiList.clear();
    FBitmap.fill(Qt::transparent);
    FRetrieved = false;
    FOrgBitmapRect = {};
    FCurrentRec = nullptr;
}

void TJmaCtrl::ShowItem(TJmaRec& Rec) {
    try {
        ClearDetails();
        FCurrentRec = &Rec;
        FTitle = Rec.Title;
        FGrid = GridRowsFor(Rec);
        if (Rec.ReportType == TReportType::rtOthers) {
            FTab = TJmaTab::jtMemo;
        } else {
            FTab = Rec.ReportType == TReportType::rtTeleseism ? TJmaTab::jtMemo : TJmaTab::jtTree;
            // Plate requests go out only for non-teleseism types, and only when a receiver is set.
            if (Rec.ReportType != TReportType::rtTeleseism && PlateResult) {
                auto r = std::make_unique<TPlateRequestRec>();
                r->LonLat = Rec.Epicenter;
                QString depth = Rec.Depth;
                // Removing "km" leaves the number: "210km" gives 210, and text that is not a
                // number gives 0.
                r->Depth = depth.remove(QStringLiteral("km")).toInt();
                r->ImageSize = {420, 300};
                r->ResultProc = PlateResult;
                PushPlateRequest(r);
            }
        }
        FTrainingVisible = Rec.IsTraining;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TJmaCtrl.ShowItem"), WhatOf(e));
    }
}

void TJmaCtrl::DrawEpicenterMap(TJmaRec& Rec) {
    // An empty intensity list draws the epicenter alone.
    std::vector<TShindListRec> none;
    // FRetrieved stays false (as set by ClearDetails) when drawing fails.
    if (FCreateShindoImage.DrawNow(none, Rec.Epicenter, FBitmap, FOrgBitmapRect, FLabelPosition, false))
        FRetrieved = true;
}

void TJmaCtrl::DrawShindo(TJmaRec& Rec) {
    try {
        std::vector<TShindListRec> list;
        // Only level-2 nodes of the tree become map entries, carrying their image index and text.
        for (const TShindoTreeNode& n : FTree)
            if (n.Level == 2) list.push_back({n.ImageIndex, {}, {}, n.Text});
        // With no such nodes the map is left as it was.
        if (list.empty()) return;
        if (FCreateShindoImage.DrawNow(list, Rec.Epicenter, FBitmap, FOrgBitmapRect, FLabelPosition, false))
            FRetrieved = true;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TMainForm.DrawShindo"), WhatOf(e));
    }
}

void TJmaCtrl::ShowDetails(TJmaRec& Rec) {
    try {
        FCurrentReportType = Rec.ReportType;
        auto addMemo = [&](const QString& S) {
            if (!S.isEmpty()) FMemo << S;
        };
        if (Rec.ReportType == TReportType::rtOthers) {
            FTab = TJmaTab::jtMemo;
            addMemo(Rec.Comments[3]);
            addMemo(Rec.Comments[1]);
            addMemo(Rec.Comments[2]);
        } else if (IsTsunamiReport(Rec.ReportType)) {
            FComment = Rec.Comments[0];
            // Relies on the enum order: rtTsunamiForecast and the types declared after it show as
            // a tree, the others as a list and a map.
            if (Rec.ReportType >= TReportType::rtTsunamiForecast) {
                FTree = TsunamiTreeNodes(Rec);
                FTab = TJmaTab::jtTree;
            } else {
                FTsunamiList = TsunamiListLines(Rec);
                FTab = TJmaTab::jtTsunamiList;
                // The tsunami map is created on first use with the colors from the options.
                if (!FTsunamiMap)
                    FTsunamiMap = std::make_unique<TTsunamiMap>(TTsunamiMapColors::FromOptions());
                FOrgBitmapRect = FTsunamiMap->DrawNow(&Rec, FBitmap);
                // An empty drawn rectangle counts as not retrieved.
                FRetrieved = !FOrgBitmapRect.IsEmpty();
            }
        } else {
            FComment = Rec.Comments[0];
            switch (Rec.ReportType) {
            case TReportType::rtEpicenterOnly:
                DrawEpicenterMap(Rec);
                FTab = TJmaTab::jtMemo;
                break;
            case TReportType::rtTeleseism: {
                // Comment 3, a blank line, then comment 2.
                if (!Rec.Comments[3].isEmpty()) FMemo << Rec.Comments[3] << QString();
                FMemo << Rec.Comments[2];
                std::vector<TShindListRec> none;
                if (FCreateShindoImage.DrawNow(none, Rec.Epicenter, FBitmap, FOrgBitmapRect, FLabelPosition,
                                               true))
                    FRetrieved = true;
                // The grid is rebuilt from the record as it now stands.
                FGrid = GridRowsFor(Rec);
                FTab = TJmaTab::jtMemo;
                break;
            }
            case TReportType::rtEpicenterChanged:
                FTab = TJmaTab::jtMemo;
                addMemo(Rec.Comments[3]);
                addMemo(Rec.Comments[1]);
                addMemo(Rec.Comments[2]);
                DrawEpicenterMap(Rec);
                break;
            default:
                // A tree with no intensity entries falls back to the epicenter map.
                FTree = BuildShindoTree(Rec.Intensity);
                if (FTree.empty())
                    DrawEpicenterMap(Rec);
                else
                    DrawShindo(Rec);
                FTab = TJmaTab::jtTree;
                break;
            }
        }
        // Marks the record so ShowLastItem shows it from memory next time instead of requesting
        // it. An exception before this line leaves it unmarked.
        Rec.Displayed = true;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TJmaCtrl.ShowDetails"), WhatOf(e));
    }
}
