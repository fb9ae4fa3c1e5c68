/*
 * Builds the settings dialog for posting EEW reports and moves its values between the option
 * store, the shared posting rules and the controls. The constructor lays out the tabs, connects
 * every control to Changed, which refreshes the character count and marks the window dirty, and
 * ends with LoadFromOptions. LoadFromOptions fills the controls from the options and hands the
 * same settings to the rules; Apply reads the controls back into the rules and then into the
 * options, which it writes. The template is simply the text of the main list's items: basic items
 * go in as shown, fixed texts as "[text]", other items as "<name>".
 */
#include "TwitterForm.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Added to the template word for word, so their spelling is what the rules see in the template.
const char* const BasicItems[] = {"現在日時", "現在時間", "地震 ID",        "報番号",   "最終報",
                                  "発表時刻", "受信時刻", "発生時刻",       "震央名",   "震央コード",
                                  "緯度経度", "深さ",     "マグニチュード", "最大震度", "確度",
                                  "警報",     "予想震度", "猶予時間",       "画像"};
// The first entry is the only one that asks for text (see AddOtherItem); the others are added
// wrapped in angle brackets.
const char* const OtherItems[] = {"文字列", "半角スペース", "全角スペース", "改行", "カンマ"};

// Marks that the note on the terms was shown once; beside the settings, not in them.
QString NoticeMarker() {
    // Only whether the file exists counts; its content is never read.
    return AppDir + QStringLiteral("/TwitterTermsNoticeShown");
}

// A sample report for the preview.
TEEWRec SampleReport() {
    // Fixed values around the current time, so every preview shows fresh times: occurrence and the
    // ID's time 20 s before now, S-wave arrival 14 s after.
    TEEWRec r;
    r.Init(TAppType::apKyoshin);
    const TDateTime now = NowJST();
    r.ReportID = FormatDateTime(QStringLiteral("yyyymmddhhnnss"), IncSecond(now, -20));
    r.ReportNo = 3;
    r.ReportTime = now;
    r.DateTime = now;
    r.OccurTime = IncSecond(now, -20);
    r.EpicenterName = QStringLiteral("宮城県沖");
    r.Epicenter = {142.2f, 38.3f};
    r.Depth = QStringLiteral("40km");
    r.DepthInt = 40;
    r.Magnitude = 6.1f;
    r.MaxShindo = QStringLiteral("5弱");
    r.EstShindo = 4.3f;
    r.IsAlert = true;
    r.SWaveReached = IncSecond(now, 14);
    return r;
}

} // namespace

// The two callbacks are set first so tests can replace them after construction. Any notice or text
// prompt raised by a button goes through them.
TTwitterForm::TTwitterForm(TTwitterRules& Rules, QWidget* Parent)
    : QDialog(Parent)
    , FRules(Rules) {
    setWindowTitle(QStringLiteral("Twitter Bot 設定 (EEW)"));
    ShowNotice = [this](const QString& Title, const QString& Text) {
        QMessageBox::information(this, Title, Text);
    };
    AskText = [this] {
        return QInputDialog::getText(this, QStringLiteral("文字列の入力"), QStringLiteral("追加する文字列"));
    };

    auto* root = new QVBoxLayout(this);
    FBotEnabled = new QCheckBox(QStringLiteral("Twitter BOT メインスイッチ"), this);
    root->addWidget(FBotEnabled);
    FTabs = new QTabWidget(this);
    root->addWidget(FTabs);

    // EEW page: switch, template editor, length estimate.
    auto* eew = new QWidget(FTabs);
    auto* grid = new QGridLayout(eew);
    FEEWEnabled = new QCheckBox(QStringLiteral("緊急地震速報を投稿する"), eew);
    FIsTest = new QCheckBox(QStringLiteral("テスト中"), eew);
    grid->addWidget(FEEWEnabled, 0, 0);
    grid->addWidget(FIsTest, 0, 1);
    FMainBox = new QListWidget(eew);
    FMainBox->setObjectName(QStringLiteral("EEWMainBox"));
    grid->addWidget(FMainBox, 1, 0, 4, 1);
    FBasicBox = new QListWidget(eew);
    FBasicBox->setObjectName(QStringLiteral("EEWBasicBox"));
    for (const char* item : BasicItems)
        FBasicBox->addItem(QString::fromUtf8(item));
    FBasicBox->setCurrentRow(0);
    grid->addWidget(new QLabel(QStringLiteral("基本情報"), eew), 1, 1);
    grid->addWidget(FBasicBox, 2, 1);
    auto* addBasic = new QPushButton(QStringLiteral("追加"), eew);
    grid->addWidget(addBasic, 3, 1);
    FOtherBox = new QListWidget(eew);
    for (const char* item : OtherItems)
        FOtherBox->addItem(QString::fromUtf8(item));
    FOtherBox->setCurrentRow(0);
    grid->addWidget(new QLabel(QStringLiteral("その他"), eew), 1, 2);
    grid->addWidget(FOtherBox, 2, 2);
    auto* addOther = new QPushButton(QStringLiteral("追加"), eew);
    grid->addWidget(addOther, 3, 2);
    auto* buttons = new QHBoxLayout();
    auto* remove = new QPushButton(QStringLiteral("削除"), eew);
    auto* up = new QPushButton(QStringLiteral("↑"), eew);
    auto* down = new QPushButton(QStringLiteral("↓"), eew);
    auto* preview = new QPushButton(QStringLiteral("確認"), eew);
    for (QPushButton* b : {remove, up, down, preview})
        buttons->addWidget(b);
    grid->addLayout(buttons, 5, 0);
    FCharCount = new QLabel(eew);
    FCharCount->setObjectName(QStringLiteral("EEWCharCountLabel"));
    grid->addWidget(FCharCount, 5, 1, 1, 2);
    FTabs->addTab(eew, QStringLiteral("緊急地震速報"));
    FEEWPage = eew;

    // Conditions page.
    auto* conditions = new QWidget(FTabs);
    auto* form = new QFormLayout(conditions);
    FSelfCondition = new QRadioButton(QStringLiteral("独自の投稿条件で"), conditions);
    // Checked and disabled, so it is shown but can never be changed.
    FSelfCondition->setChecked(true);
    FSelfCondition->setEnabled(false);
    form->addRow(FSelfCondition);
    FMagnitudeEnabled = new QCheckBox(QStringLiteral("マグニチュード"), conditions);
    FMagnitudeValue = new QDoubleSpinBox(conditions);
    // Zero to 10 in steps of 0.1; Apply passes the value on as a float.
    FMagnitudeValue->setRange(0, 10);
    FMagnitudeValue->setDecimals(1);
    FMagnitudeValue->setSingleStep(0.1);
    form->addRow(FMagnitudeEnabled, FMagnitudeValue);
    FShindoEnabled = new QCheckBox(QStringLiteral("震度"), conditions);
    FShindoValue = new QDoubleSpinBox(conditions);
    FShindoValue->setRange(0, 7);
    FShindoValue->setDecimals(1);
    FShindoValue->setSingleStep(0.1);
    form->addRow(FShindoEnabled, FShindoValue);
    // Both combo boxes are stored as their index (OR 0, AND 1; predicted 0, maximum 1), so the
    // item order here is part of the stored value.
    FOrAnd = new QComboBox(conditions);
    FOrAnd->addItems({QStringLiteral("OR"), QStringLiteral("AND")});
    form->addRow(QStringLiteral("条件の組み合わせ"), FOrAnd);
    FEstOrMax = new QComboBox(conditions);
    FEstOrMax->addItems({QStringLiteral("予想震度"), QStringLiteral("最大震度")});
    form->addRow(QStringLiteral("震度の種類"), FEstOrMax);
    FCheckCount = new QCheckBox(QStringLiteral("投稿数を管理する"), conditions);
    form->addRow(FCheckCount);
    FTabs->addTab(conditions, QStringLiteral("投稿条件"));

    // Additional posting: the JMA information with the live map of each event. The layer controller
    // starts the recording helper and the capture-folder watcher at its start only.
    FJmaPage = new QWidget(FTabs);
    auto* jma = new QVBoxLayout(FJmaPage);
    FPostAnimatedGif = new QCheckBox(QStringLiteral("気象庁地震情報XMLを発信する"), FJmaPage);
    jma->addWidget(FPostAnimatedGif);
    auto* jmaNote = new QLabel(
        QStringLiteral("地震ごとに強震モニタの揺れの広がりをアニメーションGIFに記録して投稿します。"
                       "\n設定は次回の起動から有効になります。"),
        FJmaPage);
    jmaNote->setWordWrap(true);
    jma->addWidget(jmaNote);
    jma->addStretch();
    FTabs->addTab(FJmaPage, QStringLiteral("追加発信"));

    FPreview = new QPlainTextEdit(FTabs);
    FPreview->setReadOnly(true);
    FTabs->addTab(FPreview, QStringLiteral("出力例"));

    auto* bottom = new QHBoxLayout();
    auto* apply = new QPushButton(QStringLiteral("適用"), this);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    auto* defaults = new QPushButton(QStringLiteral("初期値"), this);
    for (QPushButton* b : {defaults, cancel, apply})
        bottom->addWidget(b);
    root->addLayout(bottom);

    connect(addBasic, &QPushButton::clicked, this, &TTwitterForm::AddBasicItem);
    connect(addOther, &QPushButton::clicked, this, &TTwitterForm::AddOtherItem);
    connect(remove, &QPushButton::clicked, this, &TTwitterForm::DeleteItem);
    connect(up, &QPushButton::clicked, this, [this] { MoveItem(-1); });
    connect(down, &QPushButton::clicked, this, [this] { MoveItem(1); });
    connect(preview, &QPushButton::clicked, this, &TTwitterForm::ShowPreview);
    connect(apply, &QPushButton::clicked, this, &TTwitterForm::Apply);
    // Cancel reloads the options and pushes them to the rules again, throwing away unapplied
    // edits; the window stays open.
    connect(cancel, &QPushButton::clicked, this, &TTwitterForm::LoadFromOptions);
    // Only the template is reset; the switches and conditions keep their values. Changed marks the
    // window dirty because nothing is applied yet.
    connect(defaults, &QPushButton::clicked, this, [this] {
        SetTemplate(TTwitterRules::DefaultTemplate());
        Changed();
    });
    // The main switch has its own handler, which calls Changed itself before deciding on the
    // notice.
    connect(FBotEnabled, &QCheckBox::toggled, this, &TTwitterForm::BotSwitchToggled);
    // Every switch, value and choice goes through Changed so FDirty follows any edit. Template
    // edits call Changed from the item methods instead.
    for (QCheckBox* box :
         {FEEWEnabled, FIsTest, FCheckCount, FMagnitudeEnabled, FShindoEnabled, FPostAnimatedGif})
        connect(box, &QCheckBox::toggled, this, &TTwitterForm::Changed);
    for (QDoubleSpinBox* box : {FMagnitudeValue, FShindoValue})
        connect(box, &QDoubleSpinBox::valueChanged, this, &TTwitterForm::Changed);
    for (QComboBox* box : {FOrAnd, FEstOrMax})
        connect(box, &QComboBox::currentIndexChanged, this, &TTwitterForm::Changed);

    // Runs after all connections are made: the setters fire Changed, and FLoading keeps that from
    // marking the window dirty.
    LoadFromOptions();
}

TTwitterForm::~TTwitterForm() = default;

// Items in display order; this order is the order of the posted text.
QStringList TTwitterForm::Template() const {
    QStringList items;
    for (int i = 0; i < FMainBox->count(); ++i)
        items.append(FMainBox->item(i)->text());
    return items;
}

// Refreshes the count but does not mark the window dirty; callers that count as an edit call
// Changed afterwards.
void TTwitterForm::SetTemplate(const QStringList& Items) {
    FMainBox->clear();
    FMainBox->addItems(Items);
    FCharCount->setText(CharCountText());
}

QString TTwitterForm::CharCountText() const {
    // Without loaded options the URL count falls back to 23.
    const int urlCount = Options && Options->FOptionsTwitter ? Options->FOptionsTwitter->URLCount() : 23;
    return QStringLiteral("文字数: %1/280").arg(TTwitterRules::CountEEWChar(Template(), urlCount));
}

void TTwitterForm::Changed() {
    FCharCount->setText(CharCountText());
    // During LoadFromOptions the count still updates but FDirty stays as it is.
    if (!FLoading) FDirty = true;
}

void TTwitterForm::LoadFromOptions() {
    // Settings start default-constructed, so with no options the controls show the defaults.
    FLoading = true;
    TTwitterRuleSettings s;
    if (Options && Options->FOptionsTwitter) {
        TOptionsTwitter& t = *Options->FOptionsTwitter;
        // An empty stored template is replaced in memory by the default template. Nothing is
        // written to disk here; that happens on the next Apply.
        if (t.EEWItems().isEmpty())
            t.SetEEWItems(TTwitterRules::WriteTemplate(TTwitterRules::DefaultTemplate()));
        s = TTwitterRuleSettings::FromOptions(t);
    }
    FBotEnabled->setChecked(s.TwitterBotEnabled);
    FEEWEnabled->setChecked(s.EEWEnabled);
    FIsTest->setChecked(s.IsTest);
    FCheckCount->setChecked(s.CheckTweetCount);
    FMagnitudeEnabled->setChecked(s.EEWMagnitudeEnabled);
    FMagnitudeValue->setValue(s.EEWMagnitudeValue);
    FShindoEnabled->setChecked(s.EEWShindoEnabled);
    FShindoValue->setValue(s.EEWShindoValue);
    FOrAnd->setCurrentIndex(s.EEWConditionOrAnd);
    FEstOrMax->setCurrentIndex(s.EEWEstOrMaxShindo);
    // This switch is read straight from the options, not from the settings struct, and is off when
    // there are no options.
    FPostAnimatedGif->setChecked(Options && Options->FOptionsTwitter &&
                                 Options->FOptionsTwitter->PostAnimatedGif());
    SetTemplate(s.Template.isEmpty() ? TTwitterRules::DefaultTemplate() : s.Template);
    // The rules get the loaded settings too, so they match the window after a load or a cancel.
    FRules.SetSettings(s);
    FDirty = false;
    FLoading = false;
}

// Starts from the rules' current settings so fields with no control keep their values. Rules are
// updated before the options. Without options only the rules change, and FDirty is still cleared.
void TTwitterForm::Apply() {
    TTwitterRuleSettings s = FRules.Settings();
    s.TwitterBotEnabled = FBotEnabled->isChecked();
    s.EEWEnabled = FEEWEnabled->isChecked();
    s.IsTest = FIsTest->isChecked();
    s.CheckTweetCount = FCheckCount->isChecked();
    s.EEWMagnitudeEnabled = FMagnitudeEnabled->isChecked();
    s.EEWMagnitudeValue = static_cast<float>(FMagnitudeValue->value());
    s.EEWShindoEnabled = FShindoEnabled->isChecked();
    s.EEWShindoValue = static_cast<float>(FShindoValue->value());
    s.EEWConditionOrAnd = FOrAnd->currentIndex();
    s.EEWEstOrMaxShindo = FEstOrMax->currentIndex();
    s.Template = Template();
    FRules.SetSettings(s);
    if (Options && Options->FOptionsTwitter) {
        TOptionsTwitter& t = *Options->FOptionsTwitter;
        t.SetTwitterBotEnabled(s.TwitterBotEnabled);
        t.SetEEWEnabled(s.EEWEnabled);
        t.SetIsTest(s.IsTest);
        t.SetCheckTweetCount(s.CheckTweetCount);
        t.SetEEWMagnitudeEnabled(s.EEWMagnitudeEnabled);
        t.SetEEWMagnitudeValue(s.EEWMagnitudeValue);
        t.SetEEWShindoEnabled(s.EEWShindoEnabled);
        t.SetEEWShindoValue(s.EEWShindoValue);
        t.SetEEWConditionOrAnd(s.EEWConditionOrAnd);
        t.SetEEWEstOrMaxShindo(s.EEWEstOrMaxShindo);
        t.SetEEWItems(TTwitterRules::WriteTemplate(s.Template));
        // The GIF switch goes only into the options, not into the rules.
        t.SetPostAnimatedGif(FPostAnimatedGif->isChecked());
        Options->WriteAll();
    }
    FDirty = false;
}

void TTwitterForm::ShowPage(TPage Page) {
    // Any page other than Jma shows the EEW page.
    FTabs->setCurrentWidget(Page == TPage::Jma ? FJmaPage : FEEWPage);
}

void TTwitterForm::BotSwitchToggled(bool On) {
    Changed();
    // The notice appears only when the user turns the switch on, not during a load. It also needs
    // the marker file to be absent, so in practice it appears once.
    if (!On || FLoading || QFile::exists(NoticeMarker())) return;
    ShowNotice(
        QStringLiteral("投稿についての注意"),
        QStringLiteral("緊急地震速報は気象庁の発表に基づく予報・警報です。投稿する内容は参考情報であり、"
                       "誤報やキャンセルがありえます。気象庁の情報の利用条件と、投稿先サービスの利用規約"
                       "（自動投稿・投稿数の制限を含む）を守ってお使いください。"));
    QFile marker(NoticeMarker());
    // The marker is written after the notice; if it cannot be created, the notice appears again
    // next time.
    if (marker.open(QIODevice::WriteOnly)) marker.write("shown\n");
}

void TTwitterForm::AddBasicItem() {
    // Nothing happens without a selection; the constructor selects row 0, so one is normally
    // there.
    if (QListWidgetItem* item = FBasicBox->currentItem()) {
        FMainBox->addItem(item->text());
        Changed();
    }
}

// For example "文字列" with the input "abc" adds "[abc]", and "改行" adds "<改行>". Cancelling or an
// empty input adds nothing and leaves FDirty unchanged.
void TTwitterForm::AddOtherItem() {
    QListWidgetItem* item = FOtherBox->currentItem();
    if (!item) return;
    if (item->text() == QStringLiteral("文字列")) {
        const QString text = AskText();
        if (text.isEmpty()) return;
        FMainBox->addItem(QLatin1Char('[') + text + QLatin1Char(']'));
    } else {
        FMainBox->addItem(QLatin1Char('<') + item->text() + QLatin1Char('>'));
    }
    Changed();
}

void TTwitterForm::DeleteItem() {
    // With no selection the row is -1, takeItem returns null and deleting null does nothing;
    // Changed still runs.
    delete FMainBox->takeItem(FMainBox->currentRow());
    Changed();
}

// Moves the selected item one place and keeps it selected. With three items, row 1 and Step -1 go
// to row 0; row 2 and Step 1 would reach row 3, which is past the end, so nothing happens.
void TTwitterForm::MoveItem(int Step) {
    const int row = FMainBox->currentRow();
    const int to = row + Step;
    if (row < 0 || to < 0 || to >= FMainBox->count()) return;
    FMainBox->insertItem(to, FMainBox->takeItem(row));
    FMainBox->setCurrentRow(to);
    Changed();
}

QString TTwitterForm::PreviewText() const {
    bool image = false;
    // The rules set image when the template produces an image, and the preview then gets a note
    // that one would be attached.
    const QString text = TTwitterRules::RecToStr(Template(), SampleReport(), FIsTest->isChecked(), image);
    return image ? text + QStringLiteral("\n\n（画像を添付）") : text;
}

void TTwitterForm::ShowPreview() {
    FPreview->setPlainText(PreviewText());
    // Switches to the output tab so the result is seen at once.
    FTabs->setCurrentWidget(FPreview);
}
