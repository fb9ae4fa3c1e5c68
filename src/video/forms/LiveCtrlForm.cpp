/*
 * Implements the video chooser window. Its list switches between three views: search results, play
 * history and the catalogue's cameras. FRows maps each list row to the record it shows, and
 * selecting a row copies that record into the ID, title, keyword and picture fields. A search
 * keeps the top panel disabled until results arrive through SetListToListview or the 30-second
 * timer ends the busy state. The weather-channel lookup runs on one worker thread at a time and
 * fills the fields through a queued call. The play buttons pass the fields to OnPlay.
 */
#include "LiveCtrlForm.h"

#include "video/LiveCamList.h"
#include "video/LiveCtrl.h"
#include "video/VideoSettings.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"
#include "core/MainThread.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {
// After 30 seconds without results, SearchDone re-enables the search controls, whether or not the
// search is still running.
constexpr int SearchTimeoutMs = 30000;
}

TLiveCtrlForm::TLiveCtrlForm(QWidget* Parent)
    : QWidget(Parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Youtubeビデオ選択"));
    resize(560, 640);
    // The history's change callback redraws the list only while the history view is shown, and
    // always notifies OnHistoryChanged.
    FLiveHistory = std::make_unique<TLiveHistory>([this] {
        if (FView == TView::vHistory) ShowHistory();
        if (OnHistoryChanged) OnHistoryChanged();
    });
    // This is the default message box; the member can be replaced.
    ShowMessage = [this](const QString& Text) { QMessageBox::information(this, windowTitle(), Text); };

    auto* layout = new QVBoxLayout(this);
    FTopPanel = new QWidget(this);
    auto* top = new QHBoxLayout(FTopPanel);
    top->setContentsMargins(0, 0, 0, 0);
    FSearchEdit = new QLineEdit(FTopPanel);
    FSearchEdit->setPlaceholderText(QStringLiteral("検索"));
    auto* searchButton = new QPushButton(QStringLiteral("検索"), FTopPanel);
    auto* historyButton = new QPushButton(QStringLiteral("再生履歴"), FTopPanel);
    auto* camerasButton = new QPushButton(QStringLiteral("各地ライブ"), FTopPanel);
    FBusy = new QLabel(QStringLiteral("検索中…"), FTopPanel);
    FBusy->hide();
    top->addWidget(FSearchEdit, 1);
    top->addWidget(searchButton);
    top->addWidget(historyButton);
    top->addWidget(camerasButton);
    layout->addWidget(FTopPanel);
    layout->addWidget(FBusy);

    FList = new QListWidget(this);
    FList->setIconSize(QSize(ThumbnailWidth, ThumbnailHeight));
    FList->setSpacing(2);
    layout->addWidget(FList, 1);

    auto* fields = new QGridLayout;
    FPicture = new QLabel(this);
    // The picture is twice the thumbnail size, and the image is scaled to fill it.
    FPicture->setFixedSize(ThumbnailWidth * 2, ThumbnailHeight * 2);
    FPicture->setStyleSheet(QStringLiteral("background: black;"));
    FPicture->setScaledContents(true);
    FIDEdit = new QLineEdit(this);
    FIDEdit->setToolTip(QStringLiteral("11桁の英数字を指定（ビデオURLも可）"));
    FTitleEdit = new QLineEdit(this);
    FKeyEdit = new QLineEdit(this);
    auto* infoButton = new QPushButton(QStringLiteral("情報"), this);
    FWniButton = new QPushButton(QStringLiteral("WNI"), this);
    FWniButton->setObjectName(QStringLiteral("WniButton"));
    FWniButton->hide();
    FVolume = new QSpinBox(this);
    FVolume->setRange(0, 100);
    // Without loaded options, the volume starts at 50.
    FVolume->setValue(Options ? Options->FOptionsVideo->InitVolume() : 50);
    fields->addWidget(FPicture, 0, 0, 4, 1);
    fields->addWidget(new QLabel(QStringLiteral("ID"), this), 0, 1);
    fields->addWidget(FIDEdit, 0, 2);
    fields->addWidget(infoButton, 0, 3);
    fields->addWidget(FWniButton, 1, 4);
    fields->addWidget(new QLabel(QStringLiteral("タイトル"), this), 1, 1);
    fields->addWidget(FTitleEdit, 1, 2, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("キーワード"), this), 2, 1);
    fields->addWidget(FKeyEdit, 2, 2, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("音量"), this), 3, 1);
    fields->addWidget(FVolume, 3, 2);
    layout->addLayout(fields);
    auto* plays = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        auto* play = new QPushButton(QStringLiteral("%1で再生").arg(i + 1), this);
        // Each button captures its loop index, so the buttons labelled 1 to 3 play on players 0 to
        // 2.
        connect(play, &QPushButton::clicked, this, [this, i] { Play(i); });
        plays->addWidget(play);
    }
    layout->addLayout(plays);

    // The timer is single-shot: SearchNow starts it and SetListToListview stops it. On timeout it
    // only clears the busy state.
    FSearchTimeout = new QTimer(this);
    FSearchTimeout->setSingleShot(true);
    FSearchTimeout->setInterval(SearchTimeoutMs);
    connect(FSearchTimeout, &QTimer::timeout, this, &TLiveCtrlForm::SearchDone);
    connect(searchButton, &QPushButton::clicked, this, [this] { SearchNow(FSearchEdit->text()); });
    connect(FSearchEdit, &QLineEdit::returnPressed, this, [this] { SearchNow(FSearchEdit->text()); });
    connect(historyButton, &QPushButton::clicked, this, &TLiveCtrlForm::ShowHistory);
    connect(camerasButton, &QPushButton::clicked, this, &TLiveCtrlForm::ShowCameras);
    connect(infoButton, &QPushButton::clicked, this, &TLiveCtrlForm::VideoInfo);
    connect(FWniButton, &QPushButton::clicked, this, [this] { WniVideo(); });
    connect(FList, &QListWidget::currentRowChanged, this, &TLiveCtrlForm::Select);
}

TLiveCtrlForm::~TLiveCtrlForm() {
    // Waits for a running weather-channel lookup, whose worker captured this form.
    if (FWniThread.joinable()) FWniThread.join();
}

void TLiveCtrlForm::WniVideo(std::function<void()> Done) {
    // Only one worker exists at a time: a previous lookup is joined before the thread object is
    // reassigned.
    if (FWniThread.joinable()) FWniThread.join();
    VideoSettings(); // the worker reads what the main thread read last
    FWniThread = std::jthread([this, Done = std::move(Done)] {
        // The record is moved into a shared_ptr so the queued lambda can hold it by copy. A null
        // record leaves the fields untouched, but Done still runs.
        std::shared_ptr<TVideoRec> rec(GetWniVideoID().release());
        QueueCall(this, [this, rec, Done] {
            if (rec) {
                FIDEdit->setText(rec->ID);
                FTitleEdit->setText(rec->Title);
                FKeyEdit->clear();
                FPicture->setPixmap(rec->Thumbnail.isNull() ? QPixmap() : QPixmap::fromImage(rec->Thumbnail));
            }
            if (Done) Done();
        });
    });
}

void TLiveCtrlForm::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    // The WNI button always exists but is shown only in debug mode, which is checked at each show.
    FWniButton->setVisible(DebugMode);
    if (Options) move(Options->FOptionsNonUI->LiveDialogLeft(), Options->FOptionsNonUI->LiveDialogTop());
}

void TLiveCtrlForm::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    if (!Options) return;
    Options->FOptionsNonUI->SetLiveDialogLeft(x());
    Options->FOptionsNonUI->SetLiveDialogTop(y());
    Options->WriteAll();
}

void TLiveCtrlForm::ShowNow() {
    FShowCommon = true;
    show();
    raise();
}

void TLiveCtrlForm::SearchNow(const QString& Keyword) {
    FSearchEdit->setText(Keyword);
    // The keyword is written into the search box even when it is blank, but a blank keyword starts
    // no search.
    if (Keyword.trimmed().isEmpty()) return;
    FView = TView::vSearch;
    // The top panel stays disabled until results arrive or the timeout fires.
    FTopPanel->setEnabled(false);
    FList->clear();
    FRows.clear();
    FSearchResultList.clear();
    FBusy->show();
    FSearchTimeout->start();
    // The previous search is destroyed before the new one is made, so at most one search object is
    // held. The new search delivers its results through SetListToListview.
    FVideoSearch.reset();
    FVideoSearch = std::make_unique<TVideoSearch>(
        Keyword.trimmed(), [this](std::vector<PVideoRec> List) { SetListToListview(std::move(List)); });
}

void TLiveCtrlForm::SearchDone() {
    FBusy->hide();
    FTopPanel->setEnabled(true);
}

// List rows and FRows grow together, so row n shows *FRows[n]. The record is referenced, not
// copied, so it must outlive its row.
void TLiveCtrlForm::AddRow(const TVideoRec& Rec, const QString& Text, const QString& Detail) {
    auto* item = new QListWidgetItem(Text + u'\n' + Detail, FList);
    if (!Rec.Thumbnail.isNull()) item->setIcon(QIcon(QPixmap::fromImage(Rec.Thumbnail)));
    FRows.push_back(&Rec);
}

void TLiveCtrlForm::SetListToListview(std::vector<PVideoRec> List) {
    try {
        FSearchTimeout->stop();
        SearchDone();
        FView = TView::vSearch;
        // The form now owns the records. FRows points into this vector, so the vector is kept
        // until the next result list replaces it.
        FSearchResultList = std::move(List);
        FList->clear();
        FRows.clear();
        for (const PVideoRec& rec : FSearchResultList) {
            // A live video shows, for example, "3日前  [LIVE]  100回". Any other video shows its
            // length with spaces removed: a Length of "12 : 34" gives "3日前  [12:34]  100回".
            const QString detail =
                rec->Live ? rec->PublishedTime + QStringLiteral("  [LIVE]  ") + rec->ViewCount
                          : rec->PublishedTime + QStringLiteral("  [") + QString(rec->Length).remove(u' ') +
                                QStringLiteral("]  ") + rec->ViewCount;
            AddRow(*rec, rec->Title, detail.trimmed());
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TLiveCtrlForm.SetListToListview"), QString::fromUtf8(e.what()));
    }
}

void TLiveCtrlForm::ShowHistory() {
    FView = TView::vHistory;
    FList->clear();
    FRows.clear();
    const auto& items = FLiveHistory->Items();
    // The history is listed from its last item to its first.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        AddRow(**it, (*it)->Title,
               FormatDateTime(QStringLiteral("yy/mm/dd hh:nn"), (*it)->DateTime) + u' ' + (*it)->ID);
}

void TLiveCtrlForm::ShowCameras() {
    try {
        FView = TView::vCameras;
        FList->clear();
        FRows.clear();
        // Without a catalogue, the camera view stays empty.
        if (!LiveCamList) return;
        // Only enabled cameras that have a video record are listed. Each row shows the prefecture
        // and city, with the video ID beneath them.
        for (const PLiveCamRec& cam : *LiveCamList)
            if (cam->Enabled && cam->VideoRec)
                AddRow(*cam->VideoRec, cam->Pref + u' ' + cam->City, cam->VideoID);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TLiveHistoryForm.SpeedButton3Click"), QString::fromUtf8(e.what()));
    }
}

// Rows in the camera view point at catalogue records, so that view is emptied when the catalogue
// is replaced. The search and history views are left alone.
void TLiveCtrlForm::CatalogueReplaced() {
    if (FView != TView::vCameras) return;
    FList->clear();
    FRows.clear();
}

void TLiveCtrlForm::Select(int Row) {
    // Rows out of range are ignored, including -1, which is reported when the list is cleared.
    if (Row < 0 || Row >= static_cast<int>(FRows.size())) return;
    const TVideoRec& rec = *FRows[static_cast<std::size_t>(Row)];
    FIDEdit->setText(rec.ID);
    FTitleEdit->setText(rec.Title);
    FKeyEdit->setText(rec.Key);
    FPicture->setPixmap(rec.Thumbnail.isNull() ? QPixmap() : QPixmap::fromImage(rec.Thumbnail));
}

void TLiveCtrlForm::HistorySelected(const TVideoRec& Rec) {
    // A hidden form ignores the record, so its fields stay as they were.
    if (!isVisible()) return;
    FIDEdit->setText(Rec.ID);
    FTitleEdit->setText(Rec.Title);
    FKeyEdit->setText(Rec.Key);
    FPicture->setPixmap(Rec.Thumbnail.isNull() ? QPixmap() : QPixmap::fromImage(Rec.Thumbnail));
}

void TLiveCtrlForm::VideoInfo() {
    try {
        QString id;
        // The normalised ID replaces the field's text. An empty result skips the lookup and is
        // reported like an unavailable video.
        NormalizeVideoID(FIDEdit->text().trimmed(), id);
        FIDEdit->setText(id);
        const PVideoRec rec = id.isEmpty() ? nullptr : GetVideoInfo_oembed(id);
        if (!rec) {
            FTitleEdit->clear();
            FPicture->setPixmap(QPixmap());
            if (ShowMessage) ShowMessage(QStringLiteral("このビデオはすでに利用できない可能性があります。"));
            return;
        }
        FTitleEdit->setText(rec->Title);
        FPicture->setPixmap(rec->Thumbnail.isNull() ? QPixmap() : QPixmap::fromImage(rec->Thumbnail));
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TLiveCtrlForm.btnVideoInfoClick"), QString::fromUtf8(e.what()));
    }
}

void TLiveCtrlForm::Play(int PlayerNo) {
    // The ID is trimmed but the keyword is passed as typed. OnPlay's result is not used.
    if (OnPlay) OnPlay(PlayerNo, FIDEdit->text().trimmed(), FKeyEdit->text(), FVolume->value());
}
