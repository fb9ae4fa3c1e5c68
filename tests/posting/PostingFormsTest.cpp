#include "PostingTestSupport.h"

#include "posting/forms/PostingLink.h"
#include "posting/forms/TwitterAuthorizeForm.h"
#include "posting/forms/TwitterForm.h"
#include "posting/forms/TwitterLeftPanelForm.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/DateTimeUtils.h"
#include "eew/Sojihyo.h"
#include "map/LayerCtrl.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>

namespace {

void Keep(QWidget& Window, const QString& Name) {
    QDir().mkpath(QStringLiteral("screenshots"));
    Window.grab().save(QStringLiteral("screenshots/") + Name);
}

// Pixels of Color in column X.
int ColumnCount(const QImage& Image, int X, QRgb Color) {
    int n = 0;
    for (int y = 0; y < Image.height(); ++y)
        n += Image.pixel(X, y) == Color;
    return n;
}

QByteArray Le16(int V) {
    return QByteArray(1, char(V & 255)) + QByteArray(1, char(V >> 8));
}

// A GIF of Frames frames of Width x Height pixels, all of colour Rgb. Each pixel's code follows a clear
// code, so the codes keep their first width of three bits.
QByteArray FlatGif(int Frames, int Width, int Height, QRgb Rgb) {
    QByteArray codes;
    quint32 acc = 0;
    int bits = 0;
    const auto put = [&](quint32 Code) {
        acc |= Code << bits;
        for (bits += 3; bits >= 8; bits -= 8) {
            codes += char(acc & 0xFF);
            acc >>= 8;
        }
    };
    for (int i = 0; i < Width * Height; ++i) {
        put(4);
        put(0);
    }
    put(5);
    if (bits > 0) codes += char(acc & 0xFF);
    QByteArray data(1, 2); // LZW minimum code size
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        data += char(block.size()) + block;
    }
    data += '\0';
    QByteArray gif = "GIF89a" + Le16(Width) + Le16(Height) + QByteArray("\x80\x00\x00", 3);
    gif += char(qRed(Rgb));
    gif += char(qGreen(Rgb));
    gif += char(qBlue(Rgb));
    gif += QByteArray(3, '\0');
    for (int f = 0; f < Frames; ++f)
        gif += QByteArray("\x21\xf9\x04\x04\x0a\x00\x00\x00", 8) + QByteArray("\x2c", 1) + Le16(0) + Le16(0) +
               Le16(Width) + Le16(Height) + QByteArray(1, '\0') + data;
    return gif + ';';
}

QByteArray Png(int Width, int Height, QRgb Rgb) {
    QImage image(Width, Height, QImage::Format_ARGB32);
    image.fill(Rgb);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

} // namespace

class TPostingFormsTest : public TPostingTest {
protected:
    void SetUp() override {
        TPostingTest::SetUp();
        FOptions = std::make_unique<TOptions>();
        Options = FOptions.get();
        UseSimAddresses(*Options->FOptionsTwitter);
    }
    void TearDown() override {
        Options = nullptr;
        FOptions.reset();
        TwitterRecList.reset();
        TwitterBotQueue.reset();
        TwitterAuthorized = false;
        TPostingTest::TearDown();
    }
    // Starts the authorisation with the simulator's client; the address the browser was sent to.
    QString StartAuthorizing(TTwitterAuthorizeForm& Form) {
        Form.OpenUrl = [this](const QString& Url) {
            FOpened = Url;
            return true;
        };
        Form.Init();
        const TSimTwitterConfig& c = FSim->Config().Twitter;
        Form.ClientIDBox()->setText(c.ClientID);
        Form.ClientSecretBox()->setText(c.ClientSecret);
        Form.StartAuthorization();
        return FOpened;
    }
    std::unique_ptr<TOptions> FOptions;
    QString FOpened;
};

TEST_F(TPostingFormsTest, SettingsWindowIsOffAndEditsTheTemplate) {
    TTwitterRules rules;
    TTwitterForm form(rules);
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
    // The applied settings reach the one set of rules the capture and the layer controller share.
    EXPECT_TRUE(rules.Settings().EEWEnabled);
    EXPECT_TRUE(rules.Settings().Template.contains(QStringLiteral("[#地震]")));
    EXPECT_TRUE(TTwitterRules::ReadTemplate(Options->FOptionsTwitter->EEWItems())
                    .contains(QStringLiteral("[#地震]")));
    form.ShowPreview();
    EXPECT_TRUE(form.PreviewText().contains(QStringLiteral("第3報")));
    form.resize(720, 520);
    Keep(form, QStringLiteral("twitter-settings.png"));
}

TEST_F(TPostingFormsTest, AuthorisationWindowKeepsTokensOutOfTheSettingsFile) {
    TTwitterAuthorizeForm form;
    const QString opened = StartAuthorizing(form);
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

// The post image panel's window shows what the capture photographs: a report 10 s after the origin
// off Miyagi, seen from Sendai, with the P and S fronts and the user's place on the distance chart.
TEST_F(TPostingFormsTest, PostImagePanelWindowShowsTheMarkers) {
    const std::unique_ptr<TSojihyoList> table = LoadSojihyo();
    TPostingLink link;
    link.LeftPanel().SetTravelTimeTable(table.get());
    CurrentLocation = TPointF{140.87f, 38.27f}; // the user's place, as the layer controller keeps it
    TEEWRec r;
    r.Init(TAppType::apKyoshin);
    r.ReportID = QStringLiteral("20261213115950");
    r.ReportNo = 4;
    r.ReportTime = FClock->Now();
    r.OccurTime = IncSecond(FClock->Now(), -10);
    r.Magnitude = 6.4f;
    r.MaxShindo = QStringLiteral("5強");
    r.EstShindo = 4.6f;
    r.EpicenterName = QStringLiteral("宮城県沖");
    r.Epicenter = {142.9f, 38.1f};
    r.Depth = QStringLiteral("20km");
    r.DepthInt = 20;
    r.IsAlert = true;
    r.SWaveReached = IncSecond(FClock->Now(), 8.5);
    TCaptureParts parts = link.TakeParts(nullptr, r);
    EXPECT_TRUE(parts.Map.isNull()); // no map hook: this capture would be dropped
    const TLeftPanelState& state = link.LeftPanel().State();
    ASSERT_TRUE(state.PMarker);
    ASSERT_TRUE(state.SMarker);
    ASSERT_TRUE(state.UserMarker);
    // After 10 s the P front leads the S front; Sendai lies about 180 km away, beyond both.
    EXPECT_GT(state.PMarkerX, state.SMarkerX);
    EXPECT_GT(state.UserMarkerX, state.PMarkerX);
    EXPECT_NEAR(state.UserMarkerX, 0.6 * 180, 15);

    TTwitterLeftPanelForm& form = link.ShowLeftPanelForm();
    EXPECT_EQ(&link.ShowLeftPanelForm(), &form); // one window, shown again
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Form1"));
    const QImage shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(238, 662));
    Keep(form, QStringLiteral("post-image-panel-window.png"));
    const int chartLeft = TTwitterLeftPanel::ChartLeft;
    EXPECT_GT(ColumnCount(shot, chartLeft + state.SMarkerX, qRgb(0xFF, 0x20, 0x20)), 80);
    EXPECT_GT(ColumnCount(shot, chartLeft + state.PMarkerX, qRgb(0x30, 0x80, 0xFF)), 80);
    EXPECT_GT(ColumnCount(shot, chartLeft + state.UserMarkerX, qRgb(0x00, 0xC0, 0x00)), 80);
    // The countdown: 8 s to go, in red, right of the intensity icons.
    EXPECT_EQ(state.Countdown, QStringLiteral("8"));
    int red = 0;
    for (int x = 124; x < 238; ++x)
        red += ColumnCount(shot, x, qRgb(0xFF, 0x00, 0x00));
    EXPECT_GT(red, 100);
    ResetLayerState();
}

// The scope editor of the authorisation window: opened and applied unchanged it puts the scopes in
// table order and drops unknown words; Cancel leaves the box alone. "太字" turns the selection bold.
TEST_F(TPostingFormsTest, ScopeEditorAndBoldText) {
    TTwitterAuthorizeForm form;
    form.resize(640, 480);
    form.ScopesBox()->setText(QStringLiteral("media.write tweet.read made.up"));
    form.OpenScopeEditor();
    EXPECT_FALSE(form.ScopeEditor()->isHidden());
    EXPECT_EQ(form.ScopeGrid()->item(0, 0)->checkState(), Qt::Checked);   // tweet.read
    EXPECT_EQ(form.ScopeGrid()->item(1, 0)->checkState(), Qt::Unchecked); // tweet.write
    form.ApplyScopes();
    EXPECT_TRUE(form.ScopeEditor()->isHidden());
    EXPECT_EQ(form.ScopesBox()->text(), QStringLiteral("tweet.read media.write"));
    form.OpenScopeEditor();
    form.ScopeGrid()->item(7, 0)->setCheckState(Qt::Checked); // offline.access
    form.CancelScopes();
    EXPECT_EQ(form.ScopesBox()->text(), QStringLiteral("tweet.read media.write"));

    form.PostTextBox()->setPlainText(QStringLiteral("M6 地震"));
    QTextCursor cursor = form.PostTextBox()->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    form.PostTextBox()->setTextCursor(cursor);
    form.MakeBold();
    EXPECT_EQ(form.PostTextBox()->toPlainText().toUcs4().mid(0, 2), QList<uint>({0x1D5E0, 0x1D7F2}));
    EXPECT_TRUE(form.PostTextBox()->toPlainText().endsWith(QStringLiteral(" 地震")));
}

// "内部ブラウザ": the client shows the authorisation page in the in-app browser, whose new address
// becomes the redirect address, and closes it once the token is there.
TEST_F(TPostingFormsTest, InAppBrowserCarriesTheAuthorisation) {
    TTwitterAuthorizeForm form;
    QStringList shown;
    form.InAppBrowser = [&shown](const QString& Url, const QString& Hint) {
        shown.append(Url.isEmpty() ? QStringLiteral("<closed>") : Hint);
        if (!Url.isEmpty()) shown.append(Url);
    };
    int systemBrowser = 0;
    form.OpenUrl = [&systemBrowser](const QString&) {
        ++systemBrowser;
        return true;
    };
    form.Init();
    form.BrowserChoice()->setCurrentIndex(0);
    EXPECT_EQ(form.InstructionLabel()->text().count(QStringLiteral("\r\n")), 1);
    const TSimTwitterConfig& c = FSim->Config().Twitter;
    form.ClientIDBox()->setText(c.ClientID);
    form.ClientSecretBox()->setText(c.ClientSecret);
    form.StartAuthorization();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], QStringLiteral("Login and authorize a app"));
    EXPECT_EQ(shown[1], form.AuthUrlBox()->text());
    EXPECT_EQ(systemBrowser, 0);
    form.UrlChanged(ApproveInBrowser(shown[1]));
    EXPECT_TRUE(form.GetTokenButton()->isEnabled());
    form.GetToken();
    EXPECT_TRUE(TwitterAuthorized);
    EXPECT_EQ(shown.last(), QStringLiteral("<closed>"));
    // "任意のブラウザ": the address is only shown, no browser opens.
    form.BrowserChoice()->setCurrentIndex(2);
    EXPECT_EQ(form.InstructionLabel()->text().count(QStringLiteral("\r\n")), 3);
    shown.clear();
    form.StartAuthorization();
    EXPECT_FALSE(form.AuthUrlBox()->text().isEmpty());
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(systemBrowser, 0);
}

// The tools tab's test media: the preview shows the chosen picture (the first frame of an animation),
// the labels its type and size; an animated GIF is marked and its frame count logged; a video goes to
// the system's player; the clear button empties box and preview.
TEST_F(TPostingFormsTest, ToolsTabPreviewsTheTestMedia) {
    TTwitterAuthorizeForm form;
    QStringList opened;
    form.OpenUrl = [&opened](const QString& Url) {
        opened.append(Url);
        return true;
    };
    form.resize(640, 720);
    form.Tabs()->setCurrentWidget(form.ToolsPage());
    form.show();
    EXPECT_EQ(form.AllowanceLabel()->text(), QStringLiteral("X24h制限残数: "));
    EXPECT_EQ(form.AddressBox()->currentText(), QStringLiteral("http://127.0.0.1:%1/home").arg(FSim->Port()));
    form.ShowAddress();
    EXPECT_EQ(opened, QStringList({form.AddressBox()->currentText()}));

    const QByteArray png = Png(40, 30, qRgb(0x20, 0x40, 0x80));
    const QByteArray moving = FlatGif(2, 30, 20, qRgb(0xC0, 0x30, 0x10));
    const QByteArray still = FlatGif(1, 30, 20, qRgb(0x10, 0xA0, 0x30));
    const struct {
        const char* Name;
        QByteArray Data;
        const char* Type;
        QString Size;
        QRgb Centre; // 0: no picture
        bool FrameCountLogged;
    } cases[] = {
        {"small.png", png, "image/png",
         QStringLiteral("Size=%1KB").arg(QString::number(png.size() / 1024.0, 'f', 1)),
         qRgb(0x20, 0x40, 0x80), false},
        {"moving.gif", moving, "image/gif",
         QStringLiteral("Size=%1KB (Animated Gif)").arg(QString::number(moving.size() / 1024.0, 'f', 1)),
         qRgb(0xC0, 0x30, 0x10), true},
        {"still.gif", still, "image/gif",
         QStringLiteral("Size=%1KB").arg(QString::number(still.size() / 1024.0, 'f', 1)),
         qRgb(0x10, 0xA0, 0x30), false},
        {"exact.png", QByteArray(1048576, 'x'), "image/png", QStringLiteral("Size=1.0MB"), 0, false},
        {"below.png", QByteArray(1048575, 'x'), "image/png", QStringLiteral("Size=1024.0KB"), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        form.LogBox()->clear();
        const QString file = WriteFile(QLatin1String(c.Name), c.Data);
        form.ChooseFile = [&file] { return file; };
        form.ChooseMedia();
        EXPECT_EQ(form.MediaBox()->text(), file);
        EXPECT_EQ(form.MediaTypeLabel()->text(), QLatin1String(c.Type));
        EXPECT_EQ(form.SizeLabel()->text(), c.Size);
        EXPECT_EQ(form.LogBox()->toPlainText(),
                  c.FrameCountLogged ? QStringLiteral("Gif frame count: 2") : QString());
        const QImage preview = form.PreviewLabel()->grab().toImage();
        const QPoint centre(preview.width() / 2, preview.height() / 2);
        if (c.Centre != 0)
            EXPECT_EQ(preview.pixel(centre), c.Centre);
        else
            EXPECT_TRUE(form.PreviewLabel()->pixmap().isNull());
    }
    // For a person to look at: the tools tab with the animated GIF chosen.
    form.ChooseFile = [this] { return FHome.path() + QStringLiteral("/moving.gif"); };
    form.ChooseMedia();
    Keep(form, QStringLiteral("twitter-authorize-tools.png"));

    const QString clip = WriteFile(QStringLiteral("clip.mp4"), QByteArray(2048, 'v'));
    form.ChooseFile = [&clip] { return clip; };
    form.ChooseMedia();
    EXPECT_TRUE(form.PreviewLabel()->pixmap().isNull());
    EXPECT_EQ(form.MediaTypeLabel()->text(), QStringLiteral("video/mp4"));
    EXPECT_EQ(form.SizeLabel()->text(), QStringLiteral("Size=2.0KB"));
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_EQ(opened.last(), QUrl::fromLocalFile(clip).toString());

    // Nothing chosen: the preview is cleared, the rest stays.
    form.ChooseFile = [] { return QString(); };
    form.ChooseMedia();
    EXPECT_EQ(form.MediaBox()->text(), clip);
    form.ClearMedia();
    EXPECT_TRUE(form.MediaBox()->text().isEmpty());
    EXPECT_TRUE(form.PreviewLabel()->pixmap().isNull());
}

// "テスト投稿" sends the memo's text with the media box's file; the service's answer goes into the log
// memo.
TEST_F(TPostingFormsTest, TestPostSendsTheMemoWithTheChosenMedia) {
    TTwitterAuthorizeForm form;
    const QString opened = StartAuthorizing(form);
    form.RedirectBox()->setText(ApproveInBrowser(opened));
    form.GetToken();
    ASSERT_TRUE(TwitterAuthorized);
    const QByteArray png = Png(40, 30, qRgb(0x20, 0x40, 0x80));
    const QString file = WriteFile(QStringLiteral("small.png"), png);
    form.ChooseFile = [&file] { return file; };
    form.ChooseMedia();
    form.PostTextBox()->setPlainText(QStringLiteral("テスト投稿です"));
    form.TestPost();
    form.TwitterBot()->WaitForThreads();
    const auto posts = FSim->Twitter().Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Text, QStringLiteral("テスト投稿です"));
    EXPECT_EQ(posts[0].MediaCategory, QStringLiteral("tweet_image"));
    EXPECT_EQ(posts[0].MediaBytes, png.size());
    EXPECT_TRUE(form.LogBox()->toPlainText().contains(QLatin1String("\"id\"")))
        << form.LogBox()->toPlainText().toStdString();
}
