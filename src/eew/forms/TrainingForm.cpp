/*
 * A training window that searches an archive of past earthquake reports (FArchive) and replays a
 * chosen event as a drill (FDrill). Three pages sit in a stacked widget: search, region choice and
 * event detail. LoadList reads the archive, SpeedButton1Click turns the search fields into a
 * TSearchFilter and keeps the matching rows in FRows, and ShowEvents lists them. A click on a
 * row's arrow calls PrepareDetails, which sets FMainRec and opens the detail page; Button1Click
 * then starts the drill with the modifier and button state that eventFilter recorded at the press.
 * The drill drives the one-second timer through OnTimer and the status label and 中止 button through
 * OnProcessing.
 */
#include "TrainingForm.h"

#include "config/Options.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Training;

namespace {

// Both the first item of each level combo and the region field's text for "no region";
// SpeedButton1Click compares the field's text with it to detect a search with no condition.
const QString NoChoice = QStringLiteral("指定なし");
const QString NoDataText = QStringLiteral("訓練データがありません");
// Shared by both period fields, so the two date-times have the same form and width.
const QString DateFormat = QStringLiteral("yyyy/MM/dd HH:mm:ss");
// The window has a fixed size (setFixedSize in the constructor); the row delegate elides text to
// fit it instead of scrolling.
constexpr int FormWidth = 318;
constexpr int FormHeight = 420;
constexpr int BadgeSize = 24;

// Plain text, so archive names and report texts are shown as written and never read as rich text.
QLabel* NewLabel(const QString& Text, QWidget* Parent) {
    auto* label = new QLabel(Text, Parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The form's item-data roles, copied here so that the delegate reads the same roles that
// ShowEvents and PrepareDetails write.
constexpr int DetailRole = TTrainingForm::DetailRole;
constexpr int AccessoryRole = TTrainingForm::AccessoryRole;
constexpr int BadgeRole = TTrainingForm::BadgeRole;
// The strip at the right of a row that holds the arrow. The delegate draws the arrow there and the
// click handler treats a press inside it as an arrow hit, so both must use this one width.
constexpr int AccessoryWidth = 24;

// A list row of two lines: the text (in the row's colour and font) over a smaller grey detail line,
// the badge image on the left, the accessory arrow on the right. The rows take the list's width.
class TRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Width 0 lets the list give each row its full width; the height is two text lines plus 8 px,
    // e.g. a font height of 15 px gives 38 px rows.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex&) const override {
        return {0, Option.fontMetrics.height() * 2 + 8};
    }

    // The style draws only the row background (selection, hover); the badge, the arrow and both
    // text lines are drawn by hand over it.
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        QStyleOptionViewItem option = Option;
        initStyleOption(&option, Index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        // Without clearing these, the style would also draw the display text and the decoration,
        // doubling them under the hand-drawn ones.
        option.text.clear();
        option.icon = QIcon();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, Painter, widget);

        Painter->save();
        // The text area shrinks as the badge and the arrow take their room, so the text is elided
        // to what is left.
        QRect area = option.rect.adjusted(3, 2, -3, -2);
        // Only report rows carry a badge pixmap (PrepareDetails); event rows have none and their
        // text starts at the left edge.
        const QVariant badge = Index.data(Qt::DecorationRole);
        if (badge.canConvert<QPixmap>()) {
            const QPixmap pixmap = badge.value<QPixmap>();
            Painter->drawPixmap(area.left(), area.center().y() - pixmap.height() / 2, pixmap);
            area.setLeft(area.left() + pixmap.width() + 4);
        }
        // Set only on event rows (ShowEvents), which open their detail from the arrow.
        if (Index.data(AccessoryRole).toBool()) {
            QStyleOption arrow;
            // A 12×12 arrow placed 6 px inside the accessory strip and centred vertically on the
            // row.
            arrow.rect =
                QRect(option.rect.right() - AccessoryWidth + 6, option.rect.center().y() - 6, 12, 12);
            arrow.palette = option.palette;
            style->drawPrimitive(QStyle::PE_IndicatorArrowRight, &arrow, Painter, widget);
            area.setRight(option.rect.right() - AccessoryWidth);
        }
        const bool selected = option.state & QStyle::State_Selected;
        const QVariant foreground = Index.data(Qt::ForegroundRole);
        // The row's own colour (WarningColor on flagged rows) is used only when the row is not
        // selected, so selected text keeps the highlight contrast.
        QColor textColor = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        if (foreground.canConvert<QBrush>() && !selected) textColor = foreground.value<QBrush>().color();
        // The area is split into two equal lines, e.g. a 34 px area gives a 17 px text line over a
        // 17 px detail line.
        const int half = area.height() / 2;
        Painter->setFont(option.font);
        Painter->setPen(textColor);
        const QRect top(area.left(), area.top(), area.width(), half);
        Painter->drawText(
            top, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(option.font)
                .elidedText(Index.data(Qt::DisplayRole).toString(), Qt::ElideRight, top.width()));
        QFont small = option.font;
        small.setBold(false);
        // The detail font is one pixel smaller but not below 9: a 12 px list gives 11 px, an 11 px
        // list gives 10 px.
        small.setPixelSize(std::max(9, QFontInfo(option.font).pixelSize() - 1));
        Painter->setFont(small);
        // Grey detail text, except on a selected row where it follows the highlighted text colour.
        Painter->setPen(selected ? textColor : QColor(0x60, 0x60, 0x60));
        const QRect bottom(area.left(), area.top() + half, area.width(), area.height() - half);
        Painter->drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(small).elidedText(Index.data(DetailRole).toString(), Qt::ElideRight,
                                                         bottom.width()));
        Painter->restore();
    }
};

// PixelSize sets the list's font, from which the delegate's row height follows. Uniform item sizes
// match that height, which depends only on the font, and with no horizontal scroll bar the rows
// keep to the viewport width.
QListWidget* NewRowList(QWidget* Parent, int PixelSize) {
    auto* list = new QListWidget(Parent);
    QFont font = list->font();
    font.setPixelSize(PixelSize);
    list->setFont(font);
    list->setItemDelegate(new TRowDelegate(list));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(true);
    return list;
}

// The report number (or "終") in black, centred on a transparent square.
QPixmap Badge(const QString& Text) {
    QPixmap pixmap(BadgeSize, BadgeSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = painter.font();
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, BadgeSize, BadgeSize), Qt::AlignCenter, Text);
    return pixmap;
}

// An empty Hint leaves the button with no tooltip.
QToolButton* NewButton(const QString& Text, const QString& Hint, QWidget* Parent) {
    auto* button = new QToolButton(Parent);
    button->setText(Text);
    button->setToolTip(Hint);
    return button;
}

// A date field in which a click selects the part under the pointer (year, month …), so that what is
// typed next replaces that part. Left as it is, a click puts the cursor between digits and typed
// digits do not fit, so a year typed after a click was ignored.
class TDateField final : public QDateTimeEdit {
public:
    // Clicks reach the inner line edit, not the spin box, so the filter goes on the line edit.
    explicit TDateField(QWidget* Parent)
        : QDateTimeEdit(Parent) {
        lineEdit()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // After the line edit has placed the cursor for this click.
        if (Watched == lineEdit() && Event->type() == QEvent::MouseButtonRelease)
            QTimer::singleShot(0, this, [this] {
                // A drag that already selected text is left as it is; otherwise the whole section
                // holding the cursor is selected.
                if (!lineEdit()->hasSelectedText()) setSelectedSection(currentSection());
            });
        // The base filter still runs, so the line edit handles the release normally.
        return QDateTimeEdit::eventFilter(Watched, Event);
    }
};

// The modifiers and mouse buttons held at a press, kept until the matching click is handled.
TShiftState ShiftOf(const QMouseEvent& Event) {
    return {Event.modifiers(), Event.buttons()};
}

// A page whose header row holds the back button ("戻る") and the centred title; the caller adds
// what follows the title to Bar.
struct TPageParts {
    QWidget* Page = nullptr;
    QVBoxLayout* Layout = nullptr;
    QHBoxLayout* Bar = nullptr;
    QToolButton* Back = nullptr;
    QLabel* Title = nullptr;
};

// The page has no parent here; the stacked widget takes it when the caller adds it. The title
// label stretches, so buttons added to Bar sit at the right.
TPageParts NewPage(const QString& Title) {
    TPageParts parts;
    parts.Page = new QWidget;
    parts.Layout = new QVBoxLayout(parts.Page);
    parts.Layout->setContentsMargins(4, 4, 4, 4);
    parts.Layout->setSpacing(4);
    parts.Bar = new QHBoxLayout;
    parts.Back = new QToolButton(parts.Page);
    parts.Back->setArrowType(Qt::LeftArrow);
    parts.Back->setToolTip(QStringLiteral("戻る"));
    parts.Title = NewLabel(Title, parts.Page);
    parts.Title->setAlignment(Qt::AlignCenter);
    parts.Bar->addWidget(parts.Back);
    parts.Bar->addWidget(parts.Title, 1);
    parts.Layout->addLayout(parts.Bar);
    return parts;
}

} // namespace

// The pages are added in the order of TPage, because ShowPage and Page use the enum value as the
// stacked widget's index.
TTrainingForm::TTrainingForm(QWidget* Parent)
    : QWidget(Parent) {
    setWindowTitle(QStringLiteral("訓練"));
    setFixedSize(FormWidth, FormHeight);
    FPages = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FPages);
    FPages->addWidget(BuildSearchPage());
    FPages->addWidget(BuildRegionPage());
    FPages->addWidget(BuildDetailPage());

    FTimer1 = new QTimer(this);
    FTimer1->setInterval(1000);
    connect(FTimer1, &QTimer::timeout, this, &TTrainingForm::Timer1Timer);
    // The drill switches the one-second timer on and off through this callback; each tick is
    // passed back to the drill by Timer1Timer.
    FDrill.OnTimer = [this](bool Enabled) { Enabled ? FTimer1->start() : FTimer1->stop(); };
    FDrill.OnProcessing = [this](bool Processing) { ProcessingChanged(Processing); };

    // Until the archive is read (the first search reads it), the period is the whole of today.
    const TDateTime today = std::floor(NowJST());
    // Taking the floor gives the start of the current day; adding 86399 s gives 23:59:59 of that
    // same day.
    FFirstDateField->setDateTime(DateTimeToQt(today));
    FLastDateField->setDateTime(DateTimeToQt(IncSecond(today, 86399)));
    // The region list is filled once, from the epicentres the archive has when the form is built.
    FillRegionList();
    ShowPage(tpSearch);
}

// The timer is stopped and the callbacks are cleared, so a later call from the drill no longer
// reaches this form's widgets.
TTrainingForm::~TTrainingForm() {
    FTimer1->stop();
    FDrill.OnTimer = nullptr;
    FDrill.OnProcessing = nullptr;
}

QWidget* TTrainingForm::BuildSearchPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    // The search box folds away to give the list more room; its buttons stay on the header row.
    auto* header = new QToolButton(page);
    header->setText(QStringLiteral("検索"));
    header->setCheckable(true);
    // The box starts open; the toggled handler below hides it and turns the arrow to the right.
    header->setChecked(true);
    header->setArrowType(Qt::DownArrow);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setAutoRaise(true);
    QToolButton* search = NewButton(QStringLiteral("検索"), QStringLiteral("検索して抽出する"), page);
    QToolButton* discard =
        NewButton(QStringLiteral("破棄"), QStringLiteral("データファイルを破棄する"), page);
    QToolButton* load = NewButton(QStringLiteral("読込"), QStringLiteral("データファイルを読み込む"), page);
    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(4);
    headerRow->addWidget(header);
    headerRow->addStretch(1);
    for (QToolButton* b : {search, discard, load}) {
        b->setMinimumWidth(48);
        headerRow->addWidget(b);
    }
    layout->addLayout(headerRow);

    auto* box = new QFrame(page);
    box->setFrameShape(QFrame::StyledPanel);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(4, 3, 4, 3);
    rows->setSpacing(4);
    // Only the box hides; the search, discard and load buttons sit on the header row and stay
    // usable.
    connect(header, &QToolButton::toggled, box, [header, box](bool Open) {
        box->setVisible(Open);
        header->setArrowType(Open ? Qt::DownArrow : Qt::RightArrow);
    });

    // The box's texts are a size smaller, so that two full date-times fit side by side.
    QFont small = font();
    small.setPixelSize(11);
    box->setFont(small);
    // Without spin buttons the fields change only by typing, which TDateField makes easier by
    // selecting the section under a click.
    auto dateField = [box] {
        auto* field = new TDateField(box);
        field->setDisplayFormat(DateFormat);
        field->setButtonSymbols(QAbstractSpinBox::NoButtons);
        field->setAlignment(Qt::AlignCenter);
        return field;
    };
    // These fields must exist before the constructor sets the initial period, so this page has to
    // be built first.
    FFirstDateField = dateField();
    FLastDateField = dateField();
    auto* period = new QHBoxLayout;
    period->setSpacing(3);
    period->addWidget(NewLabel(QStringLiteral("期間:"), box));
    period->addWidget(FFirstDateField, 1);
    period->addWidget(NewLabel(QStringLiteral("～"), box));
    period->addWidget(FLastDateField, 1);
    rows->addLayout(period);

    // Index 0 means no condition; indices 1 to 6 are the thresholds 1.0 to 6.0. The search filter
    // receives the index, not the number.
    const QStringList choices = {NoChoice,
                                 QStringLiteral("1.0以上"),
                                 QStringLiteral("2.0以上"),
                                 QStringLiteral("3.0以上"),
                                 QStringLiteral("4.0以上"),
                                 QStringLiteral("5.0以上"),
                                 QStringLiteral("6.0以上")};
    auto choice = [box, &choices](int Index) {
        auto* combo = new QComboBox(box);
        combo->addItems(choices);
        combo->setCurrentIndex(Index);
        return combo;
    };
    // Magnitude starts at index 5 (5.0以上) and maximum intensity at no condition, so a first search
    // is not empty of conditions.
    FMagnitudeChoice = choice(5);
    FShindoChoice = choice(0);
    auto* levels = new QHBoxLayout;
    levels->setSpacing(3);
    levels->addWidget(NewLabel(QStringLiteral("マグニチュード:"), box));
    levels->addWidget(FMagnitudeChoice, 1);
    levels->addSpacing(4);
    levels->addWidget(NewLabel(QStringLiteral("最大震度:"), box));
    levels->addWidget(FShindoChoice, 1);
    rows->addLayout(levels);

    // The field only shows the chosen region; the code used for searching is FRegionCode. When the
    // text is empty the placeholder shows NoChoice.
    FRegionField = new QLineEdit(NoChoice, box);
    FRegionField->setReadOnly(true);
    FRegionField->setPlaceholderText(NoChoice);
    QToolButton* ellipsis = NewButton(QStringLiteral("…"), QString(), box);
    auto* region = new QHBoxLayout;
    region->setSpacing(3);
    region->addWidget(NewLabel(QStringLiteral("震央:"), box));
    region->addWidget(FRegionField, 1);
    region->addWidget(ellipsis);
    rows->addLayout(region);
    layout->addWidget(box);
    connect(ellipsis, &QToolButton::clicked, this, &TTrainingForm::EllipsesEditButton1Click);
    connect(search, &QToolButton::clicked, this, &TTrainingForm::SpeedButton1Click);
    connect(discard, &QToolButton::clicked, this, &TTrainingForm::SpeedButton5Click);
    connect(load, &QToolButton::clicked, this, &TTrainingForm::SpeedButton2Click);

    auto* sort = new QHBoxLayout;
    sort->setSpacing(6);
    sort->addWidget(NewLabel(QStringLiteral("並び順"), page));
    // The button order must match TSortOrder, because SortOrder casts the checked button's index
    // to it.
    const QString sortNames[] = {QStringLiteral("時間"), QStringLiteral("震央"), QStringLiteral("震度"),
                                 QStringLiteral("マグニチュード")};
    auto* group = new QButtonGroup(page);
    for (int i = 0; i < 4; ++i) {
        FSortButtons[i] = new QRadioButton(sortNames[i], page);
        FSortButtons[i]->setFont(small);
        group->addButton(FSortButtons[i]);
        sort->addWidget(FSortButtons[i]);
    }
    FSortButtons[0]->setChecked(true);
    // toggled fires for the button being unchecked as well as for the one being checked;
    // RadioButtonChange acts only on the checked one.
    for (QRadioButton* button : FSortButtons)
        connect(button, &QRadioButton::toggled, this, &TTrainingForm::RadioButtonChange);
    sort->addStretch(1);
    layout->addLayout(sort);

    FStatusLabel = NewLabel(QString(), page);
    layout->addWidget(FStatusLabel);

    FEventList = NewRowList(page, 12);
    FEventList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Watching the viewport records each press position and its modifier and button state before
    // itemClicked runs.
    FEventList->viewport()->installEventFilter(this);
    connect(FEventList, &QListWidget::itemClicked, this, [this](QListWidgetItem* Item) {
        // FPressPos is in viewport coordinates, as the width is, e.g. with a 290 px viewport a
        // press at x ≥ 266 opens the detail.
        const bool accessory = FPressPos.x() >= FEventList->viewport()->width() - AccessoryWidth;
        ListView1ItemClickEx(FEventList->row(Item), accessory);
    });
    layout->addWidget(FEventList, 1);
    return page;
}

QWidget* TTrainingForm::BuildRegionPage() {
    const TPageParts parts = NewPage(QStringLiteral("震央名を指定します"));
    auto* ok = new QPushButton(QStringLiteral("OK"), parts.Page);
    parts.Bar->addWidget(ok);
    FRegionList = new QListWidget(parts.Page);
    parts.Layout->addWidget(FRegionList, 1);
    connect(ok, &QPushButton::clicked, this, &TTrainingForm::SpeedButton4Click);
    connect(parts.Back, &QToolButton::clicked, this, &TTrainingForm::SpeedButton3Click);
    // A double click selects its item first, so it works the same way as choosing an item and
    // pressing OK.
    connect(FRegionList, &QListWidget::itemDoubleClicked, this, &TTrainingForm::SpeedButton4Click);
    return parts.Page;
}

QWidget* TTrainingForm::BuildDetailPage() {
    const TPageParts parts = NewPage(QStringLiteral("緊急地震速報 詳細"));
    QWidget* page = parts.Page;
    QVBoxLayout* layout = parts.Layout;
    QToolButton* back = parts.Back;
    QFont bold = parts.Title->font();
    bold.setBold(true);
    parts.Title->setFont(bold);
    // A gap as wide as the back button balances the bar, so the title is centred on the page.
    parts.Bar->addSpacing(back->sizeHint().width());

    auto* buttons = new QHBoxLayout;
    FStartButton = new QPushButton(QStringLiteral("発報開始"), page);
    // The press on the start button is recorded, and Button1Click passes that state to the drill.
    FStartButton->installEventFilter(this);
    FStopButton = new QPushButton(QStringLiteral("中止"), page);
    // Enabled only while the drill is processing (ProcessingChanged).
    FStopButton->setEnabled(false);
    buttons->addWidget(FStartButton, 1);
    buttons->addWidget(FStopButton, 1);
    layout->addLayout(buttons);

    // The origin and the region, on two lines when they do not fit on one.
    FHeading = NewLabel(QString(), page);
    FHeading->setWordWrap(true);
    layout->addWidget(FHeading);
    FReportList = NewRowList(page, 11); // a report line is long
    FReportList->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(FReportList, 1);
    connect(back, &QToolButton::clicked, this, &TTrainingForm::SpeedButton6Click);
    connect(FStartButton, &QPushButton::clicked, this, &TTrainingForm::Button1Click);
    connect(FStopButton, &QPushButton::clicked, this, &TTrainingForm::PostCancelReport);
    return page;
}

// Each item keeps the code under UserRole and the bare name under UserRole + 1. The first item has
// code 0 and an empty name for "no region"; the others read "name : code".
void TTrainingForm::FillRegionList() {
    auto add = [this](const QString& Text, int Code, const QString& Name) {
        auto* item = new QListWidgetItem(Text, FRegionList);
        item->setData(Qt::UserRole, Code);
        item->setData(Qt::UserRole + 1, Name);
    };
    add(NoChoice, 0, QString());
    for (const TEpicenter& e : FArchive.Epicenters())
        add(e.Name + QStringLiteral(" : ") + QString::number(e.Code), e.Code, e.Name);
}

void TTrainingForm::ShowPage(TPage Page) {
    FPages->setCurrentIndex(Page);
}

TTrainingForm::TPage TTrainingForm::Page() const {
    return static_cast<TPage>(FPages->currentIndex());
}

QString TTrainingForm::StatusText() const {
    return FStatusLabel->text();
}

void TTrainingForm::SetStatus(const QString& Text) {
    // While a drill is sent the label says so; the new text shows when it ends.
    if (FProcessing)
        FLabelText = Text;
    else
        FStatusLabel->setText(Text);
}

// Repeated calls with the same state are ignored; otherwise a second "processing" call would store
// the processing text as the text to restore afterwards.
void TTrainingForm::ProcessingChanged(bool Processing) {
    if (Processing == FProcessing) return;
    if (Processing) {
        FLabelText = FStatusLabel->text();
        FStatusLabel->setText(QStringLiteral("訓練報の処理中"));
    } else {
        FStatusLabel->setText(FLabelText);
    }
    FStopButton->setEnabled(Processing);
    FProcessing = Processing;
}

// With Lines null the archive reads its own source; otherwise it reads the given lines. FLoadTried
// is set even when reading fails, so a later search does not read again.
void TTrainingForm::LoadList(const QStringList* Lines) {
    FLoadTried = true;
    const bool complete = Lines ? FArchive.LoadList(*Lines) : FArchive.LoadList();
    // The old rows are dropped before anything is checked, so the list never keeps rows from a
    // previous archive.
    FRows.clear();
    FEventList->clear();
    // When the read is not complete, the status and the period stay as they were.
    if (!complete) return;
    if (FArchive.Events().empty()) {
        SetStatus(NoDataText);
        return;
    }
    SetStatus(QStringLiteral("読込件数: ") + QString::number(FArchive.Events().size()));
    // After a successful read the period becomes the archive's whole span, from its first date to
    // its last.
    FFirstDateField->setDateTime(DateTimeToQt(FArchive.FirstDate()));
    FLastDateField->setDateTime(DateTimeToQt(FArchive.LastDate()));
}

void TTrainingForm::DoActivate() {
    LoadList(nullptr);
    SpeedButton1Click();
}

void TTrainingForm::DoActivate(const QStringList& Lines) {
    LoadList(&Lines);
    SpeedButton1Click();
}

// The index of the checked radio button is used as the order; soTime is the fallback when none is
// checked.
TSortOrder TTrainingForm::SortOrder() const {
    for (int i = 0; i < 4; ++i)
        if (FSortButtons[i]->isChecked()) return static_cast<TSortOrder>(i);
    return TSortOrder::soTime;
}

// With no magnitude, no intensity and no region chosen, nothing is searched and the current list
// stays.
void TTrainingForm::SpeedButton1Click() {
    if (FMagnitudeChoice->currentIndex() == 0 && FShindoChoice->currentIndex() == 0 &&
        FRegionField->text() == NoChoice)
        return;
    // A search before anything was read would search nothing: read the archive, which also sets the
    // period to the archive's, and search that.
    if (!FLoadTried) LoadList(nullptr);
    TSearchFilter filter;
    filter.From = DateTimeFromQt(FFirstDateField->dateTime());
    filter.To = DateTimeFromQt(FLastDateField->dateTime());
    filter.MagnitudeIndex = FMagnitudeChoice->currentIndex();
    filter.ShindoIndex = FShindoChoice->currentIndex();
    filter.RegionCode = FRegionCode;
    // The rows come back already sorted in the order of the checked radio button.
    FRows = FArchive.Search(filter, SortOrder());
    ShowEvents();
    // The count is of matching rows, e.g. "検索結果: 12"; an empty archive shows NoDataText instead of
    // "0".
    SetStatus(FArchive.Events().empty() ? NoDataText
                                        : QStringLiteral("検索結果: ") + QString::number(FRows.size()));
}

// The list is rebuilt from FRows, so list row i is FRows[i]; the click handler relies on this.
void TTrainingForm::ShowEvents() {
    FEventList->clear();
    for (const TMainListRec* event : FRows) {
        auto* item = new QListWidgetItem(FArchive.RowText(*event), FEventList);
        item->setData(DetailRole, TTrainingArchive::RowDetail(*event));
        item->setData(AccessoryRole, true);
        if (event->Flag) item->setForeground(QColor::fromRgba(WarningColor));
    }
}

void TTrainingForm::SpeedButton2Click() {
    DoActivate();
}

// Discards everything read: the archive, the rows, the drill's data and the detail page, then goes
// back to search.
void TTrainingForm::SpeedButton5Click() {
    FArchive.Clear();
    FRows.clear();
    FEventList->clear();
    FDrill.Discard();
    // The detail page showed an event that is gone now.
    FMainRec = nullptr;
    FReportList->clear();
    FHeading->clear();
    ShowPage(tpSearch);
}

// Clears the status line while the region page is shown.
void TTrainingForm::EllipsesEditButton1Click() {
    ShowPage(tpRegion);
    SetStatus(QString());
}

void TTrainingForm::SpeedButton4Click() {
    const QListWidgetItem* item = FRegionList->currentItem();
    // Without a selected item, OK does nothing and the region page stays open.
    if (!item || !item->isSelected()) return;
    FRegionCode = item->data(Qt::UserRole).toInt();
    FRegionField->setText(item->data(Qt::UserRole + 1).toString());
    // The tooltip shows the numeric code that the search uses.
    FRegionField->setToolTip(QString::number(FRegionCode));
    ShowPage(tpSearch);
}

void TTrainingForm::SpeedButton3Click() {
    ShowPage(tpSearch);
}

// Re-sorts the rows already found and lists them again, without a new search.
void TTrainingForm::RadioButtonChange(bool Checked) {
    if (!Checked) return;
    SortEvents(FRows, SortOrder());
    ShowEvents();
}

void TTrainingForm::ListView1MouseDown(TShiftState Shift) {
    FListviewShift = Shift;
}

// The recorded press state is read once and cleared, so it belongs to this click only.
void TTrainingForm::ListView1ItemClickEx(int Row, bool AccessoryHit) {
    const TShiftState shift = FListviewShift;
    FListviewShift = {};
    // While a drill is processing, a click with no recorded press state is ignored.
    if (shift.Empty() && FDrill.Processing()) return;
    try {
        // Only a hit on the arrow of an existing row opens the detail; a click elsewhere only
        // selects the row.
        if (AccessoryHit && Row >= 0 && Row < static_cast<int>(FRows.size())) PrepareDetails(FRows[Row]);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTrainingForm.ListView1ItemClickEx"), QString::fromUtf8(e.what()));
    }
}

// FMainRec is set and the page is switched before the rows are filled. An exception is logged, and
// the page may then hold only part of the reports.
void TTrainingForm::PrepareDetails(const TMainListRec* Event) {
    try {
        FMainRec = Event;
        FHeading->setText(FArchive.DetailHeading(*Event));
        FReportList->clear();
        ShowPage(tpDetail);
        for (int i = 0; i < Event->Count(); ++i) {
            const TReportRec& report = *Event->Report(i);
            auto* item = new QListWidgetItem(ReportRowText(report), FReportList);
            item->setData(DetailRole, ReportRowDetail(report));
            // The badge text is kept as data, and the delegate draws the same text as the pixmap
            // at the left of the row.
            item->setData(BadgeRole, BadgeText(report));
            item->setData(Qt::DecorationRole, Badge(BadgeText(report)));
            // Flagged reports show in WarningColor and bold.
            if (report.Flag) {
                item->setForeground(QColor::fromRgba(WarningColor));
                QFont bold = FReportList->font();
                bold.setBold(true);
                item->setFont(bold);
            }
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTrainingForm.PrepareDetails"), QString::fromUtf8(e.what()));
    }
}

void TTrainingForm::SpeedButton6Click() {
    ShowPage(tpSearch);
}

void TTrainingForm::Button1MouseDown(TShiftState Shift) {
    FButtonShift = Shift;
}

void TTrainingForm::Button1Click() {
    // The press belongs to this click only; a later start from the keyboard has no shift state.
    const TShiftState shift = FButtonShift;
    FButtonShift = {};
    using R = TTrainingDrill::TStartResult;
    // FMainRec is null when no event was opened or after a discard. A too-long event is logged, no
    // event returns to the search page, and any other result leaves the page as it is.
    const R result = FDrill.Start(FMainRec, shift, NowJST());
    if (result == R::srTooLong)
        AddLog(TLogType::ltInfo, QStringLiteral("TTrainingForm.Button1Click"),
               QStringLiteral("a report lies more than 320 s after the origin: no drill"));
    // A drill that runs keeps its page, with 中止 at hand; without an event there is nothing to show.
    if (result == R::srNoEvent) ShowPage(tpSearch);
}

void TTrainingForm::PostCancelReport() {
    FDrill.PostCancelReport();
}

void TTrainingForm::Timer1Timer() {
    FDrill.Timer1Timer();
}

// Starts the drill of an event by its ID without the user. It reads and searches the archive first
// when it is not loaded. It returns false when the event is not found, the drill refuses to start
// or an exception occurs.
bool TTrainingForm::StartDrill(const QString& EventID) {
    const QString source = QStringLiteral("TTrainingForm.StartDrill");
    try {
        if (!FArchive.Loaded()) DoActivate();
        const TMainListRec* event = FArchive.FindEvent(EventID);
        if (!event) {
            AddErrorLog(source, QStringLiteral("no training event ") + EventID);
            return false;
        }
        PrepareDetails(event);
        // A press left over from the start button must not reach this start, which passes an empty
        // state.
        FButtonShift = {};
        if (FDrill.Start(FMainRec, {}, NowJST()) != TTrainingDrill::TStartResult::srStarted) {
            AddErrorLog(source, QStringLiteral("the drill of ") + EventID + QStringLiteral(" was refused"));
            return false;
        }
        // After starting, the window returns to the search page, unlike Button1Click, which keeps
        // the detail page.
        ShowPage(tpSearch);
        return true;
    } catch (const std::exception& e) {
        AddErrorLog(source, QString::fromUtf8(e.what()));
        return false;
    }
}

// Only a show requested by the program, not by the window system, restores the saved position, and
// only when options are present.
void TTrainingForm::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    if (Event->spontaneous() || !Options || !Options->FOptionsNonUI) return;
    const QPoint pos(Options->FOptionsNonUI->TrainingFormLeft(), Options->FOptionsNonUI->TrainingFormTop());
    // A position on a screen that is gone would put the window out of reach.
    if (QGuiApplication::screenAt(pos + QPoint(40, 10))) move(pos);
}

// The position is saved when the program hides the window, so the next show can restore it.
void TTrainingForm::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    if (Event->spontaneous() || !Options || !Options->FOptionsNonUI) return;
    Options->FOptionsNonUI->SetTrainingFormLeft(pos().x());
    Options->FOptionsNonUI->SetTrainingFormTop(pos().y());
}

void TTrainingForm::closeEvent(QCloseEvent* Event) {
    // Nothing would show that a drill goes on once its window is closed, nor offer to stop it: closing
    // the window ends the drill as 中止 does.
    if (FDrill.Processing()) {
        AddLog(TLogType::ltInfo, QStringLiteral("TTrainingForm.FormClose"),
               QStringLiteral("the window was closed during a drill: the drill is cancelled"));
        PostCancelReport();
    }
    QWidget::closeEvent(Event);
}

// The room is the available area of the screen holding the area's centre; with no such screen the
// room is empty and candidates are not clamped.
void TTrainingForm::MoveOff(const QRect& Area) {
    const QScreen* screen = QGuiApplication::screenAt(Area.center());
    MoveOff(Area, screen ? screen->availableGeometry() : QRect());
}

void TTrainingForm::MoveOff(const QRect& Area, const QRect& Room) {
    // Nothing moves when the window is hidden, the area is empty or the window does not overlap
    // it.
    if (!isVisible() || Area.isEmpty()) return;
    const QRect frame = frameGeometry();
    if (!frame.intersects(Area)) return;
    constexpr int Gap = 8;
    // Beside the area, else below or above it, kept on the screen; the place that covers least of
    // the area when none is free.
    const QPoint candidates[] = {{Area.right() + 1 + Gap, frame.top()},
                                 {Area.left() - Gap - frame.width(), frame.top()},
                                 {frame.left(), Area.bottom() + 1 + Gap},
                                 {frame.left(), Area.top() - Gap - frame.height()}};
    QPoint best = frame.topLeft();
    long long leastCovered = -1;
    for (QPoint to : candidates) {
        if (!Room.isEmpty()) {
            // This keeps the whole frame inside the room; std::max keeps the upper bound no lower
            // than the lower one when the frame is wider or taller than the room.
            to.setX(std::clamp(to.x(), Room.left(), std::max(Room.left(), Room.right() + 1 - frame.width())));
            to.setY(std::clamp(to.y(), Room.top(), std::max(Room.top(), Room.bottom() + 1 - frame.height())));
        }
        const QRect covered = QRect(to, frame.size()).intersected(Area);
        const long long area = covered.isEmpty() ? 0 : 1LL * covered.width() * covered.height();
        // The least-covering candidate wins, and the earlier one wins a tie; one that covers
        // nothing ends the search at once.
        if (leastCovered < 0 || area < leastCovered) {
            leastCovered = area;
            best = to;
        }
        if (area == 0) break;
    }
    // move works in widget position, not frame position, so the offset between the two is added
    // back.
    move(best + (pos() - frame.topLeft()));
}

// Press events are only recorded here and never consumed, so the button and the list still get
// them.
bool TTrainingForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseButtonPress) {
        const auto& mouse = static_cast<const QMouseEvent&>(*Event);
        if (Watched == FStartButton)
            Button1MouseDown(ShiftOf(mouse));
        else if (Watched == FEventList->viewport()) {
            FPressPos = mouse.position().toPoint();
            ListView1MouseDown(ShiftOf(mouse));
        }
    }
    return QWidget::eventFilter(Watched, Event);
}
