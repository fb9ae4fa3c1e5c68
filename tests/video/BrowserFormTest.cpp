/*
 * Tests the browser windows used for video: the local video page built from a resource template,
 * the text made from video metadata, a form that plays a local file and reports through its gate,
 * and two forms that follow addresses sent on the string message bus. The form tests run on the
 * video simulator fixture and wait for page work that arrives asynchronously.
 */
#include "VideoTestSupport.h"

#include "video/SimpleGate.h"
#include "video/StringMessageBus.h"
#include "video/forms/BrowserForm.h"
#include "video/forms/BrowserForm2.h"

#include "core/AppState.h"
#include "core/Folders.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

TEST(LocalVideoPageTest, FillsTheVideoAndDescribesItsMetaData) {
    const QString page = LocalVideoPage(QString::fromUtf8(ResourceData(QStringLiteral("PlayLocalVideoHtml"))),
                                        QStringLiteral("/tmp/a b/地震.mp4"));
    // The path becomes a file URL, with the space and non-ASCII characters percent-encoded as
    // UTF-8.
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"file:///tmp/a%20b/%E5%9C%B0%E9%9C%87.mp4\"")))
        << qPrintable(page);
    EXPECT_TRUE(page.contains(QStringLiteral("type=\"video/mp4\"")));
    EXPECT_FALSE(page.contains(QStringLiteral("VIDEOFILENAME")));

    struct TCase {
        QString Text, Description;
    } cases[] = {
        {QStringLiteral("12.345_1280_720"), QStringLiteral("Len=12.3s, W=1280, H=720")},
        {QStringLiteral("7_640_360"), QStringLiteral("Len=7.0s, W=640, H=360")},
        {QStringLiteral("live_0_0"), QStringLiteral("Len=lives, W=0, H=0")},
        {QStringLiteral("12_1280"), QString()},
        {QStringLiteral("1_2_3_4"), QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(VideoMetaDataText(c.Text), c.Description);
    }
}

class BrowserFormTest : public TVideoSimTest {};

TEST_F(BrowserFormTest, TheLocalVideoPageReportsThroughItsGateAndIsRemovedAfterwards) {
    QStringList described;
    QImage captured;
    {
        TBrowserForm form;
        form.resize(640, 480);
        form.OnVideoMetaData = [&](const QString& Text) { described << Text; };
        form.OnCapture = [&](const QImage& Picture) { captured = Picture; };
        form.ShowVideo(FHome.filePath(QStringLiteral("clip.mp4")));
        // ShowVideo writes the page to a file and shows that file's path in the address line.
        ASSERT_TRUE(QFile::exists(TBrowserForm::LocalVideoFile()));
        EXPECT_EQ(form.UrlLine()->text(), TBrowserForm::LocalVideoFile());
        ASSERT_TRUE(WaitFor([&] { return form.Gate()->Loaded(); }));

        // Navigating to an appcal: address is how the page calls back into the form.
        form.Gate()->Page()->runJavaScript(
            QStringLiteral("location.href = 'appcal:VideoMetaData(12.5_640_360)'"));
        ASSERT_TRUE(WaitFor([&] { return !described.isEmpty(); }));
        EXPECT_EQ(described, QStringList{QStringLiteral("Len=12.5s, W=640, H=360")});
        EXPECT_EQ(form.StatusLine()->text(), QStringLiteral("Len=12.5s, W=640, H=360"));
        // The capture has the browser view's size.
        EXPECT_EQ(captured.size(), form.WebBrowser()->size());
    }
    // Destroying the form removes the local page file.
    EXPECT_FALSE(QFile::exists(TBrowserForm::LocalVideoFile()));
}

TEST_F(BrowserFormTest, AddressesOnTheBusReachBothWindowsAndTheSecondClosesWhenAsked) {
    TBrowserForm form;
    TBrowserForm2 form2;
    QStringList seen;
    form.OnUrlChanged = [&](const QString& Url) { seen << Url; };
    form2.OnUrlChanged = [&](const QString& Url) { return Url.contains(QStringLiteral("code=")); };
    form2.show();

    // Not an address, so neither form takes it.
    StringMessageBus().Send(QStringLiteral("PlayerStateChanged(1)_0"));
    StringMessageBus().Send(QStringLiteral("https://example.test/start"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("https://example.test/start")});
    EXPECT_EQ(form2.UrlLine()->text(), QStringLiteral("https://example.test/start"));
    EXPECT_TRUE(form2.isVisible());
    // The handler returns true for an address containing code=, after which the second window
    // hides; the upper-case scheme is still taken as an address.
    StringMessageBus().Send(QStringLiteral("HTTPS://example.test/done?code=1"));
    EXPECT_FALSE(form2.isVisible());
}
