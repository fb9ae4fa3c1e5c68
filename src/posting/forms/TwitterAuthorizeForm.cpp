#include "TwitterAuthorizeForm.h"

#include "posting/TwitterRules.h"

#include "config/Options.h"
#include "core/Log.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString DefaultScopes = QStringLiteral("tweet.read tweet.write users.read offline.access media.write");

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

} // namespace

TTwitterAuthorizeForm::TTwitterAuthorizeForm(TTwitterEndpoints Endpoints, QWidget* Parent)
    : QDialog(Parent)
    , FEndpoints(std::move(Endpoints)) {
    setWindowTitle(QStringLiteral("Twitter Authorize"));
    OpenUrl = [](const QString& Url) { return QDesktopServices::openUrl(QUrl(Url)); };
    ChooseFile = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("テスト投稿の画像"), QString(),
                                            QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.mp4 *.webp)"));
    };

    auto* root = new QVBoxLayout(this);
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
    form->addRow(QStringLiteral("Scopes"), FScopes);
    form->addRow(QStringLiteral("ChallengeMethod"), methods);
    form->addRow(QStringLiteral("Redirect URL"), FRedirectURL);
    root->addLayout(form);

    FStart = new QPushButton(QStringLiteral("v2 認証を開始"), this);
    FAuthUrl = new QLineEdit(this);
    FAuthUrl->setReadOnly(true);
    FAuthUrl->setPlaceholderText(QStringLiteral("認証URL"));
    auto* step1 = new QHBoxLayout();
    step1->addWidget(FStart);
    step1->addWidget(FAuthUrl);
    root->addLayout(step1);
    FGetToken = new QPushButton(QStringLiteral("トークンを取得"), this);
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

    auto* tools = new QHBoxLayout();
    FAboutMe = new QPushButton(QStringLiteral("About Me"), this);
    FTestPost = new QPushButton(QStringLiteral("テスト投稿"), this);
    FAboutMe->setEnabled(false);
    FTestPost->setEnabled(false);
    tools->addWidget(FAboutMe);
    tools->addWidget(FTestPost);
    root->addLayout(tools);
    FResult = new QLabel(this);
    FResult->setWordWrap(true);
    root->addWidget(FResult);
    FAllowance = new QLabel(QStringLiteral("残り投稿数: -"), this);
    root->addWidget(FAllowance);

    connect(FStart, &QPushButton::clicked, this, &TTwitterAuthorizeForm::StartAuthorization);
    connect(FGetToken, &QPushButton::clicked, this, &TTwitterAuthorizeForm::GetToken);
    connect(FAboutMe, &QPushButton::clicked, this, &TTwitterAuthorizeForm::AboutMe);
    connect(FTestPost, &QPushButton::clicked, this, &TTwitterAuthorizeForm::TestPost);
    connect(FRedirect, &QLineEdit::textChanged, this, [this](const QString& Text) {
        FGetToken->setEnabled(FBot && FBot->AuthState_v2() == TAuthState::osInProcess &&
                              Text.contains(QLatin1String("code=")));
    });
}

TTwitterAuthorizeForm::~TTwitterAuthorizeForm() {
    TwitterAuthorized = false;
}

void TTwitterAuthorizeForm::Init() {
    if (Options && Options->FOptionsTwitter) {
        MigrateTwitterSecrets(*Options->FOptionsTwitter, FStore);
        Options->WriteAll();
    }
    FBot = std::make_unique<TTwitterBot2>(FEndpoints);
    FBot->AuthStateChanged = [this](TAuthState State, TAPIVersion Version) { StateChanged(State, Version); };
    FBot->SetJsonEvent_v2 = [this](const QString& Json) { StoreTokens(Json); };
    FBot->SetJsonEvent_v1 = [this](const QString& Json) { FStore.Write(V1TokensKey, Json); };
    FBot->RateLimitEvent = [this](const QString& Summary) {
        FAllowance->setText(QStringLiteral("残り投稿数: ") + Summary);
    };
    const QString v1 = FStore.Read(V1TokensKey);
    if (!v1.isEmpty()) FBot->Setv1_Tokens(v1);
    const QJsonObject v2 = QJsonDocument::fromJson(FStore.Read(V2TokensKey).toUtf8()).object();
    FClientID->setText(v2.value(QStringLiteral("client_id")).toString());
    FClientSecret->setText(v2.value(QStringLiteral("client_id_secret")).toString());
    if (!v2.value(QStringLiteral("scopes")).toString().isEmpty())
        FScopes->setText(v2.value(QStringLiteral("scopes")).toString());
    if (!v2.value(QStringLiteral("redirect_url")).toString().isEmpty())
        FRedirectURL->setText(v2.value(QStringLiteral("redirect_url")).toString());
    FPlain->setChecked(v2.value(QStringLiteral("challenge_method")).toString() == QLatin1String("plain"));
    FS256->setChecked(!FPlain->isChecked());
    FBot->Setv2_Tokens(v2.isEmpty() ? CtrlToJson()
                                    : QString::fromUtf8(QJsonDocument(v2).toJson(QJsonDocument::Compact)));
}

QString TTwitterAuthorizeForm::CtrlToJson() const {
    QJsonObject o{{QStringLiteral("client_id"), FClientID->text().trimmed()},
                  {QStringLiteral("client_id_secret"), FClientSecret->text().trimmed()},
                  {QStringLiteral("scopes"), FScopes->text().trimmed()},
                  {QStringLiteral("redirect_url"), FRedirectURL->text().trimmed()},
                  {QStringLiteral("challenge_method"),
                   FPlain->isChecked() ? QStringLiteral("plain") : QStringLiteral("S256")}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void TTwitterAuthorizeForm::StateChanged(TAuthState State, TAPIVersion Version) {
    if (Version != TAPIVersion::av20) return;
    TwitterAuthorized = State == TAuthState::osAuthorized;
    FState->setText(StateText(State));
    FAboutMe->setEnabled(TwitterAuthorized);
    FTestPost->setEnabled(TwitterAuthorized);
    FGetToken->setEnabled(State == TAuthState::osInProcess &&
                          FRedirect->text().contains(QLatin1String("code=")));
}

void TTwitterAuthorizeForm::StoreTokens(const QString& Json) {
    if (!FStore.Write(V2TokensKey, Json))
        FResult->setText(QStringLiteral("キーリングが使えないため、トークンは終了まで記憶されるだけです。"));
}

void TTwitterAuthorizeForm::StartAuthorization() {
    if (!FBot) return;
    FRedirect->clear();
    // Only the configuration goes in: keys absent from the text keep the client's tokens.
    FBot->Setv2_Tokens(CtrlToJson());
    const QString url = FBot->Authorize_v2(true);
    FAuthUrl->setText(url);
    if (!url.isEmpty() && !OpenUrl(url))
        AddLog(TLogType::ltTwitter, QStringLiteral("TTwitterAuthorizeForm.Button3Click"),
               QStringLiteral("the system browser could not be opened; copy the address instead"));
}

void TTwitterAuthorizeForm::GetToken() {
    if (!FBot || !FRedirect->text().contains(QLatin1String("code="))) return;
    FBot->GetAccessToken_v2(FRedirect->text().trimmed());
}

void TTwitterAuthorizeForm::AboutMe() {
    if (!FBot) return;
    FBot->GetAboutMe([this](const QString& Result) { FResult->setText(Result); });
}

void TTwitterAuthorizeForm::TestPost() {
    if (!FBot) return;
    const QString file = ChooseFile();
    FBot->PostTweet(QStringLiteral("Tolvo テスト投稿"), file,
                    [this](const QString& Response) { FResult->setText(Response.left(300)); });
}
