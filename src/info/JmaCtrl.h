#pragma once

#include "CreateShindoImage.h"
#include "JmaAccess.h"
#include "JmaTypes.h"
#include "JmaView.h"
#include "TsunamiMap.h"

#include "core/PlateRequest.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

// One line of the report list: a date header or a report (which the entry owns).
struct TJmaListEntry {
    bool Header = false;
    QString HeaderText;
    std::unique_ptr<TJmaRec> Rec;
    TListEntryText Text;
};

enum class TJmaTab : std::uint8_t { jtTree, jtMemo, jtTsunamiList, jtPlate };

// The information view's controller without its controls: it owns the retrieval thread, drains the
// hand-over lists, keeps the report list and what the selected report shows (grid, comment, tree,
// memo, tsunami list, map). The window shows this state and calls back on the user's clicks.
// Main thread only.
class TJmaCtrl final {
public:
    // Builds the tsunami tables and the hand-over lists; copies Jma.TsunamiDetails.
    TJmaCtrl();
    // Stops the retrieval thread, then frees what waits in the lists and every report.
    ~TJmaCtrl();
    TJmaCtrl(const TJmaCtrl&) = delete;
    TJmaCtrl& operator=(const TJmaCtrl&) = delete;

    // The first activation: the intensity map's base map, the retrieval thread.
    // Accessing (the access lamp) is given to the thread before it starts.
    void OnActivate(const TJmaAccessSettings& Settings, TSize MapBoxSize,
                    std::function<void(bool On)> Accessing = {});
    TJMAAccess* Access() const { return FJMAAccess.get(); }
    // Ends the retrieval thread (closing).
    void StopAccess() { FJMAAccess.reset(); }
    TCreateShindoImage& ShindoImage() { return FCreateShindoImage; }

    // The 200 ms tick: new reports into the list (with their date headers and time-slider marks),
    // returned details shown; the list re-enabled 10 s after a request that never came back.
    void Timer1Timer();
    // The user picked entry Index (headers do nothing).
    void ShowLastItem(int Index);

    // ---- State for the window.
    const std::deque<TJmaListEntry>& Entries() const { return FEntries; }
    int SelectedIndex() const { return FSelected; }
    QString CountLabel() const;
    bool ListEnabled() const { return FListEnabled; }
    bool TrainingVisible() const { return FTrainingVisible; }
    TJmaTab ActiveTab() const { return FTab; }
    const QString& Title() const { return FTitle; }
    const QString& TitleHint() const { return FTitleHint; }
    const QString& Comment() const { return FComment; }
    const TGridRows& Grid() const { return FGrid; }
    const std::vector<TShindoTreeNode>& Tree() const { return FTree; }
    const QStringList& Memo() const { return FMemo; }
    const std::vector<TTsunamiListLine>& TsunamiList() const { return FTsunamiList; }
    const QImage& Bitmap() const { return FBitmap; }
    TRect OrgBitmapRect() const { return FOrgBitmapRect; }
    bool Retrieved() const { return FRetrieved; }
    TLabelPosition LabelPosition() const { return FLabelPosition; }
    const TJmaRec* CurrentRec() const { return FCurrentRec; }
    // The map part the copy commands take: the drawn part (最適な画像) or the whole map (画像全体).
    QImage CopyImage(bool Whole) const;
    QString ShindoTreeClipboard() const { return ShindoTreeText(FTree); }
    QString EqInfoClipboard() const { return EqInfoText(FGrid); }
    QString ExternalMapPath() const { return ::ExternalMapPath(FGrid.Value[2]); }

    // Called after every change the window should show.
    std::function<void()> OnChanged;
    // The plate thread's result receiver for the information view's requests.
    TPlateResult PlateResult;

private:
    int AddToListview(std::unique_ptr<TJmaRec> Rec);
    void ClearDetails();
    void ShowItem(TJmaRec& Rec);
    void ShowDetails(TJmaRec& Rec);
    void DrawShindo(TJmaRec& Rec);
    void DrawEpicenterMap(TJmaRec& Rec);
    void Changed();

    std::deque<TJmaListEntry> FEntries;
    TDateTime FJMADate = 0;
    int FSelected = -1;
    int FCount = 0;
    bool FListEnabled = true;
    TDateTime FRequestTime = 0; // when the outstanding detail request went out; 0 = none
    bool FTrainingVisible = false;
    TJmaTab FTab = TJmaTab::jtTree;
    QString FTitle, FTitleHint, FComment;
    TGridRows FGrid;
    std::vector<TShindoTreeNode> FTree;
    QStringList FMemo;
    std::vector<TTsunamiListLine> FTsunamiList;
    QImage FBitmap;
    TRect FOrgBitmapRect;
    bool FRetrieved = false;
    TLabelPosition FLabelPosition = TLabelPosition::lpNone;
    TReportType FCurrentReportType = TReportType::rtOthers;
    TJmaRec* FCurrentRec = nullptr;
    TCreateShindoImage FCreateShindoImage;
    std::unique_ptr<TTsunamiMap> FTsunamiMap;
    std::unique_ptr<TJMAAccess> FJMAAccess; // freed first
    QString FBaseURL;
};
