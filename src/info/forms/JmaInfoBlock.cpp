/*
 * Builds and drives the report panel: a list of entries from TJmaCtrl with a search filter, a
 * four-row grid, a comment, a map image, and tabs for the intensity tree, the report text, the
 * tsunami lines and a plate cross-section. The controller calls back through OnChanged, which
 * rewrites every detail widget in Refresh, and through PlateResult for the cross-section. Entries
 * handed over by the access thread reach the list only in Drain. Drain is queued from the access
 * thread's HandedOver callback, or polled by a 200 ms single-shot timer while the list is
 * disabled. OnActivate starts the work; Shutdown and the destructor stop the timer first.
 */
#include "JmaInfoBlock.h"

#include "core/MainThread.h"
#include "map/MapGlyphs.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

// An index with no map glyph gives a null icon, so the row shows no picture. Glyphs are rendered
// at 24 pixels, and Qt scales them to each view's icon size (20 for the list, 18 for the tree).
QIcon GlyphIcon(int Index) {
    return HasMapGlyph(Index) ? QIcon(QPixmap::fromImage(MapGlyph(Index, 24))) : QIcon();
}

} // namespace

// The controller is made in the initializer list because the grid captions below read
// FCtrl->Grid() while the constructor runs.
TJmaInfoBlock::TJmaInfoBlock(QWidget* Parent)
    : QWidget(Parent)
    , FCtrl(std::make_unique<TJmaCtrl>()) {
    setObjectName(QStringLiteral("JmaInfoBlock"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->setSpacing(3);

    auto* top = new QHBoxLayout;
    // Starts at zero counts; Drain replaces the text with CountLabel only when the number of
    // entries changes.
    FCount = new QLabel(CountLabelText(0, 0), this);
    FCount->setObjectName(QStringLiteral("Label7"));
    top->addWidget(FCount);
    FSearch = new QLineEdit(this);
    FSearch->setPlaceholderText(QStringLiteral("検索"));
    // Each keystroke filters the rows already in the list; nothing is fetched.
    connect(FSearch, &QLineEdit::textChanged, this, [this] { ApplySearch(); });
    top->addWidget(FSearch, 1);
    auto* refresh = new QToolButton(this);
    refresh->setText(QStringLiteral("↻"));
    refresh->setToolTip(QStringLiteral("今すぐリストを更新する"));
    // Sets the shared refresh flag, then wakes the access object when one exists.
    connect(refresh, &QToolButton::clicked, this, [this] {
        JmaRefreshNow = true;
        if (FCtrl->Access()) FCtrl->Access()->Wake();
    });
    top->addWidget(refresh);
    layout->addLayout(top);

    FList = new QListWidget(this);
    FList->setObjectName(QStringLiteral("ListView1"));
    FList->setIconSize(QSize(20, 20));
    // The row's UserRole holds its index into FCtrl->Entries(), so a click picks the right entry
    // even while the search hides rows. Drain then takes whatever the request changed at once
    // instead of waiting for a hand-over.
    connect(FList, &QListWidget::itemClicked, this, [this](QListWidgetItem* Item) {
        FCtrl->ShowLastItem(Item->data(Qt::UserRole).toInt());
        Drain();
    });
    layout->addWidget(FList, 2);

    auto* titleRow = new QHBoxLayout;
    FTitle = new QLabel(this);
    FTitle->setObjectName(QStringLiteral("TitleLabel"));
    FTitle->setStyleSheet(QStringLiteral("font-weight: bold;"));
    titleRow->addWidget(FTitle, 1);
    FTraining = new QLabel(QStringLiteral("［訓練］"), this);
    FTraining->setObjectName(QStringLiteral("TrainingLabel"));
    FTraining->setStyleSheet(QStringLiteral("color: #d02020; font-weight: bold;"));
    FTraining->hide();
    titleRow->addWidget(FTraining);
    auto* copy = new QToolButton(this);
    copy->setText(QStringLiteral("コピー"));
    copy->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(copy);
    const QStringList commands = {
        QStringLiteral("最適な画像をコピー"), QStringLiteral("表示された画像をコピー"),
        QStringLiteral("画像全体をコピー"),   QStringLiteral("地震情報をコピー"),
        QStringLiteral("震度リストをコピー"), QStringLiteral("外部マップで表示")};
    // Each action passes its position to CopyCommand; the sixth (index 5) reaches its default
    // branch, which opens the external map.
    for (int i = 0; i < commands.size(); ++i)
        menu->addAction(commands[i], this, [this, i] { CopyCommand(i); });
    copy->setMenu(menu);
    titleRow->addWidget(copy);
    auto* plate = new QToolButton(this);
    plate->setText(QStringLiteral("プレート"));
    // Index 3 is the plate tab, the fourth tab added below.
    connect(plate, &QToolButton::clicked, this, [this] { FTabs->setCurrentIndex(3); });
    titleRow->addWidget(plate);
    layout->addLayout(titleRow);

    FGrid = new QTableWidget(4, 2, this);
    FGrid->setObjectName(QStringLiteral("StringGrid1"));
    FGrid->horizontalHeader()->hide();
    FGrid->verticalHeader()->hide();
    FGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FGrid->setColumnWidth(0, 130);
    FGrid->horizontalHeader()->setStretchLastSection(true);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Four 24-pixel rows plus 4 pixels, so all rows fit with both scroll bars off.
    FGrid->setFixedHeight(4 * 24 + 4);
    for (int r = 0; r < 4; ++r) {
        FGrid->setRowHeight(r, 24);
        // Captions are set here and rewritten by Refresh. Column 1 gets an empty item so that
        // Refresh can always call setText on item(r, 1).
        FGrid->setItem(r, 0, new QTableWidgetItem(FCtrl->Grid().Caption[r]));
        FGrid->setItem(r, 1, new QTableWidgetItem);
    }
    layout->addWidget(FGrid);
    FComment = new QLabel(this);
    FComment->setObjectName(QStringLiteral("CommentBox"));
    FComment->setWordWrap(true);
    layout->addWidget(FComment);

    FMapBox = new QLabel(this);
    FMapBox->setObjectName(QStringLiteral("PaintBox1"));
    FMapBox->setFixedHeight(220);
    FMapBox->setAlignment(Qt::AlignCenter);
    FMapBox->setStyleSheet(QStringLiteral("background: #202020;"));
    layout->addWidget(FMapBox);

    FTabs = new QTabWidget(this);
    FTabs->setObjectName(QStringLiteral("TabControl1"));
    FTree = new QTreeWidget(FTabs);
    FTree->setObjectName(QStringLiteral("TreeView1"));
    FTree->setHeaderHidden(true);
    FTree->setIconSize(QSize(18, 18));
    FTabs->addTab(FTree, QStringLiteral("震度情報"));
    FMemo = new QTextEdit(FTabs);
    FMemo->setObjectName(QStringLiteral("Memo1"));
    FMemo->setReadOnly(true);
    FMemo->setFontFamily(QStringLiteral("游ゴシック"));
    FTabs->addTab(FMemo, QStringLiteral("情報文"));
    FTsunamiList = new QTreeWidget(FTabs);
    FTsunamiList->setObjectName(QStringLiteral("ListView3"));
    FTsunamiList->setColumnCount(3);
    FTsunamiList->setHeaderHidden(true);
    FTsunamiList->setRootIsDecorated(false);
    FTabs->addTab(FTsunamiList, QStringLiteral("津波"));
    auto* plateTab = new QWidget(FTabs);
    auto* plateLayout = new QVBoxLayout(plateTab);
    FPlateImage = new QLabel(plateTab);
    FPlateImage->setObjectName(QStringLiteral("Image1"));
    // The cross-section is made 420 pixels wide; it must not widen the column it sits in.
    FPlateImage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    FPlateImage->setAlignment(Qt::AlignCenter);
    FPlateText = new QLabel(plateTab);
    plateLayout->addWidget(FPlateImage, 1);
    plateLayout->addWidget(FPlateText);
    FTabs->addTab(plateTab, QStringLiteral("プレート"));
    layout->addWidget(FTabs, 3);

    // Refresh and PlateResult run whenever the controller calls these callbacks.
    FCtrl->OnChanged = [this] { Refresh(); };
    FCtrl->PlateResult = [this](const QImage* Bitmap, int Distance, TSelectedPlate Plate) {
        PlateResult(Bitmap, Distance, Plate);
    };
    // Single-shot: Drain restarts it only while the list is disabled, so polling stops by itself
    // once a detail request ends.
    FTimer1.setInterval(200);
    FTimer1.setSingleShot(true);
    connect(&FTimer1, &QTimer::timeout, this, &TJmaInfoBlock::Drain);
}

// The entry count before and after Timer1Timer decides whether the list is rebuilt. A call that
// leaves the count unchanged only updates the list's enabled state.
void TJmaInfoBlock::Drain() {
    const std::size_t before = FCtrl->Entries().size();
    FCtrl->Timer1Timer();
    if (FCtrl->Entries().size() != before) {
        FillList();
        FCount->setText(FCtrl->CountLabel()); // counted only when the list changed
    }
    FList->setEnabled(FCtrl->ListEnabled());
    // While a detail request waits the list looks every 200 ms (it gives up after 10 s); otherwise
    // the access thread's hand-over wakes it.
    if (!FCtrl->ListEnabled()) FTimer1.start();
}

TJmaInfoBlock::~TJmaInfoBlock() {
    // The timer stops first, so no Drain can run between the two resets; the plate thread is
    // released before the controller.
    FTimer1.stop();
    FPlates.reset();
    FCtrl.reset();
}

void TJmaInfoBlock::Shutdown() {
    // Unlike the destructor, this keeps the controller alive and only stops its access side, so
    // later calls on FCtrl still reach an object.
    FTimer1.stop();
    FPlates.reset();
    FCtrl->StopAccess();
}

void TJmaInfoBlock::OnActivate(const TJmaAccessSettings& Settings) {
    // Each call makes a fresh plate thread; the assignment releases any previous one.
    FPlates = std::make_unique<TPlateCrossSection>();
    FPlates->Start();
    // A copy, so that HandedOver can be replaced without changing the caller's settings.
    TJmaAccessSettings settings = Settings;
    // One queued drain at a time, cleared before it runs so that a later hand-over queues another;
    // dropped when the block is gone before it is taken.
    settings.HandedOver = [this] {
        // exchange(true) returns the old value. While a drain is already queued, further
        // hand-overs return here, so a burst of them costs a single queued call.
        if (FDrainQueued.exchange(true)) return;
        QueueCall(this, [this] {
            FDrainQueued = false;
            Drain();
        });
    };
    FCtrl->OnActivate(settings, {FMapBox->width(), FMapBox->height()}, OnAccessing);
    // Takes anything handed over before the callback was set, and starts the poll timer if the
    // list begins disabled.
    Drain();
}

void TJmaInfoBlock::FillList() {
    // Rebuilt from scratch each time, so row i always carries entry index i.
    FList->clear();
    const auto& entries = FCtrl->Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TJmaListEntry& e = entries[i];
        auto* item = new QListWidgetItem(FList);
        item->setData(Qt::UserRole, static_cast<int>(i));
        if (e.Header) {
            item->setText(e.HeaderText);
            // Headers are enabled but not selectable. ApplySearch tells them apart by the missing
            // ItemIsSelectable flag and never hides them.
            item->setFlags(Qt::ItemIsEnabled);
            item->setBackground(QColor(0x50, 0x50, 0x50));
            item->setForeground(Qt::white);
            continue;
        }
        item->setText(e.Text.Text + u'\n' + e.Text.Detail);
        item->setIcon(GlyphIcon(e.Text.ImageIndex));
    }
    // The controller's selection is restored only when it names an existing row.
    if (FCtrl->SelectedIndex() >= 0 && FCtrl->SelectedIndex() < FList->count())
        FList->setCurrentRow(FCtrl->SelectedIndex());
    // The rows are new, so the current search text is applied again.
    ApplySearch();
}

void TJmaInfoBlock::ApplySearch() {
    // Blank text unhides every row. Otherwise a row stays visible when its text contains the
    // search text, ignoring case.
    const QString text = FSearch->text().trimmed();
    for (int i = 0; i < FList->count(); ++i) {
        QListWidgetItem* item = FList->item(i);
        const bool header = !(item->flags() & Qt::ItemIsSelectable);
        item->setHidden(!text.isEmpty() && !header && !item->text().contains(text, Qt::CaseInsensitive));
    }
}

void TJmaInfoBlock::Refresh() {
    FTitle->setText(FCtrl->Title());
    FTitle->setToolTip(FCtrl->TitleHint());
    FTraining->setVisible(FCtrl->TrainingVisible());
    FComment->setText(FCtrl->Comment());
    for (int r = 0; r < 4; ++r) {
        FGrid->item(r, 0)->setText(FCtrl->Grid().Caption[r]);
        FGrid->item(r, 1)->setText(FCtrl->Grid().Value[r]);
    }
    FTree->clear();
    // parents[L] is the last item made at level L. A node goes under parents[Level - 1], or to the
    // top when it is level 1 or that level has no item yet. For levels 1, 2, 3, 2, the second
    // level-2 node hangs under the level-1 node, beside the first. Levels above 4 are stored in
    // slot 4.
    std::vector<QTreeWidgetItem*> parents(5, nullptr);
    for (const TShindoTreeNode& n : FCtrl->Tree()) {
        auto* item = n.Level == 1 || !parents[n.Level - 1] ? new QTreeWidgetItem(FTree)
                                                           : new QTreeWidgetItem(parents[n.Level - 1]);
        item->setText(0, n.Text);
        item->setIcon(0, GlyphIcon(n.ImageIndex));
        item->setData(0, Qt::UserRole, n.Tag);
        if (n.Level == 1) {
            QFont f = item->font(0);
            f.setBold(true);
            item->setFont(0, f);
        }
        parents[std::min(n.Level, 4)] = item;
    }
    // Only top-level items are expanded; deeper levels stay collapsed.
    for (int i = 0; i < FTree->topLevelItemCount(); ++i)
        FTree->topLevelItem(i)->setExpanded(true);
    FMemo->setPlainText(FCtrl->Memo().join(u'\n'));
    FTsunamiList->clear();
    for (const TTsunamiListLine& l : FCtrl->TsunamiList()) {
        // The three columns take Text1, Text3 and Text4, in that order.
        auto* item = new QTreeWidgetItem(FTsunamiList, {l.Text1, l.Text3, l.Text4});
        if (l.Header) {
            for (int c = 0; c < 3; ++c) {
                item->setBackground(c, QColor(0x50, 0x50, 0x50));
                item->setForeground(c, Qt::white);
            }
        }
    }
    // On each refresh the controller decides which tab is shown, replacing the user's choice.
    FTabs->setCurrentIndex(static_cast<int>(FCtrl->ActiveTab()));
    // The map is shown only after a retrieval with a non-empty source rectangle, scaled to the box
    // with its aspect ratio kept; otherwise the previous picture is cleared.
    if (FCtrl->Retrieved() && !FCtrl->OrgBitmapRect().IsEmpty()) {
        QImage shown =
            FCtrl->CopyImage(false).scaled(FMapBox->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        FMapBox->setPixmap(QPixmap::fromImage(shown));
    } else {
        FMapBox->clear();
    }
    FList->setEnabled(FCtrl->ListEnabled());
}

void TJmaInfoBlock::CopyCommand(int Which) {
    QClipboard* clipboard = QApplication::clipboard();
    // Image copies need a retrieved report. The report text is copied even when empty, while an
    // empty intensity list leaves the clipboard as it was.
    switch (Which) {
    case 0:
    case 1:
        if (FCtrl->Retrieved()) clipboard->setImage(FCtrl->CopyImage(false));
        break;
    case 2:
        if (FCtrl->Retrieved()) clipboard->setImage(FCtrl->CopyImage(true));
        break;
    case 3:
        clipboard->setText(FCtrl->EqInfoClipboard());
        break;
    case 4:
        if (const QString tree = FCtrl->ShindoTreeClipboard(); !tree.isEmpty()) clipboard->setText(tree);
        break;
    default:
        // The controller supplies only the path, which is appended to the site's address; an empty
        // path opens nothing.
        if (const QString path = FCtrl->ExternalMapPath(); !path.isEmpty())
            QDesktopServices::openUrl(QUrl(QStringLiteral("https://www.google.com") + path));
        break;
    }
}

void TJmaInfoBlock::PlateResult(const QImage* Bitmap, int Distance, TSelectedPlate Plate) {
    // A null bitmap leaves the previous picture and text in place.
    if (!Bitmap) return;
    // The image is scaled down only when it is wider than a label that already has a width. A
    // narrower image, or any image before the label is laid out (width 0), is shown as it is.
    const QImage image = Bitmap->width() > FPlateImage->width() && FPlateImage->width() > 0
                             ? Bitmap->scaledToWidth(FPlateImage->width(), Qt::SmoothTransformation)
                             : *Bitmap;
    FPlateImage->setPixmap(QPixmap::fromImage(image));
    // The distance is rounded up to a multiple of 5: 12 gives ceil(2.4) * 5 = 15, while 10 stays
    // 10 and 0 stays 0.
    FPlateText->setText(QStringLiteral("震源と") + PlateName(Plate) + QStringLiteral("境界面の距離: 約 ") +
                        QString::number(static_cast<int>(std::ceil(Distance / 5.0)) * 5) +
                        QStringLiteral(" km以下"));
}
