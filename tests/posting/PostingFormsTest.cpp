#include "PostingTestSupport.h"

#include "posting/forms/TwitterAuthorizeForm.h"
#include "posting/forms/TwitterForm.h"

#include "config/Options.h"
#include "core/AppState.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

void Keep(QWidget& Window, const QString& Name) {
    QDir().mkpath(QStringLiteral("screenshots"));
    Window.grab().save(QStringLiteral("screenshots/") + Name);
}

} // namespace

class TPostingFormsTest : public TPostingTest {
protected:
    void SetUp() override {
        TPostingTest::SetUp();
        FOptions = std::make_unique<TOptions>();
        Options = FOptions.get();
    }
    void TearDown() override {
        Options = nullptr;
        FOptions.reset();
        TwitterRecList.reset();
        TwitterBotQueue.reset();
        TwitterAuthorized = false;
        TPostingTest::TearDown();
    }
    std::unique_ptr<TOptions> FOptions;
};

TEST_F(TPostingFormsTest, SettingsWindowIsOffAndEditsTheTemplate) {
    TTwitterForm form;
    int notices = 0;
    form.ShowNotice = [&notices](const QString&, const QString&) { ++notices; };
    form.AskText = [] { return QStringLiteral("#地震"); };
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Twitter Bot 設定 (EEW)"));
    // Posting is off until the user turns it on.
    EXPECT_FALSE(form.BotEnabledBox()->isChecked());
    EXPECT_FALSE(form.EEWEnabledBox()->isChecked());
    EXPECT_EQ(form.MainBox()->count(), TTwitterRules::DefaultTemplate().size());
    const QString before = form.CharCountText();
    form.OtherBox()->setCurrentRow(0); // 文字列
    form.AddOtherItem();
    EXPECT_EQ(form.MainBox()->item(form.MainBox()->count() - 1)->text(), QStringLiteral("[#地震]"));
    EXPECT_NE(form.CharCountText(), before);
    EXPECT_TRUE(form.Dirty());
    form.MainBox()->setCurrentRow(form.MainBox()->count() - 1);
    form.MoveItem(-1);
    EXPECT_EQ(form.MainBox()->item(form.MainBox()->count() - 2)->text(), QStringLiteral("[#地震]"));
    // Turning posting on shows the note once, ever.
    form.BotEnabledBox()->setChecked(true);
    form.BotEnabledBox()->setChecked(false);
    form.BotEnabledBox()->setChecked(true);
    EXPECT_EQ(notices, 1);
    form.EEWEnabledBox()->setChecked(true);
    form.Apply();
    EXPECT_FALSE(form.Dirty());
    EXPECT_TRUE(Options->FOptionsTwitter->TwitterBotEnabled());
    EXPECT_TRUE(TTwitterRules::ReadTemplate(Options->FOptionsTwitter->EEWItems())
                    .contains(QStringLiteral("[#地震]")));
    form.ShowPreview();
    EXPECT_TRUE(form.PreviewText().contains(QStringLiteral("第3報")));
    form.resize(720, 520);
    Keep(form, QStringLiteral("twitter-settings.png"));
}

TEST_F(TPostingFormsTest, AuthorisationWindowKeepsTokensOutOfTheSettingsFile) {
    TTwitterAuthorizeForm form(Endpoints());
    QString opened;
    form.OpenUrl = [&opened](const QString& Url) {
        opened = Url;
        return true;
    };
    form.Init();
    const TSimTwitterConfig& c = FSim->Config().Twitter;
    form.ClientIDBox()->setText(c.ClientID);
    form.ClientSecretBox()->setText(c.ClientSecret);
    form.StartAuthorization();
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_EQ(form.AuthUrlBox()->text(), opened);
    // Without a code the button stays off; with the redirect that carries it, it turns on.
    form.RedirectBox()->setText(QStringLiteral("http://127.0.0.1/cb?state=x"));
    EXPECT_FALSE(form.GetTokenButton()->isEnabled());
    form.RedirectBox()->setText(ApproveInBrowser(opened));
    EXPECT_TRUE(form.GetTokenButton()->isEnabled());
    form.GetToken();
    EXPECT_TRUE(TwitterAuthorized);
    EXPECT_EQ(form.StateLabel()->text(), QStringLiteral("認証完了"));
    form.AboutMe();
    form.TwitterBot()->WaitForThreads();
    EXPECT_EQ(form.ResultLabel()->text(), QStringLiteral("id=1867, name=Tolvo Sim, username=tolvo_sim"));
    const QString bearer = QJsonDocument::fromJson(form.TwitterBot()->v2_Tokens().toUtf8())
                               .object()
                               .value(QStringLiteral("bearer_token"))
                               .toString();
    ASSERT_FALSE(bearer.isEmpty());
    EXPECT_TRUE(form.Store().Read(V2TokensKey).contains(bearer));
    Options->WriteAll();
    EXPECT_FALSE(EverythingWritten().contains(bearer));
    form.resize(640, 420);
    Keep(form, QStringLiteral("twitter-authorize.png"));
}
