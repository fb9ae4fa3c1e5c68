#include "AboutForm.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/Folders.h"
#include "core/Log.h"
#include "core/Platform.h"
#include "shell/HomeSite.h"
#include "video/LiveCamList.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QOperatingSystemVersion>
#include <QPushButton>
#include <QSysInfo>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace {

// Number of grid rows. Row and VersionInfoText depend on exactly these six, and the grid's fixed
// height is derived from this count at 18 px a row.
constexpr int RowCount = 6;

// Opens an address or a folder with the desktop's handler.
void Open(const QString& Target) {
    // An empty target opens nothing, so a missing news link or address is simply ignored.
    if (Target.isEmpty()) return;
    // A target that contains a scheme separator is passed on as an address. Anything else, such as
    // AppDir, is treated as a local path and turned into a file URL, so the desktop opens the
    // folder.
    const QUrl URL = Target.contains(QStringLiteral("://")) ? QUrl(Target) : QUrl::fromLocalFile(Target);
    QDesktopServices::openUrl(URL);
}

// Builds a blue rich-text link whose href is the HTML-escaped address and whose tooltip shows the
// unescaped address. Activating the link passes the href to Open, so every link goes through the
// same desktop handler.
QLabel* LinkLabel(QWidget* Parent, const QString& Name, const QString& Text, const QString& Address) {
    auto* Label = new QLabel(Parent);
    Label->setObjectName(Name);
    Label->setText(
        QStringLiteral("<a href=\"%1\" style=\"color:#0000ff\">%2</a>").arg(Address.toHtmlEscaped(), Text));
    Label->setToolTip(Address);
    Label->setCursor(Qt::PointingHandCursor);
    Label->setFixedHeight(24);
    // The label itself is the connection's context, so the handler is dropped together with the
    // label.
    QObject::connect(Label, &QLabel::linkActivated, Label, [](const QString& Link) { Open(Link); });
    return Label;
}

// One news entry: the date, the subject in green, the text below, and an arrow to its page.
QWidget* TopicWidget(const TTopicsRec& Rec, QWidget* Parent) {
    // Every child below is parented to W, so the list item's widget owns all of them and clearing
    // the list frees them.
    auto* W = new QWidget(Parent);
    auto* Layout = new QHBoxLayout(W);
    Layout->setContentsMargins(4, 2, 2, 4);
    auto* Texts = new QVBoxLayout;
    Texts->setSpacing(2);
    auto* Head = new QHBoxLayout;
    auto* Date = new QLabel(FormatDateTime(QStringLiteral("yyyy/mm/dd"), Rec.DateTime), W);
    Date->setObjectName(QStringLiteral("Text1"));
    // A fixed 79 px date column keeps the subjects lined up from one entry to the next.
    Date->setFixedWidth(79);
    auto* Subject = new QLabel(Rec.Subject, W);
    Subject->setObjectName(QStringLiteral("Text2"));
    Subject->setStyleSheet(QStringLiteral("color: #008000;"));
    Head->addWidget(Date);
    Head->addWidget(Subject, 1);
    Texts->addLayout(Head);
    // Windows-style line ends are folded to single newlines so that each break in the text counts
    // once in the wrapped label.
    auto* Body = new QLabel(QString(Rec.Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), W);
    Body->setObjectName(QStringLiteral("Text3"));
    Body->setWordWrap(true);
    Texts->addWidget(Body);
    Layout->addLayout(Texts, 1);
    auto* Arrow = new QToolButton(W);
    Arrow->setObjectName(QStringLiteral("Accessory4"));
    Arrow->setText(QStringLiteral("›"));
    Arrow->setAutoRaise(true);
    Arrow->setToolTip(Rec.Link);
    // An entry without a link still shows its arrow, but disabled, so a click can never reach Open
    // with an empty target.
    Arrow->setEnabled(!Rec.Link.isEmpty());
    // The link is copied into the handler so the click does not depend on Rec, which is only
    // borrowed for the length of this call.
    const QString Link = Rec.Link;
    QObject::connect(Arrow, &QToolButton::clicked, Arrow, [Link] { Open(Link); });
    Layout->addWidget(Arrow);
    return W;
}

} // namespace

// Lays out the icon and grid, the copy button, the news list, the acknowledgement links and the
// bottom buttons. It then fills the rows that need no network; the state row and row 5 are left
// for later callers.
TAboutForm::TAboutForm(QWidget* Parent)
    : QWidget(Parent) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("アプリ情報"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(300, 480);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(8, 8, 8, 8);

    auto* Top = new QHBoxLayout;
    auto* Icon = new QLabel(this);
    Icon->setObjectName(QStringLiteral("Image1"));
    Icon->setPixmap(QIcon(QStringLiteral(":/tolvo/icons/tolvo.svg")).pixmap(64, 64));
    Icon->setFixedSize(64, 64);
    Top->addWidget(Icon, 0, Qt::AlignTop);
    FGrid = new QTableWidget(RowCount, 1, this);
    FGrid->setObjectName(QStringLiteral("StringGrid1"));
    FGrid->horizontalHeader()->hide();
    FGrid->verticalHeader()->hide();
    FGrid->verticalHeader()->setDefaultSectionSize(18);
    FGrid->setColumnWidth(0, 177);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setShowGrid(false);
    // RowCount × 18 + 4 = 6 × 18 + 4 = 112 px, enough for all six 18 px rows without a scroll bar,
    // since both headers are hidden.
    FGrid->setFixedHeight(RowCount * 18 + 4);
    // Every row gets an item up front, because SetRow and Row dereference item(Index, 0) without
    // checking it for null.
    for (int I = 0; I < RowCount; ++I)
        FGrid->setItem(I, 0, new QTableWidgetItem());
    Top->addWidget(FGrid, 1);
    Layout->addLayout(Top);
    auto* Copy = new QPushButton(QStringLiteral("コピー"), this);
    Copy->setObjectName(QStringLiteral("BtnCopyVersionInfo"));
    Copy->setToolTip(QStringLiteral("バージョン情報をコピー"));
    // The text is rebuilt at click time, so later changes to the version and state rows are
    // included in the copy.
    connect(Copy, &QPushButton::clicked, this, [this] {
        if (QClipboard* Clip = QApplication::clipboard()) Clip->setText(VersionInfoText());
    });
    Layout->addWidget(Copy, 0, Qt::AlignRight);

    auto* NewsTitle = new QLabel(QStringLiteral("新着情報"), this);
    NewsTitle->setObjectName(QStringLiteral("Label6"));
    NewsTitle->setStyleSheet(QStringLiteral("font-weight: bold;"));
    Layout->addWidget(NewsTitle);
    FNews = new QListWidget(this);
    FNews->setObjectName(QStringLiteral("ListView1"));
    Layout->addWidget(FNews, 1);

    auto* Thanks = new QLabel(QStringLiteral("謝辞"), this);
    Thanks->setStyleSheet(QStringLiteral("font-weight: bold;"));
    Layout->addWidget(Thanks);
    Layout->addWidget(LinkLabel(this, QStringLiteral("Label4"),
                                QStringLiteral("防災科学技術研究所（強震モニタ）"),
                                QStringLiteral("https://www.kmoni.bosai.go.jp/")));
    Layout->addWidget(LinkLabel(this, QStringLiteral("Label5"), QStringLiteral("気象庁（地震情報）"),
                                QStringLiteral("https://www.data.jma.go.jp/multi/quake/index.html?lang=jp")));
    Layout->addWidget(LinkLabel(this, QStringLiteral("Label1"), QStringLiteral("ウェザーニュース（Youtube）"),
                                QStringLiteral("https://weathernews.jp/")));

    auto* Buttons = new QHBoxLayout;
    const struct {
        const char* Name;
        const char16_t* Text;
        const char16_t* Hint;
        std::function<void()> Action;
    } Bottom[] = {
        {"BtnOpenAppDir", u"ホーム", u"ホームフォルダを表示", [] { Open(AppDir); }},
        {"BtnOpenHomePage", u"サイト", u"Tolvoサイトへ",
         [this] {
             // The base address is chosen at click time: HomeSiteURL until StartGetVersion has
             // stored its SiteURL, then that address; the page path is appended to it directly.
             Open((FSiteURL.isEmpty() ? HomeSiteURL() : FSiteURL) + QStringLiteral("tolvo/index.html"));
         }},
        {"BtnOpenBBS", u"掲示板", u"サポート掲示板へ",
         [this] {
             Open((FSiteURL.isEmpty() ? HomeSiteURL() : FSiteURL) + QStringLiteral("tolvo/bbs.html"));
         }},
    };
    for (const auto& B : Bottom) {
        auto* Button = new QPushButton(QString::fromUtf16(B.Text), this);
        Button->setObjectName(QString::fromLatin1(B.Name));
        Button->setToolTip(QString::fromUtf16(B.Hint));
        connect(Button, &QPushButton::clicked, this, B.Action);
        Buttons->addWidget(Button);
    }
    Layout->addLayout(Buttons);

    QString VersionText;
    // GetVersionInfo fills VersionText. Its returned build number is only used by StartGetVersion.
    GetVersionInfo(VersionText);
    const int Year = FormatDateTime(QStringLiteral("yyyy"), NowJST()).toInt();
    const QOperatingSystemVersion OS = QOperatingSystemVersion::current();
    SetRow(0, QStringLiteral("App: ") + AppTitle());
    SetRow(1, QStringLiteral("Version: ") + VersionText);
    SetRow(2, QStringLiteral("Copyright (C) 2020-%1 Tolvo project").arg(Year));
    // Row 3 stays empty until ShowVersionState reports a state.
    SetRow(3, QString());
    SetRow(
        4,
        QStringLiteral("OS: ") + QSysInfo::prettyProductName() +
            QStringLiteral(" %1.%2.%3").arg(OS.majorVersion()).arg(OS.minorVersion()).arg(OS.microVersion()));
    // Row 5 shows "()" until AddAppInfo replaces it.
    SetRow(5, QStringLiteral("()"));
}

TAboutForm::~TAboutForm() {
    // Reset in the body so that the checker, which holds this form as its host, is destroyed
    // before FSiteURL, FTopics and the child widgets. As the first-declared member it would
    // otherwise be destroyed after the other members.
    FAppVersion.reset();
}

void TAboutForm::SetRow(int Index, const QString& Text) {
    // Index must lie in 0..5, because unlike Row this method does not check the range. The tooltip
    // repeats the text so that a line cut off by the 177 px column can still be read in full.
    FGrid->item(Index, 0)->setText(Text);
    FGrid->item(Index, 0)->setToolTip(Text);
}

QString TAboutForm::Row(int Index) const {
    // An out-of-range index returns an empty string without touching the grid.
    return Index >= 0 && Index < RowCount ? FGrid->item(Index, 0)->text() : QString();
}

void TAboutForm::StartGetVersion(const QString& SiteURL, std::function<void()> CatalogueInstalled) {
    // Only the first call starts a check. Later calls return at once, even with another address,
    // and leave FSiteURL unchanged.
    if (FAppVersion) return;
    FSiteURL = SiteURL;
    QString VersionText;
    const int Build = GetVersionInfo(VersionText);
    // The checker receives this form as its host, together with the site address, the build number
    // and the version text shown in row 1.
    FAppVersion = std::make_unique<TGetAppVersion>(*this, SiteURL, Build, VersionText);
    // The optional callback is moved into the video-data check, which runs CheckLiveCamList with
    // the checker's cancel flag.
    FAppVersion->SetVideoDataCheck([Installed = std::move(CatalogueInstalled)](const std::atomic<bool>* Cancel) {
        CheckLiveCamList(Cancel, Installed);
    });
    FAppVersion->Start();
}

void TAboutForm::AddAppInfo(const QString& Text) {
    SetRow(5, Text);
}

QString TAboutForm::VersionInfoText() const {
    const QString CRLF = QStringLiteral("\r\n");
    // Each line ends with CRLF, and only row 3 gets a label added here. For example, an empty
    // state row produces the line "State: ".
    return QStringLiteral("version info") + CRLF + Row(0) + CRLF + Row(1) + CRLF + Row(2) + CRLF +
           QStringLiteral("State: ") + Row(3) + CRLF + Row(4) + CRLF + Row(5) + CRLF;
}

void TAboutForm::ShowVersionState(const QString& VersionText, TVersionState State) {
    // Row 1 is rewritten with the version text the checker reports, and row 3 with the text for
    // State.
    SetRow(1, QStringLiteral("Version: ") + VersionText);
    SetRow(3, VersionStateText(State));
}

void TAboutForm::SetTopicsToLV(const std::vector<TTopicsRec>& Topics) {
    try {
        // An empty result returns before clearing, so the news already shown and FTopics stay as
        // they were.
        if (Topics.empty()) return;
        FNews->clear();
        // The copy is kept so that Topics() returns exactly what the list shows.
        FTopics = Topics;
        for (const TTopicsRec& Rec : FTopics) {
            auto* Item = new QListWidgetItem(FNews);
            QWidget* W = TopicWidget(Rec, FNews);
            // Each item also carries its link under Qt::UserRole.
            Item->setData(Qt::UserRole, Rec.Link);
            // Each row is as wide as the viewport and at least 48 px tall, or taller when the
            // wrapped text needs it.
            Item->setSizeHint(QSize(FNews->viewport()->width(), std::max(48, W->sizeHint().height())));
            FNews->setItemWidget(Item, W);
        }
    } catch (const std::exception& E) {
        // A standard exception while filling the list is logged under the method's name, and any
        // items added before it stay in the list.
        AddErrorLog(QStringLiteral("TAboutForm.SetTopicsToLV"), QString::fromUtf8(E.what()));
    }
}

void TAboutForm::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    // The saved position is applied on every show, not only the first. Without Options the window
    // stays where it is.
    if (Options) move(Options->FOptionsNonUI->AboutFormLeft(), Options->FOptionsNonUI->AboutFormTop());
    // The column width is set again on every show.
    FGrid->setColumnWidth(0, 177);
}

void TAboutForm::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    if (!Options) return;
    // The position is recorded on every hide, so the next show puts the window back there.
    Options->FOptionsNonUI->SetAboutFormLeft(x());
    Options->FOptionsNonUI->SetAboutFormTop(y());
}

void TAboutForm::keyPressEvent(QKeyEvent* Event) {
    // Only a bare Esc closes the window. Esc with a modifier, and every other key, go on to
    // QWidget's default handling.
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        close();
        Event->accept();
        return;
    }
    QWidget::keyPressEvent(Event);
}
