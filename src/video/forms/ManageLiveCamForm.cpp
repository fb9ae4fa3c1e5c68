/*
 * Implements the editor for the live-camera catalogue. The grid mirrors LiveCamList row for row,
 * and selecting a row copies the record into the fields. FFilling marks programmatic changes so
 * they do not count as edits. FIsEditingDirty blocks row changes, New and Delete until Apply or
 * Cancel. Apply writes the fields into the selected record or a new one, re-sorts the list and
 * refills the grid; FCanSave then lets Save write the list. A full scan steps through the cameras
 * with zero-delay timers, playing each enabled one in player 3. It polls IsPlaying3 and disables
 * any camera that does not start playing.
 */
#include "ManageLiveCamForm.h"

#include "video/LiveCamList.h"
#include "video/LiveCtrl.h"

#include "config/Options.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"
#include "core/ReferenceData.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <exception>

namespace {

// Uses four decimals, so 35.689487 shows as "35.6895". The fields use the same format, so applying
// an unchanged record stores the rounded value.
QString Degrees(float Value) {
    return QString::number(Value, 'f', 4);
}

} // namespace

TManageLiveCamForm::TManageLiveCamForm(QWidget* Parent)
    : QWidget(Parent, Qt::Window) {
    setWindowTitle(QStringLiteral("ライブビデオの管理"));
    // Ask and ShowMessage default to message boxes and can be replaced.
    Ask = [this](const QString& Text) {
        return QMessageBox::question(this, windowTitle(), Text) == QMessageBox::Yes;
    };
    ShowMessage = [this](const QString& Text) { QMessageBox::information(this, windowTitle(), Text); };

    auto* layout = new QVBoxLayout(this);
    FVersion = new QLabel(this);
    layout->addWidget(FVersion);
    // The table has seven columns. The latitude column shows LonLat.Y and the longitude column
    // shows LonLat.X.
    FGrid = new QTableWidget(0, 7, this);
    FGrid->setHorizontalHeaderLabels({QStringLiteral("有効"), QStringLiteral("都道府県"),
                                      QStringLiteral("市区町村"), QStringLiteral("VideoID"),
                                      QStringLiteral("緯度"), QStringLiteral("経度"),
                                      QStringLiteral("キーワード")});
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid cannot be edited; changes go through the fields and Apply.
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->verticalHeader()->hide();
    layout->addWidget(FGrid, 1);

    auto* fields = new QGridLayout;
    FEnabled = new QCheckBox(QStringLiteral("有効"), this);
    FPref = new QComboBox(this);
    FCity = new QComboBox(this);
    FCode = new QLineEdit(this);
    FLat = new QLineEdit(this);
    FLon = new QLineEdit(this);
    FVideoID = new QLineEdit(this);
    FKey = new QLineEdit(this);
    FTitle = new QLabel(this);
    FThumb = new QLabel(this);
    FThumb->setFixedSize(ThumbnailWidth, ThumbnailHeight);
    auto* search = new QPushButton(QStringLiteral("🔍"), this);
    search->setToolTip(QStringLiteral("このVideoIDの動画の情報を取得"));
    auto* map = new QPushButton(QStringLiteral("地図"), this);
    int row = 0;
    // Each call places a label, a field and an optional extra widget on one row, then moves to the
    // next row. The prefecture row also holds the enabled box.
    const auto add = [&](const QString& Label, QWidget* Field, QWidget* Extra = nullptr) {
        fields->addWidget(new QLabel(Label, this), row, 0);
        fields->addWidget(Field, row, 1);
        if (Extra) fields->addWidget(Extra, row, 2);
        ++row;
    };
    add(QStringLiteral("都道府県"), FPref, FEnabled);
    add(QStringLiteral("市区町村"), FCity);
    add(QStringLiteral("コード"), FCode);
    add(QStringLiteral("緯度"), FLat, map);
    add(QStringLiteral("経度"), FLon);
    add(QStringLiteral("VideoID"), FVideoID, search);
    add(QStringLiteral("キーワード"), FKey);
    fields->addWidget(FThumb, row, 0);
    fields->addWidget(FTitle, row, 1, 1, 2);
    layout->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    // The helper returns the button so the scan button can be relabelled later.
    const auto button = [&](const QString& Text, auto Slot) {
        auto* b = new QPushButton(Text, this);
        connect(b, &QPushButton::clicked, this, Slot);
        buttons->addWidget(b);
        return b;
    };
    button(QStringLiteral("新規"), [this] { New(); });
    button(QStringLiteral("適用"), [this] { Apply(); });
    button(QStringLiteral("削除"), [this] { Delete(); });
    button(QStringLiteral("取り消し"), [this] { Cancel(); });
    button(QStringLiteral("保存"), [this] { Save(); });
    button(QStringLiteral("Player 3 で再生"), [this] {
        const QString id = FVideoID->text().trimmed();
        // Plays only an 11-character ID or a 24-character ID beginning with "UC". Anything else
        // does nothing.
        if ((id.size() == 11 || (id.size() == 24 && id.startsWith(QStringLiteral("UC")))) && OnPlay3)
            OnPlay3(id, FKey->text(), Options ? Options->FOptionsVideo->InitVolume() : 50);
    });
    button(QStringLiteral("Player 3 を停止"), [this] {
        if (OnStop3) OnStop3();
    });
    // The same button starts a scan, and stops it while one is running.
    FScanButton = button(QStringLiteral("全走査"), [this] {
        if (Scanning())
            StopScan();
        else
            FullScan();
    });
    layout->addLayout(buttons);
    FScanProgress = new QProgressBar(this);
    FScanProgress->hide();
    layout->addWidget(FScanProgress);
    FScanTimer = new QTimer(this);
    FScanTimer->setSingleShot(true);
    connect(FScanTimer, &QTimer::timeout, this, &TManageLiveCamForm::ScanCheck);

    // The city table is loaded on first need. Each prefecture is added once, taken from the first
    // city of each run.
    if (CityPosList.empty()) PrepareCityList();
    for (const auto& run : CityPosList)
        if (!run.empty() && FPref->findText(run.front().Pref) < 0) FPref->addItem(run.front().Pref);
    // A new prefecture refills the city list and marks the form edited. While FFilling is set, the
    // edit mark is ignored.
    connect(FPref, &QComboBox::currentTextChanged, this, [this](const QString& Pref) {
        FillCities(Pref);
        Edited();
    });
    // activated fires only on a user's choice, so setCurrentText in Select does not overwrite the
    // stored code or coordinates.
    connect(FCity, qOverload<int>(&QComboBox::activated), this, &TManageLiveCamForm::ChooseCity);
    connect(FGrid, &QTableWidget::currentCellChanged, this, [this](int Row) { Select(Row); });
    // The Ctrl key is read when the button is pressed, which switches SearchVideo to the channel
    // lookup.
    connect(search, &QPushButton::pressed, this,
            [this] { SearchVideo(QApplication::keyboardModifiers().testFlag(Qt::ControlModifier)); });
    connect(map, &QPushButton::clicked, this, [this] {
        if (FLat->text().isEmpty() || FLon->text().isEmpty()) return;
        QUrl url(QStringLiteral("https://www.google.com/maps"));
        // The map search query is "lat,lon", for example q=35.6895,139.6917.
        url.setQuery(QUrlQuery{{QStringLiteral("q"), FLat->text() + u',' + FLon->text()}});
        QDesktopServices::openUrl(url);
    });
    // textEdited fires only on typing, not on setText, so filling the fields does not mark them
    // edited.
    for (QLineEdit* edit : {FCode, FLat, FLon, FVideoID, FKey})
        connect(edit, &QLineEdit::textEdited, this, &TManageLiveCamForm::Edited);
    // toggled also fires on setChecked; Edited ignores that case while FFilling is set.
    connect(FEnabled, &QCheckBox::toggled, this, &TManageLiveCamForm::Edited);
    resize(760, 620);
    setMinimumSize(sizeHint());
}

void TManageLiveCamForm::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    if (Options)
        move(Options->FOptionsNonUI->ManageLiveCamFormLeft(), Options->FOptionsNonUI->ManageLiveCamFormTop());
    // The catalogue is put into the grid on the first show only.
    if (!FDataLoaded) LoadData();
}

void TManageLiveCamForm::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    if (!Options) return;
    Options->FOptionsNonUI->SetManageLiveCamFormLeft(x());
    Options->FOptionsNonUI->SetManageLiveCamFormTop(y());
    // All options are written on each hide, not only the position.
    Options->WriteAll();
}

void TManageLiveCamForm::LoadData() {
    try {
        FillGrid();
        FDataLoaded = true;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TManageLiveCamForm.LoadData"), QString::fromUtf8(e.what()));
    }
}

void TManageLiveCamForm::FillGrid() {
    // FFilling makes Select ignore the cell changes that the refill causes.
    FFilling = true;
    FVersion->setText(QStringLiteral("バージョン: ") +
                      FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), LiveCamListVersion.load()));
    // With no catalogue the row count is 0, so the loop never dereferences the list.
    FGrid->setRowCount(LiveCamList ? static_cast<int>(LiveCamList->size()) : 0);
    for (int r = 0; r < FGrid->rowCount(); ++r) {
        const TLiveCamRec& cam = *(*LiveCamList)[static_cast<std::size_t>(r)];
        const QStringList cells{cam.Enabled ? QStringLiteral("true") : QStringLiteral("false"),
                                cam.Pref,
                                cam.City,
                                cam.VideoID,
                                Degrees(cam.LonLat.Y),
                                Degrees(cam.LonLat.X),
                                cam.Key};
        for (int c = 0; c < cells.size(); ++c)
            FGrid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    FFilling = false;
}

void TManageLiveCamForm::Select(int Row) {
    // Row changes are ignored during a refill and while there are unapplied edits, so those edits
    // are not overwritten.
    if (FFilling || FIsEditingDirty || !LiveCamList || Row < 0 ||
        Row >= static_cast<int>(LiveCamList->size()))
        return;
    FFilling = true;
    const TLiveCamRec& cam = *(*LiveCamList)[static_cast<std::size_t>(Row)];
    FCurrentIndex = Row;
    // The copy leaves VideoRec null; the video record stays with the catalogue entry.
    FCurrentCamRec = TLiveCamRec{cam.Index,   cam.Code,   cam.Enabled, cam.Pref, cam.City,
                                 cam.VideoID, cam.LonLat, cam.Key,     nullptr};
    FEnabled->setChecked(cam.Enabled);
    FPref->setCurrentText(cam.Pref);
    // FillCities is called directly because setCurrentText emits nothing when the prefecture is
    // unchanged.
    FillCities(cam.Pref);
    FCity->setCurrentText(cam.City);
    FCode->setText(QString::number(cam.Code));
    FLat->setText(Degrees(cam.LonLat.Y));
    FLon->setText(Degrees(cam.LonLat.X));
    FVideoID->setText(cam.VideoID);
    FKey->setText(cam.Key);
    FTitle->setText(cam.VideoRec ? cam.VideoRec->Title : QString());
    FThumb->setPixmap(cam.VideoRec && !cam.VideoRec->Thumbnail.isNull()
                          ? QPixmap::fromImage(cam.VideoRec->Thumbnail)
                          : QPixmap());
    FFilling = false;
}

// Shows each city as City0 + City1, with its code kept as the item data for ChooseCity.
void TManageLiveCamForm::FillCities(const QString& Pref) {
    FCity->clear();
    for (const auto& run : CityPosList)
        for (const TCityRec& city : run)
            if (city.Pref == Pref) FCity->addItem(city.City0 + city.City1, city.Code);
}

void TManageLiveCamForm::ChooseCity(int Index) {
    // The first city with the chosen code supplies the code and coordinates. An unknown code
    // changes nothing.
    const int code = FCity->itemData(Index).toInt();
    for (const auto& run : CityPosList)
        for (const TCityRec& city : run)
            if (city.Code == code) {
                FCode->setText(QString::number(city.Code));
                FLat->setText(Degrees(city.LatLong.Y));
                FLon->setText(Degrees(city.LatLong.X));
                Edited();
                return;
            }
}

void TManageLiveCamForm::Edited() {
    if (!FFilling) SetEditing(true);
}

// Both flags move together here. New sets FIsEditing alone, so an empty new entry does not block
// row changes.
void TManageLiveCamForm::SetEditing(bool On) {
    FIsEditing = On;
    FIsEditingDirty = On;
}

void TManageLiveCamForm::New() {
    // New is refused while edits are unapplied. Index -1 makes Apply append a record. The
    // prefecture and city fields are left as they are.
    if (FIsEditingDirty) return;
    FCurrentIndex = -1;
    FCurrentCamRec = TLiveCamRec{};
    FFilling = true;
    FEnabled->setChecked(true);
    for (QLineEdit* edit : {FCode, FLat, FLon, FVideoID, FKey})
        edit->clear();
    FTitle->clear();
    FThumb->clear();
    FFilling = false;
    FIsEditing = true;
}

void TManageLiveCamForm::Apply() {
    if (!FIsEditing || !LiveCamList) return;
    bool latOk = false, lonOk = false, codeOk = false;
    const float lat = FLat->text().toFloat(&latOk);
    const float lon = FLon->text().toFloat(&lonOk);
    const int code = FCode->text().toInt(&codeOk);
    // A new record needs a video ID, a prefecture and a city, and asks before going on without a
    // keyword. An existing record instead needs code, latitude and longitude that all parse, or
    // Apply silently does nothing.
    if (FCurrentIndex < 0) {
        if (FVideoID->text().trimmed().isEmpty()) {
            ShowMessage(QStringLiteral("ビデオIDが指定されていません。"));
            return;
        }
        if (FPref->currentText().isEmpty() || FCity->currentText().isEmpty()) {
            ShowMessage(QStringLiteral("都道府県／市区町村が指定されていません。"));
            return;
        }
        if (FKey->text().isEmpty() && !Ask(QStringLiteral("キーワードが指定されていません。続行しますか？")))
            return;
    } else if (!latOk || !lonOk || !codeOk) {
        return;
    }
    PLiveCamRec cam;
    TLiveCamRec* target = nullptr;
    if (FCurrentIndex < 0) {
        cam = std::make_unique<TLiveCamRec>();
        target = cam.get();
    } else {
        target = (*LiveCamList)[static_cast<std::size_t>(FCurrentIndex)].get();
    }
    target->Enabled = FEnabled->isChecked();
    target->Pref = FPref->currentText();
    target->City = FCity->currentText();
    // A code that is not a number is stored as 0. If either coordinate fails to parse, both become
    // the default point. TPointF{lon, lat} puts longitude in X and latitude in Y.
    target->Code = codeOk ? code : 0;
    target->LonLat = latOk && lonOk ? TPointF{lon, lat} : TPointF{};
    target->VideoID = FVideoID->text().trimmed();
    target->Key = FKey->text();
    // Every applied camera gets a video record marked live, with the ID and keyword copied from
    // the camera.
    if (!target->VideoRec) target->VideoRec = std::make_unique<TVideoRec>();
    target->VideoRec->ID = target->VideoID;
    target->VideoRec->Key = target->Key;
    target->VideoRec->Live = true;
    // Only a new record is appended. target stays valid after the move, because the unique_ptr in
    // the list owns the same object.
    if (cam) LiveCamList->push_back(std::move(cam));
    SortLiveCamList();
    SetEditing(false);
    FCanSave = true;
    FillGrid();
    // After the sort and refill, the row selected is the one given by the record's Index.
    FGrid->selectRow(target->Index);
}

void TManageLiveCamForm::Delete() {
    const int row = FGrid->currentRow();
    // The same message is shown for each refused case, including no selected row.
    if (FIsEditingDirty || row < 0 || !LiveCamList || row >= static_cast<int>(LiveCamList->size())) {
        ShowMessage(QStringLiteral("編集中なので削除できません。「取り消し」後に再実行してください。"));
        return;
    }
    if (!Ask(QStringLiteral("選択したデータを削除しますか？"))) return;
    // Grid rows follow list order, because FillGrid writes them in that order, so the grid row
    // erases the matching record.
    LiveCamList->erase(LiveCamList->begin() + row);
    SortLiveCamList();
    FCanSave = true;
    FillGrid();
}

void TManageLiveCamForm::Cancel() {
    SetEditing(false);
    // Resetting FCurrentIndex before Select reloads the selected record from the catalogue. For a
    // new entry the row is -1, Select returns, and the fields keep what was typed.
    const int row = FCurrentIndex;
    FCurrentIndex = -1;
    Select(row);
}

void TManageLiveCamForm::Save() {
    // Saving only happens after Apply, Delete or a scan changed the list. The refill then redraws
    // the grid and the version label.
    if (!FCanSave) return;
    SaveLiveCamList();
    FCanSave = false;
    FillGrid();
}

void TManageLiveCamForm::SearchVideo(bool Ctrl) {
    try {
        const QString text = FVideoID->text().trimmed();
        // With Ctrl held, the field's video ID is replaced by its channel ID when one is found,
        // and no lookup is done.
        if (Ctrl) {
            const QString channel = GetChannelIDFromVideoID(text);
            if (!channel.isEmpty()) {
                FVideoID->setText(channel);
                Edited();
            }
            return;
        }
        QString id = text;
        // A 24-character ID is looked up as a channel and replaced by its current video ID.
        if (id.size() == 24) id = GetVideoIDFromChannelID(id);
        const PVideoRec rec = id.isEmpty() ? nullptr : GetVideoInfo_oembed(id);
        if (!rec) {
            FTitle->clear();
            FThumb->clear();
            return;
        }
        FTitle->setText(rec->Title);
        FThumb->setPixmap(rec->Thumbnail.isNull() ? QPixmap() : QPixmap::fromImage(rec->Thumbnail));
        // The title and thumbnail are stored on the selected catalogue record, but FCanSave is not
        // set by this.
        if (FCurrentIndex >= 0 && LiveCamList && FCurrentIndex < static_cast<int>(LiveCamList->size())) {
            TLiveCamRec& cam = *(*LiveCamList)[static_cast<std::size_t>(FCurrentIndex)];
            if (!cam.VideoRec) cam.VideoRec = std::make_unique<TVideoRec>();
            cam.VideoRec->Title = rec->Title;
            cam.VideoRec->Thumbnail = rec->Thumbnail;
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TManageLiveCamForm.SearchEditButton1Click"), QString::fromUtf8(e.what()));
    }
}

void TManageLiveCamForm::CatalogueReplaced() {
    // A running scan stops, because its index refers to the old list. The grid is refilled only
    // when it was loaded and holds no unapplied edits.
    StopScan();
    if (FDataLoaded && !FIsEditingDirty) FillGrid();
}

void TManageLiveCamForm::FullScan() {
    // A scan needs a non-empty catalogue and both the play and the playing-check hooks.
    if (Scanning() || !LiveCamList || LiveCamList->empty() || !OnPlay3 || !IsPlaying3) return;
    FScanIndex = 0;
    FScanButton->setText(QStringLiteral("Stop"));
    FScanProgress->setRange(0, static_cast<int>(LiveCamList->size()));
    FScanProgress->setValue(0);
    FScanProgress->show();
    // The first camera runs from the event loop, after the button and progress bar have been
    // updated.
    QTimer::singleShot(0, this, &TManageLiveCamForm::ScanCamera);
}

void TManageLiveCamForm::StopScan() {
    if (!Scanning()) return;
    FScanTimer->stop();
    FScanIndex = -1;
    FScanButton->setText(QStringLiteral("全走査"));
    FScanProgress->hide();
    if (OnStop3) OnStop3();
}

void TManageLiveCamForm::ScanCamera() {
    // The catalogue may have shrunk (the version check replaced it) while the scan waited.
    if (!Scanning()) return;
    if (!LiveCamList || FScanIndex >= static_cast<int>(LiveCamList->size())) {
        StopScan();
        return;
    }
    FScanProgress->setValue(FScanIndex);
    const TLiveCamRec& cam = *(*LiveCamList)[static_cast<std::size_t>(FScanIndex)];
    // Disabled cameras are skipped without being played, so a scan can only keep a camera enabled
    // or disable it.
    if (!cam.Enabled) {
        ++FScanIndex;
        QTimer::singleShot(0, this, &TManageLiveCamForm::ScanCamera);
        return;
    }
    QString id = cam.VideoID;
    if (id.size() == 24) id = GetVideoIDFromChannelID(id);
    const PVideoRec info = id.isEmpty() ? nullptr : GetVideoInfo_oembed(id);
    // Scanning is checked again after the lookup, and again after OnPlay3, so a scan stopped
    // during either call goes no further.
    if (!info || !Scanning()) {
        ScanCameraDone(false);
        return;
    }
    OnPlay3(info->ID, cam.Key, Options ? Options->FOptionsVideo->InitVolume() : 50);
    FScanChecks = 0;
    // The playing state is polled every ScanCheckMs milliseconds until it reports playing or the
    // check limit is reached.
    if (Scanning()) FScanTimer->start(ScanCheckMs);
}

void TManageLiveCamForm::ScanCheck() {
    if (!Scanning()) return;
    if (IsPlaying3()) {
        ScanCameraDone(true);
    } else if (++FScanChecks >= 9) {
        ScanCameraDone(false);
    } else {
        FScanTimer->start(ScanCheckMs);
    }
}

void TManageLiveCamForm::ScanCameraDone(bool Played) {
    if (!Scanning()) return;
    if (LiveCamList && FScanIndex < static_cast<int>(LiveCamList->size())) {
        TLiveCamRec& cam = *(*LiveCamList)[static_cast<std::size_t>(FScanIndex)];
        // A camera that did not play is disabled, and FCanSave lets Save keep that change.
        if (cam.Enabled != Played) {
            cam.Enabled = Played;
            FCanSave = true;
        }
        // The cell is updated in place rather than refilling the grid, so the selection and scroll
        // position stay.
        if (QTableWidgetItem* item = FGrid->item(FScanIndex, 0))
            item->setText(Played ? QStringLiteral("true") : QStringLiteral("false"));
    }
    // Player 3 is stopped after each camera, and the next camera starts from the event loop.
    if (OnStop3) OnStop3();
    ++FScanIndex;
    QTimer::singleShot(0, this, &TManageLiveCamForm::ScanCamera);
}
