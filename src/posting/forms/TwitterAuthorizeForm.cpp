/*
 * Runs a dialog with two tabs: OAuth 2.0 authorisation of the posting client, and tools for
 * opening the service's pages, reading the account and making a test post with a media preview.
 * Init must run before the buttons have any effect: it moves stored secrets into FStore, creates
 * the client FBot, hooks its events and loads the stored v2 configuration into the controls.
 * Authorisation runs StartAuthorization (the controls go to the client as JSON and the client
 * returns an authorisation address), then the user pastes a redirect address carrying "code=",
 * then GetToken. The client reports each state through StateChanged, which keeps the global
 * TwitterAuthorized and the enabled state of the buttons. New tokens come back through
 * SetJsonEvent_v2 and are written to FStore.
 */
#include "TwitterAuthorizeForm.h"

#include "posting/AuthorizeTools.h"
#include "posting/GifAnalyze.h"
#include "posting/TwitterRules.h"

#include "config/Options.h"
#include "core/Folders.h"
#include "core/Log.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Scopes shown until Init finds scopes stored with the v2 configuration.
const QString DefaultScopes = QStringLiteral("tweet.read tweet.write users.read offline.access media.write");

// osNoneAuthorized and any state not listed fall to the default text.
QString StateText(TAuthState State) {
    switch (State) {
    case TAuthState::osInProcess:
        return QStringLiteral("認証中: ブラウザで許可してからリダイレクトURLを貼り付けてください");
    case TAuthState::osAuthorized:
        return QStringLiteral("認証完了");
    default:
        return QStringLiteral("未認証");
    }
}

const QString AllowanceCaption = QStringLiteral("X24h制限残数: ");
// Both the fixed size of the preview label and the bound that SetPreview shrinks pictures to.
const QSize PreviewSize(320, 200);

// Without options the client gets default-constructed endpoints.
TTwitterEndpoints OptionEndpoints() {
    return Options ? TTwitterEndpoints::FromOptions(*Options->FOptionsTwitter) : TTwitterEndpoints{};
}

} // namespace

TTwitterAuthorizeForm::TTwitterAuthorizeForm(QWidget* Parent)
    : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Twitter Authorize"));
    // OpenUrl and ChooseFile are hooks held in members, so other code can replace the system
    // browser and the file dialog; OpenUrl returns whether a browser opened.
    OpenUrl = [](const QString& Url) { return QDesktopServices::openUrl(QUrl(Url)); };
    ChooseFile = [this] {
        // The dialog starts in the user's pictures folder and offers images or mp4 video.
        return QFileDialog::getOpenFileName(
            this, QStringLiteral("テスト投稿のメディア"),
            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
            QStringLiteral("image files (*.png *.jpg *.jpeg *.gif);;video files (*.mp4)"));
    };

    auto* outer = new QVBoxLayout(this);
    FTabs = new QTabWidget(this);
    outer->addWidget(FTabs);
    auto* authPage = new QWidget(FTabs);
    auto* root = new QVBoxLayout(authPage);
    auto* form = new QFormLayout();
    FClientID = new QLineEdit(this);
    FClientSecret = new QLineEdit(this);
    FClientSecret->setEchoMode(QLineEdit::Password);
    FScopes = new QLineEdit(DefaultScopes, this);
    FRedirectURL = new QLineEdit(QStringLiteral("https://x.com/"), this);
    auto* methods = new QHBoxLayout();
    FPlain = new QRadioButton(QStringLiteral("plain"), this);
    FS256 = new QRadioButton(QStringLiteral("S256"), this);
    // S256: the verifier never leaves this program, so a read challenge is of no use to anyone else.
    FS256->setChecked(true);
    methods->addWidget(FPlain);
    methods->addWidget(FS256);
    form->addRow(QStringLiteral("Client ID"), FClientID);
    form->addRow(QStringLiteral("Client Secret"), FClientSecret);
    auto* scopes = new QHBoxLayout();
    scopes->addWidget(FScopes);
    auto* editScopes = new QPushButton(QStringLiteral("…"), this);
    editScopes->setToolTip(QStringLiteral("Scope を選ぶ"));
    scopes->addWidget(editScopes);
    form->addRow(QStringLiteral("Scopes"), scopes);
    form->addRow(QStringLiteral("ChallengeMethod"), methods);
    form->addRow(QStringLiteral("Redirect URL"), FRedirectURL);
    root->addLayout(form);

    // The item order is relied on: StartAuthorization treats 0 as in-app, 1 as the default browser
    // and 2 as any browser, and the blank fourth item makes BrowserChosen clear the instructions.
    FBrowser = new QComboBox(this);
    FBrowser->addItems({QStringLiteral("内部ブラウザ"), QStringLiteral("既定のブラウザ"),
                        QStringLiteral(" 任意のブラウザ"), QStringLiteral(" ")});
    root->addWidget(FBrowser);
    FInstructionTitle = new QLabel(this);
    FInstructionTitle->setStyleSheet(QStringLiteral("font-weight: bold;"));
    FInstruction = new QLabel(this);
    FInstruction->setWordWrap(true);
    root->addWidget(FInstructionTitle);
    root->addWidget(FInstruction);

    FStart = new QPushButton(QStringLiteral("v2 認証を開始"), this);
    FAuthUrl = new QLineEdit(this);
    FAuthUrl->setReadOnly(true);
    FAuthUrl->setPlaceholderText(QStringLiteral("認証URL"));
    auto* step1 = new QHBoxLayout();
    step1->addWidget(FStart);
    step1->addWidget(FAuthUrl);
    root->addLayout(step1);
    FGetToken = new QPushButton(QStringLiteral("トークンを取得"), this);
    // Stays off until a redirect address with "code=" arrives while authorisation is in progress.
    FGetToken->setEnabled(false);
    FRedirect = new QLineEdit(this);
    FRedirect->setPlaceholderText(QStringLiteral("リダイレクトURL"));
    auto* step2 = new QHBoxLayout();
    step2->addWidget(FGetToken);
    step2->addWidget(FRedirect);
    root->addLayout(step2);
    root->addWidget(new QLabel(
        QStringLiteral("ブラウザでアプリ連携に許可を与えた後、30秒以内にトークンを取得する必要がある"),
        this));
    FState = new QLabel(StateText(TAuthState::osNoneAuthorized), this);
    root->addWidget(FState);
    root->addStretch();
    FTabs->addTab(authPage, QStringLiteral("API 2.0 認証"));
    // The tools page is parented to FTabs, so it is built only after FTabs exists.
    FToolsPage = CreateToolsPage();
    FTabs->addTab(FToolsPage, QStringLiteral("ツール"));

    // The scope editor: an overlay over the whole window, hidden until asked for.
    FScopeEditor = new QWidget(this);
    FScopeEditor->setObjectName(QStringLiteral("ScopeEditor"));
    FScopeEditor->setAutoFillBackground(true);
    auto* editor = new QVBoxLayout(FScopeEditor);
    // One row per ScopeTable entry, in the same order; OpenScopeEditor and ApplyScopes match check
    // states to scopes by row index.
    FScopeGrid = new QTableWidget(static_cast<int>(ScopeTable().size()), 3, FScopeEditor);
    FScopeGrid->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Scope"), QStringLiteral("Description")});
    FScopeGrid->horizontalHeader()->setStretchLastSection(true);
    FScopeGrid->verticalHeader()->hide();
    for (int row = 0; row < FScopeGrid->rowCount(); ++row) {
        auto* check = new QTableWidgetItem();
        // Only column 0 can be checked; the scope and description cells below are read-only.
        check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        check->setCheckState(Qt::Unchecked);
        FScopeGrid->setItem(row, 0, check);
        const TScopeRow& scope = ScopeTable()[static_cast<std::size_t>(row)];
        for (const auto& [column, text] : {std::pair{1, scope.Scope}, std::pair{2, scope.Description}}) {
            auto* item = new QTableWidgetItem(text);
            item->setFlags(Qt::ItemIsEnabled);
            FScopeGrid->setItem(row, column, item);
        }
    }
    FScopeGrid->resizeColumnsToContents();
    editor->addWidget(FScopeGrid);
    auto* editorButtons = new QHBoxLayout();
    auto* apply = new QPushButton(QStringLiteral("Apply"), FScopeEditor);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), FScopeEditor);
    editorButtons->addStretch();
    editorButtons->addWidget(apply);
    editorButtons->addWidget(cancel);
    editor->addLayout(editorButtons);
    FScopeEditor->hide();
    connect(editScopes, &QPushButton::clicked, this, &TTwitterAuthorizeForm::OpenScopeEditor);
    connect(apply, &QPushButton::clicked, this, &TTwitterAuthorizeForm::ApplyScopes);
    connect(cancel, &QPushButton::clicked, this, &TTwitterAuthorizeForm::CancelScopes);

    // Connected before the index is set, so choosing the default browser at start also fills the
    // instructions.
    connect(FBrowser, &QComboBox::currentIndexChanged, this, &TTwitterAuthorizeForm::BrowserChosen);
    FBrowser->setCurrentIndex(1);
    BrowserChosen(1);

    connect(FStart, &QPushButton::clicked, this, &TTwitterAuthorizeForm::StartAuthorization);
    connect(FGetToken, &QPushButton::clicked, this, &TTwitterAuthorizeForm::GetToken);
    // Uses the same rule as StateChanged, so the button agrees with the text whichever of the two
    // changes last.
    connect(FRedirect, &QLineEdit::textChanged, this, [this](const QString& Text) {
        FGetToken->setEnabled(FBot && FBot->AuthState_v2() == TAuthState::osInProcess &&
                              Text.contains(QLatin1String("code=")));
    });
}

QWidget* TTwitterAuthorizeForm::CreateToolsPage() {
    auto* page = new QWidget(FTabs);
    auto* root = new QVBoxLayout(page);

    auto* browse = new QHBoxLayout();
    auto* show = new QPushButton(QStringLiteral("ブラウザで表示"), page);
    FAddress = new QComboBox(page);
    FAddress->setEditable(true);
    // The service's home page and the developer pages where the application's keys are made.
    const QString web = OptionEndpoints().WebBase;
    if (!web.isEmpty()) FAddress->addItem(web + QStringLiteral("/home"));
    FAddress->addItems({QStringLiteral("https://developer.x.com/en/portal/dashboard"),
                        QStringLiteral("https://developer.x.com/en/portal/products"),
                        QStringLiteral("https://docs.x.com/x-api/introduction")});
    FAddress->setCurrentIndex(0);
    browse->addWidget(show);
    browse->addWidget(FAddress, 1);
    root->addLayout(browse);

    auto* aboutMe = new QHBoxLayout();
    FAboutMe = new QPushButton(QStringLiteral("About Me"), page);
    // About Me and the test post stay disabled until StateChanged reports authorisation.
    FAboutMe->setEnabled(false);
    FResult = new QLabel(page);
    FResult->setWordWrap(true);
    aboutMe->addWidget(FAboutMe);
    aboutMe->addWidget(FResult, 1);
    root->addLayout(aboutMe);

    auto* testPost = new QHBoxLayout();
    FTestPost = new QPushButton(QStringLiteral("テスト投稿"), page);
    FTestPost->setEnabled(false);
    FMedia = new QLineEdit(page);
    FMedia->setPlaceholderText(QStringLiteral("メディアファイル"));
    auto* clearMedia = new QPushButton(QStringLiteral("×"), page);
    auto* chooseMedia = new QPushButton(QStringLiteral("…"), page);
    testPost->addWidget(FTestPost);
    testPost->addWidget(FMedia, 1);
    testPost->addWidget(clearMedia);
    testPost->addWidget(chooseMedia);
    root->addLayout(testPost);

    FPostText = new QPlainTextEdit(QStringLiteral("Twitter API v2 test"), page);
    FPostText->setMaximumHeight(70);
    root->addWidget(FPostText);
    auto* textTools = new QHBoxLayout();
    auto* clearText = new QPushButton(QStringLiteral("Clear"), page);
    auto* bold = new QPushButton(QStringLiteral("太字"), page);
    textTools->addWidget(clearText);
    textTools->addWidget(bold);
    textTools->addStretch();
    root->addLayout(textTools);

    auto* media = new QHBoxLayout();
    FPreview = new QLabel(page);
    FPreview->setFixedSize(PreviewSize);
    FPreview->setAlignment(Qt::AlignCenter);
    FPreview->setStyleSheet(QStringLiteral("background-color: #202020;"));
    auto* labels = new QVBoxLayout();
    FMediaType = new QLabel(page);
    FSize = new QLabel(page);
    labels->addWidget(FMediaType);
    labels->addWidget(FSize);
    labels->addStretch();
    media->addWidget(FPreview);
    media->addLayout(labels, 1);
    root->addLayout(media);

    FLog = new QPlainTextEdit(page);
    FLog->setReadOnly(true);
    root->addWidget(FLog);
    // Shows only the caption until RateLimitEvent delivers a summary.
    FAllowance = new QLabel(AllowanceCaption, page);
    root->addWidget(FAllowance);

    connect(show, &QPushButton::clicked, this, &TTwitterAuthorizeForm::ShowAddress);
    connect(FAboutMe, &QPushButton::clicked, this, &TTwitterAuthorizeForm::AboutMe);
    connect(FTestPost, &QPushButton::clicked, this, &TTwitterAuthorizeForm::TestPost);
    connect(clearMedia, &QPushButton::clicked, this, &TTwitterAuthorizeForm::ClearMedia);
    connect(chooseMedia, &QPushButton::clicked, this, &TTwitterAuthorizeForm::ChooseMedia);
    connect(clearText, &QPushButton::clicked, FPostText, &QPlainTextEdit::clear);
    connect(bold, &QPushButton::clicked, this, &TTwitterAuthorizeForm::MakeBold);
    return page;
}

TTwitterAuthorizeForm::~TTwitterAuthorizeForm() {
    // Destroying the dialog ends the authorised state that the rest of the program reads from
    // TwitterAuthorized.
    TwitterAuthorized = false;
}

void TTwitterAuthorizeForm::Init() {
    if (Options && Options->FOptionsTwitter) {
        // Secrets held in the options move into FStore, and WriteAll then saves the changed
        // options.
        MigrateTwitterSecrets(*Options->FOptionsTwitter, FStore);
        Options->WriteAll();
    }
    FBot = std::make_unique<TTwitterBot2>(OptionEndpoints());
    FBot->AuthStateChanged = [this](TAuthState State, TAPIVersion Version) { StateChanged(State, Version); };
    // The client shows the authorisation page in the in-app browser and closes it with an empty address.
    FBot->BrowserFormShow = [this](const QString& Url, const QString& Hint) {
        if (InAppBrowser)
            InAppBrowser(Url, Hint);
        else if (!Url.isEmpty() && !OpenUrl(Url))
            AddLog(TLogType::ltTwitter, QStringLiteral("TTwitterAuthorizeForm.BrowserFormShow"),
                   QStringLiteral("no browser could be opened; copy the address instead"));
    };
    // v2 tokens go through StoreTokens, which reports a failed write; the v1 write ignores its
    // result.
    FBot->SetJsonEvent_v2 = [this](const QString& Json) { StoreTokens(Json); };
    FBot->SetJsonEvent_v1 = [this](const QString& Json) { FStore.Write(V1TokensKey, Json); };
    // An empty summary keeps the previous text.
    FBot->RateLimitEvent = [this](const QString& Summary) {
        if (!Summary.isEmpty()) FAllowance->setText(AllowanceCaption + Summary);
    };
    const QString v1 = FStore.Read(V1TokensKey);
    // v1 tokens are handed to the client only when some were stored.
    if (!v1.isEmpty()) FBot->Setv1_Tokens(v1);
    // A missing or unparsable entry yields an empty object, so the ID and secret fields come out
    // empty.
    const QJsonObject v2 = QJsonDocument::fromJson(FStore.Read(V2TokensKey).toUtf8()).object();
    FClientID->setText(v2.value(QStringLiteral("client_id")).toString());
    FClientSecret->setText(v2.value(QStringLiteral("client_id_secret")).toString());
    // Empty stored scopes or redirect address leave the defaults in place.
    if (!v2.value(QStringLiteral("scopes")).toString().isEmpty())
        FScopes->setText(v2.value(QStringLiteral("scopes")).toString());
    if (!v2.value(QStringLiteral("redirect_url")).toString().isEmpty())
        FRedirectURL->setText(v2.value(QStringLiteral("redirect_url")).toString());
    // Only the exact text "plain" selects plain; any other value, or none, selects S256.
    FPlain->setChecked(v2.value(QStringLiteral("challenge_method")).toString() == QLatin1String("plain"));
    FS256->setChecked(!FPlain->isChecked());
    // With nothing stored, the controls' defaults go to the client; otherwise the stored object
    // goes in whole, tokens included, as compact JSON.
    FBot->Setv2_Tokens(v2.isEmpty() ? CtrlToJson()
                                    : QString::fromUtf8(QJsonDocument(v2).toJson(QJsonDocument::Compact)));
}

QString TTwitterAuthorizeForm::CtrlToJson() const {
    // Five keys from the trimmed controls; the secret is stored under "client_id_secret", the same
    // key Init reads back.
    QJsonObject o{{QStringLiteral("client_id"), FClientID->text().trimmed()},
                  {QStringLiteral("client_id_secret"), FClientSecret->text().trimmed()},
                  {QStringLiteral("scopes"), FScopes->text().trimmed()},
                  {QStringLiteral("redirect_url"), FRedirectURL->text().trimmed()},
                  {QStringLiteral("challenge_method"),
                   FPlain->isChecked() ? QStringLiteral("plain") : QStringLiteral("S256")}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void TTwitterAuthorizeForm::StateChanged(TAuthState State, TAPIVersion Version) {
    // v1 state changes do not touch this dialog.
    if (Version != TAPIVersion::av20) return;
    // The global flag is true only in osAuthorized; osInProcess counts as not authorised.
    TwitterAuthorized = State == TAuthState::osAuthorized;
    FState->setText(StateText(State));
    FAboutMe->setEnabled(TwitterAuthorized);
    FTestPost->setEnabled(TwitterAuthorized);
    FGetToken->setEnabled(State == TAuthState::osInProcess &&
                          FRedirect->text().contains(QLatin1String("code=")));
}

void TTwitterAuthorizeForm::StoreTokens(const QString& Json) {
    // When the write fails, the tokens live only in the client until the program ends, and the
    // user is told so.
    if (!FStore.Write(V2TokensKey, Json))
        FResult->setText(QStringLiteral("キーリングが使えないため、トークンは終了まで記憶されるだけです。"));
}

void TTwitterAuthorizeForm::StartAuthorization() {
    if (!FBot) return;
    // Clearing the old redirect fires textChanged, which turns the token button off until a new
    // address arrives.
    FRedirect->clear();
    // Only the configuration goes in: keys absent from the text keep the client's tokens.
    FBot->Setv2_Tokens(CtrlToJson());
    // In-app: the client itself shows the page; default browser: opened here; any browser: the
    // address is only shown for the user to copy.
    const int choice = FBrowser->currentIndex();
    // The argument is false only for the in-app browser, which makes the client show the page
    // itself.
    const QString url = FBot->Authorize_v2(choice > 0);
    FAuthUrl->setText(url);
    // Only the default-browser choice opens the address here; for any browser it is just placed in
    // the address box.
    if (choice == 1 && !url.isEmpty() && !OpenUrl(url))
        AddLog(TLogType::ltTwitter, QStringLiteral("TTwitterAuthorizeForm.Button3Click"),
               QStringLiteral("the system browser could not be opened; copy the address instead"));
}

void TTwitterAuthorizeForm::GetToken() {
    // Without "code=" in the pasted text nothing is sent; the trimmed address goes to the client.
    if (!FBot || !FRedirect->text().contains(QLatin1String("code="))) return;
    FBot->GetAccessToken_v2(FRedirect->text().trimmed());
}

void TTwitterAuthorizeForm::AboutMe() {
    if (!FBot) return;
    FBot->GetAboutMe([this](const QString& Result) { FResult->setText(Result); });
}

void TTwitterAuthorizeForm::TestPost() {
    if (!FBot) return;
    // An empty media field posts the text alone as far as this call goes; each response is
    // appended to the log box.
    FBot->PostTweet(FPostText->toPlainText(), FMedia->text().trimmed(),
                    [this](const QString& Response) { FLog->appendPlainText(Response); });
}

void TTwitterAuthorizeForm::ChooseMedia() {
    // The old preview is cleared first, so a cancelled dialog leaves an empty preview while the
    // media field keeps its text.
    SetPreview(QImage());
    const QString file = ChooseFile();
    if (!file.isEmpty()) SetMediaFile(file);
}

void TTwitterAuthorizeForm::SetMediaFile(const QString& FileName) {
    FMedia->setText(FileName);
    const QString extension = QFileInfo(FileName).suffix().toLower();
    bool animated = false;
    // Video gets no preview; it is played through the PlayVideo hook or, without one, handed to
    // the system as a file address.
    if (extension == QLatin1String("mp4")) {
        SetPreview(QImage());
        if (PlayVideo)
            PlayVideo(FileName);
        else
            OpenUrl(QUrl::fromLocalFile(FileName).toString());
    } else {
        if (extension == QLatin1String("gif")) {
            TAnimatedGifClass gif;
            gif.LoadData(FileName);
            // More than one image block counts as animated; a file with 12 blocks logs "Gif frame
            // count: 12".
            animated = gif.ImageBlockCount() > 1;
            if (animated)
                FLog->appendPlainText(QStringLiteral("Gif frame count: ") +
                                      QString::number(gif.ImageBlockCount()));
        }
        // The first frame of an animation.
        SetPreview(QImageReader(FileName).read());
    }
    // The MIME type comes from the client's mapping of the file name.
    FMediaType->setText(TTwitterBot2::GetMimeType(FileName));
    FSize->setText(QStringLiteral("Size=") + FileSizeText(FileSizeOf(FileName)) +
                   (animated ? QStringLiteral(" (Animated Gif)") : QString()));
}

void TTwitterAuthorizeForm::AddVideoMetaData(const QString& Text) {
    // Adds the given text after the size of the file named in the media field.
    FSize->setText(QStringLiteral("Size=") + FileSizeText(FileSizeOf(FMedia->text())) + QStringLiteral(", ") +
                   Text);
}

void TTwitterAuthorizeForm::SetBitmapToImage(const QImage& Picture) {
    // A null picture keeps the current preview, unlike SetPreview, which clears it.
    if (!Picture.isNull()) SetPreview(Picture);
}

void TTwitterAuthorizeForm::ClearMedia() {
    FMedia->clear();
    SetPreview(QImage());
}

void TTwitterAuthorizeForm::SetPreview(const QImage& Picture) {
    if (Picture.isNull()) {
        FPreview->clear();
        return;
    }
    // Shrunk to fit, never enlarged.
    const QImage shown = Picture.width() > PreviewSize.width() || Picture.height() > PreviewSize.height()
                             ? Picture.scaled(PreviewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : Picture;
    FPreview->setPixmap(QPixmap::fromImage(shown));
}

void TTwitterAuthorizeForm::ShowAddress() {
    const QString address = FAddress->currentText().trimmed();
    // The combo is editable, so a typed address opens too; blank text does nothing.
    if (!address.isEmpty()) OpenUrl(address);
}

void TTwitterAuthorizeForm::OpenScopeEditor() {
    // The current scope text decides which rows start checked, so unsaved ticks from an earlier
    // Cancel are dropped.
    const std::vector<bool> checked = ScopesChecked(FScopes->text());
    for (int row = 0; row < FScopeGrid->rowCount(); ++row)
        FScopeGrid->item(row, 0)->setCheckState(checked[static_cast<std::size_t>(row)] ? Qt::Checked
                                                                                       : Qt::Unchecked);
    // The overlay covers the dialog at its current size.
    FScopeEditor->setGeometry(rect());
    FScopeEditor->show();
    FScopeEditor->raise();
}

void TTwitterAuthorizeForm::ApplyScopes() {
    std::vector<bool> checked;
    for (int row = 0; row < FScopeGrid->rowCount(); ++row)
        checked.push_back(FScopeGrid->item(row, 0)->checkState() == Qt::Checked);
    // The scope text is rebuilt from the ticks in row order; hand edits to FScopes are replaced.
    FScopes->setText(ScopesText(checked));
    FScopeEditor->hide();
}

void TTwitterAuthorizeForm::CancelScopes() {
    // Cancel leaves the scope text unchanged.
    FScopeEditor->hide();
}

void TTwitterAuthorizeForm::MakeBold() {
    QTextCursor cursor = FPostText->textCursor();
    // Without a selection nothing changes; otherwise the selection is replaced by BoldText's
    // version of it.
    if (!cursor.hasSelection()) return;
    cursor.insertText(BoldText(cursor.selectedText()));
}

void TTwitterAuthorizeForm::UrlChanged(const QString& NewUrl) {
    // The new address of the in-app browser goes into the redirect box, whose textChanged turns
    // the token button on once it carries "code=".
    FRedirect->setText(NewUrl);
}

void TTwitterAuthorizeForm::BrowserChosen(int Index) {
    // The steps are separated by CRLF line breaks inside one word-wrapped label.
    const QString crlf = QStringLiteral("\r\n");
    switch (Index) {
    case 0:
        FInstructionTitle->setText(QStringLiteral("内部ブラウザを使用する場合"));
        FInstruction->setText(
            QStringLiteral("①表示された内部ブラウザでx APIアプリの連携に許可を与える（認証）") + crlf +
            QStringLiteral("②［トークンを取得］ボタンをクリックする"));
        break;
    case 1:
        FInstructionTitle->setText(QStringLiteral("既定のブラウザを使用する場合"));
        FInstruction->setText(
            QStringLiteral("①既定のブラウザでx APIアプリの連携に許可を与える（認証）") + crlf +
            QStringLiteral("②ブラウザのリダイレクトされたURLを上の［リダイレクトURL］ボックスに貼り付ける") +
            crlf + QStringLiteral("③［トークンを取得］ボタンをクリックする"));
        break;
    case 2:
        FInstructionTitle->setText(QStringLiteral("任意のブラウザを使用する場合"));
        FInstruction->setText(
            QStringLiteral("①外部ブラウザのURLボックスに上の［認証URL］の内容を貼り付け") + crlf +
            QStringLiteral("②ブラウザでx APIアプリの連携に許可を与える（認証）") + crlf +
            QStringLiteral("③ブラウザのリダイレクトされたURLを上の［リダイレクトURL］ボックスに貼り付ける") +
            crlf + QStringLiteral("④［トークンを取得］ボタンをクリックする"));
        break;
    default:
        // The blank fourth browser item shows no instructions.
        FInstructionTitle->clear();
        FInstruction->clear();
    }
}
