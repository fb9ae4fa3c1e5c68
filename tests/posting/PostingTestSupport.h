#pragma once

#include "support/TestEnv.h"

#include "SimServer.h"

#include "posting/TwitterBot2.h"

#include "config/Options.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <httplib.h>

#include <memory>
#include <string>

// tolvo-sim on a free loopback port as the posting service, driven by the test's fake clock, and a
// posting client pointed at it whose waits move that clock instead of sleeping.
class TPostingTest : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        TSimConfig config;
        config.Clock = FClock.get();
        config.Port = 0;
        config.Log = [](const QString&) {};
        FSim = std::make_unique<TSimServer>(std::move(config));
        ASSERT_TRUE(FSim->Start());
        FBot = std::make_unique<TTwitterBot2>(Endpoints());
        FBot->SetWaitFunction([this](int Ms) {
            FClock->AdvanceMs(Ms);
            FWaitedMs += Ms;
            return true;
        });
        FBot->SetJsonEvent_v2 = [this](const QString& Json) { FStoredV2 = Json; };
    }
    void TearDown() override {
        FBot.reset();
        FSim.reset();
        TTolvoTest::TearDown();
    }

    TTwitterEndpoints Endpoints() const {
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(FSim->Port());
        return {base, base, base};
    }

    // Points the options' service addresses at the simulator, as a user's settings file would.
    void UseSimAddresses(TOptionsTwitter& Twitter) const {
        const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(FSim->Port());
        Twitter.SetApiBaseURL(base);
        Twitter.SetWebBaseURL(base);
        Twitter.SetUploadBaseURL(base);
    }

    httplib::Client Client() const {
        httplib::Client client("127.0.0.1", FSim->Port());
        client.set_connection_timeout(5);
        client.set_read_timeout(5);
        return client;
    }

    // Drives the OAuth 2.0 authorisation as a person would: opens the address, presses the approve
    // button, and hands the redirect address back to the client.
    QString ApproveInBrowser(const QString& AuthorizeUrl) {
        const QUrl url(AuthorizeUrl);
        auto client = Client();
        const auto page =
            client.Get((url.path() + QLatin1Char('?') + url.query(QUrl::FullyEncoded)).toStdString());
        if (!page || page->status != 200) return QString();
        httplib::Params form;
        const QString html = QString::fromStdString(page->body);
        static const QRegularExpression hidden(
            QStringLiteral(R"re(<input type="hidden" name="([^"]+)" value="([^"]*)">)re"));
        auto it = hidden.globalMatch(html);
        while (it.hasNext()) {
            const auto m = it.next();
            form.emplace(m.captured(1).toStdString(), Unescape(m.captured(2)).toStdString());
        }
        if (!html.contains(QLatin1String("id=\"approve\""))) return QString();
        const auto approved = client.Post("/i/oauth2/authorize/approve", form);
        if (!approved || approved->status != 302) return QString();
        return QString::fromStdString(approved->get_header_value("Location"));
    }

    static QString Unescape(QString Text) {
        return Text.replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
    }

    // Configures the client with the simulator's credentials and runs the authorisation to its end.
    void Authorize(const QString& Method = QStringLiteral("S256")) {
        const TSimTwitterConfig& c = FSim->Config().Twitter;
        FBot->Setv2_Tokens(
            QStringLiteral(
                R"({"client_id":"%1","client_id_secret":"%2","scopes":"tweet.read tweet.write users.read offline.access media.write","redirect_url":"http://127.0.0.1/callback","challenge_method":"%3"})")
                .arg(c.ClientID, c.ClientSecret, Method));
        const QString redirect = ApproveInBrowser(FBot->Authorize_v2(true));
        ASSERT_FALSE(redirect.isEmpty());
        FBot->GetAccessToken_v2(redirect);
        ASSERT_EQ(FBot->AuthState_v2(), TAuthState::osAuthorized);
    }

    // Posts and waits for the answer (the post runs on its own thread).
    QString Post(const QString& Text, const QString& File = QString()) {
        QString answer;
        bool answered = false;
        FBot->PostTweet(Text, File, [&](const QString& Response) {
            answer = Response;
            answered = true;
        });
        FBot->WaitForThreads();
        return answered ? answer : QStringLiteral("<no answer>");
    }

    QString WriteFile(const QString& Name, const QByteArray& Data) const {
        const QString path = FHome.path() + QLatin1Char('/') + Name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(Data);
        return path;
    }

    // Every file the program wrote into its home folder, as one text.
    QString EverythingWritten() const {
        QString all;
        QDirIterator it(FHome.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly)) all += QString::fromUtf8(file.readAll());
        }
        return all;
    }

    std::unique_ptr<TSimServer> FSim;
    std::unique_ptr<TTwitterBot2> FBot;
    QString FStoredV2;
    long long FWaitedMs = 0;
};
