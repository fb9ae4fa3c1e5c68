/*
 * Checks the EEW capture path: the left panel's text and colours, how ComposeCapture lays out the
 * parts, and how SaveCapture names the file and queues a posting candidate. It also checks the
 * TAutoCapture thread. That thread takes requests from CaptureQueue, gets the parts from a
 * TCaptureSource on the main thread, saves them, and pushes a TTwitterRec onto TwitterRecList when
 * posting is on. Tests that run the thread must pump main-thread events. TearDown frees the panel
 * queues and the posting list those tests create.
 */
#include "support/TestEnv.h"

#include "posting/AutoCapture.h"
#include "posting/TwitterLeftPanel.h"
#include "posting/TwitterRules.h"

#include "core/AppState.h"
#include "core/DateTimeUtils.h"
#include "eew/EEWState.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <functional>

namespace {

// ReportID names the capture folder, and ReportNo 5 gives the 005 in the saved file name.
TEEWRec Report(TDateTime Now) {
    TEEWRec r;
    r.Init(TAppType::apKyoshin);
    r.ReportID = QStringLiteral("20261213115950");
    r.ReportNo = 5;
    r.ReportTime = Now;
    r.OccurTime = IncSecond(Now, -10);
    r.Magnitude = 5.2f;
    r.MaxShindo = QStringLiteral("5弱");
    r.EstShindo = 4.1f;
    r.EpicenterName = QStringLiteral("宮城県沖");
    r.Epicenter = {142.9f, 38.1f};
    r.Depth = QStringLiteral("20km");
    r.DepthInt = 20;
    r.IsAlert = true;
    return r;
}

// Counts exact pixel matches only, so blended edges in the checked colour are not counted.
int CountColor(const QImage& Image, QRgb Color) {
    int n = 0;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            n += Image.pixel(x, y) == Color;
    return n;
}

QImage Filled(int W, int H, QRgb Color) {
    QImage image(W, H, QImage::Format_ARGB32);
    image.fill(Color);
    return image;
}

// Screenshots for a person to look at go beside the build, under "screenshots".
void Keep(const QImage& Image, const QString& Name) {
    QDir().mkpath(QStringLiteral("screenshots"));
    Image.save(QStringLiteral("screenshots/") + Name);
}

// Serves the main thread's events until Done holds or a generous real-time bound passes.
bool PumpUntil(const std::function<bool()>& Done) {
    // Thirty seconds of real time, after which the caller's assertion fails instead of hanging.
    QDeadlineTimer deadline(30000);
    while (!Done()) {
        if (deadline.hasExpired()) return false;
        // Events must be served here because the capture thread has TakeParts run on the main
        // thread.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The main window's pictures as a test sets them; counts the main-thread steps.
class TFakeCaptureSource final : public TCaptureSource {
public:
    TCaptureParts TakeParts(TEEWFrame*, TEEWRec& Rec) override {
        ++Calls;
        // Becomes false for good once any call runs off the main thread.
        OnMainThread = OnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        TCaptureParts parts;
        // Empty parts mean a capture with no map; the thread test expects nothing saved or offered
        // for that report.
        if (Rec.ReportNo == NoMapForReport) return parts;
        parts.Map = Filled(300, 200, qRgb(0x1E, 0x3C, 0x5A));
        Panel.SetEEW(&Rec);
        parts.Left = Panel.GetBasePanelBitmap();
        return parts;
    }
    bool EEWPostingEnabled() const override { return Offer; }

    TTwitterLeftPanel Panel;
    int NoMapForReport = -1;
    bool Offer = true;
    int Calls = 0;
    bool OnMainThread = true;
};

// Assign copies Rec into a record the request owns, so the caller can change Rec between requests,
// as the report-number loops do.
std::unique_ptr<TAutoCaptureRec> Request(const TEEWRec& Rec) {
    auto request = std::make_unique<TAutoCaptureRec>();
    request->EEWRec = std::make_unique<TEEWRec>();
    Rec.Assign(request->EEWRec.get());
    return request;
}

} // namespace

class TCaptureTest : public TTolvoTest {
protected:
    void TearDown() override {
        // Frees the queues that CreatePanelQueues made in the thread tests, then drops the posting
        // list.
        FreePanelQueues();
        TwitterRecList.reset();
        TTolvoTest::TearDown();
    }
};

TEST_F(TCaptureTest, PanelCountdownAndDeepEvents) {
    const struct {
        const char* Name;
        double SecondsLeft;
        int Depth;
        const char* Result;
        const char* Countdown;
        TAlphaColor Color;
    } cases[] = {
        {"8 s left", 8.5, 20, "正常", "8", 0xFFFF0000},
        {"40 s left", 40.2, 20, "正常", "40", 0xFFFFA500},
        {"90 s left", 90.1, 20, "正常", "90", 0xFFD3D3D3},
        {"200 s left", 200.4, 20, "正常", "200", 0xFFA9A9A9},
        {"deep", 30, 200, "計算範囲外", "深発地震", 0xFFFFFFFF},
    };
    // The countdown colour follows the time left: 8.5 s gives red, 40.2 s orange, 90.1 s light
    // grey and 200.4 s darker grey, and the text drops the fraction. A depth of 200 gives the
    // out-of-range result, the deep-quake text and white.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTwitterLeftPanel panel;
        TEEWRec r = Report(FClock->Now());
        r.DepthInt = c.Depth;
        r.SWaveReached = IncSecond(FClock->Now(), c.SecondsLeft);
        panel.SetEEW(&r);
        EXPECT_EQ(panel.State().Result, QString::fromUtf8(c.Result));
        EXPECT_EQ(panel.State().Countdown, QString::fromUtf8(c.Countdown));
        EXPECT_EQ(panel.State().CountdownColor, c.Color);
        const QImage image = panel.GetBasePanelBitmap();
        EXPECT_EQ(image.size(), QSize(238, 662));
        // White is not counted; only the coloured countdowns must show in more than 20 pixels.
        if (c.Color != 0xFFFFFFFF) {
            EXPECT_GT(CountColor(image, c.Color), 20);
        }
        // Above 149 km, SetEEW clears SWaveReached on the record it was given.
        if (c.Depth > 149) {
            EXPECT_EQ(r.SWaveReached, 0);
        }
    }
}

TEST_F(TCaptureTest, PanelCancelAndReportLine) {
    TTwitterLeftPanel panel;
    TEEWRec r = Report(FClock->Now());
    r.IsFinal = true;
    r.SWaveReached = IncSecond(FClock->Now(), 8.5);
    panel.SetEEW(&r);
    // The time is ReportTime from the test clock, shown as 12:00:00, and IsFinal adds （終）.
    EXPECT_EQ(panel.State().ReportLine, QStringLiteral("第 5 報（終） 受信　12:00:00"));
    EXPECT_EQ(panel.State().MagnitudeBig, QStringLiteral("5"));
    // Magnitude 5.2 is split into "5" and ".2".
    EXPECT_EQ(panel.State().MagnitudeSmall, QStringLiteral(".2"));
    EXPECT_EQ(panel.State().MagnitudeColor, 0xFFF3670Au);
    EXPECT_TRUE(panel.State().AlertTag);
    Keep(panel.GetBasePanelBitmap(), QStringLiteral("post-image-panel.png"));
    r.IsCancel = true;
    // Setting IsCancel on the same record and calling SetEEW again replaces the countdown and
    // blanks the epicentre.
    panel.SetEEW(&r);
    EXPECT_TRUE(panel.State().CancelTag);
    EXPECT_EQ(panel.State().Countdown, QStringLiteral("キャンセル"));
    EXPECT_EQ(panel.State().Epicenter, QString());
    const QImage cancelled = panel.GetBasePanelBitmap();
    EXPECT_GT(CountColor(cancelled, qRgb(0xFF, 0xD7, 0x00)), 100); // the yellow cancel tag
}

TEST_F(TCaptureTest, CompositeLayout) {
    TCaptureParts parts;
    parts.Map = Filled(400, 300, qRgb(0x30, 0x30, 0x30));
    parts.Left = Filled(238, 662, qRgb(0, 0, 0));
    parts.Index = Filled(60, 40, qRgb(0, 0xFF, 0));
    parts.Alarm = Filled(70, 30, qRgb(0xFF, 0, 0xFF));
    // No area list: the index display sits at (4, 4); a southern event puts the box top right.
    QImage south = ComposeCapture(parts, 38.0f);
    // The width is the 238 panel plus the 400 map and the height is the map's 300, so the 662-high
    // panel is squeezed to 300.
    ASSERT_EQ(south.size(), QSize(638, 300));
    // The 60x40 index part starting at (242, 4) covers this pixel one in from its corner.
    EXPECT_EQ(south.pixel(238 + 5, 5), qRgb(0, 0xFF, 0));
    EXPECT_EQ(south.pixel(638 - 5, 5), qRgb(0xFF, 0, 0xFF));
    EXPECT_EQ(south.pixel(638 - 5, 300 - 5), qRgb(0x30, 0x30, 0x30));
    EXPECT_EQ(south.pixel(100, 150), qRgb(0, 0, 0)); // the panel, squeezed to the map's height
    // With an area list the index display moves right of it; a northern event puts the box bottom right.
    parts.Shindo = Filled(50, 80, qRgb(0, 0, 0xFF));
    QImage north = ComposeCapture(parts, 43.0f);
    EXPECT_EQ(north.pixel(238 + 5, 5), qRgb(0, 0, 0xFF));
    // The area list sits at x 4 with width 50, then a gap of 4, so the index display begins at 238
    // + 58; the check is one pixel inside it.
    EXPECT_EQ(north.pixel(238 + 4 + 50 + 4 + 1, 5), qRgb(0, 0xFF, 0));
    EXPECT_EQ(north.pixel(638 - 5, 300 - 5), qRgb(0xFF, 0, 0xFF));
    EXPECT_EQ(north.pixel(638 - 5, 5), qRgb(0x30, 0x30, 0x30));
    // With no parts, no image is made.
    EXPECT_TRUE(ComposeCapture({}, 35.0f).isNull());
}

TEST_F(TCaptureTest, SavedPerEventAndHandedToThePostingRules) {
    TwitterRecList = std::make_unique<TThreadList<TTwitterRec>>();
    TTwitterLeftPanel panel;
    TEEWRec r = Report(FClock->Now());
    r.SWaveReached = IncSecond(FClock->Now(), 8.5);
    panel.SetEEW(&r);
    QImage map = Filled(560, 662, qRgb(0x1E, 0x3C, 0x5A));
    {
        QPainter p(&map);
        p.setBrush(QColor(0x50, 0x80, 0x40));
        p.drawEllipse(QPoint(330, 300), 160, 240); // a stand-in for land
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0xFF, 0xA0, 0x00), 3));
        p.drawEllipse(QPoint(420, 330), 60, 60); // the S-wave circle
    }
    TCaptureParts parts{map, panel.GetBasePanelBitmap(), Filled(90, 120, qRgb(0xF0, 0xF0, 0xF0)),
                        Filled(120, 40, qRgb(0x20, 0x20, 0x20)), Filled(110, 60, qRgb(0xC0, 0x00, 0x00))};
    // The folder is named by ReportID and the file by ReportNo padded to three digits; CaptureDir
    // is used when set, else the test home.
    const QString path = SaveCapture(parts, r, CaptureDir.isEmpty() ? FHome.path() : CaptureDir, true);
    EXPECT_TRUE(path.endsWith(QStringLiteral("/20261213115950/CapturedImage005.png"))) << path.toStdString();
    const QImage saved(path);
    ASSERT_EQ(saved.size(), QSize(238 + 560, 662));
    // At latitude 38.1, as at 38.0 in the layout test, the last part sits top right.
    EXPECT_EQ(saved.pixel(238 + 560 - 5, 5), qRgb(0xC0, 0x00, 0x00));
    Keep(saved, QStringLiteral("composite-capture.png"));
    // SaveCapture itself pushes the candidate, carrying the saved path and the report number.
    std::unique_ptr<TTwitterRec> candidate = TwitterRecList->Pop();
    ASSERT_NE(candidate, nullptr);
    EXPECT_EQ(candidate->Filename, path);
    EXPECT_EQ(candidate->SubRec->ReportNo, 5);
    TwitterRecList.reset();
}

// The capture thread takes the frames' requests in order, has the pictures taken on the main thread,
// saves one picture per report in the event's folder and offers each to the posting rules; a capture
// without a map saves nothing and offers nothing.
TEST_F(TCaptureTest, CaptureThreadSavesEachReportAndOffersIt) {
    CreatePanelQueues();
    TwitterRecList = std::make_unique<TThreadList<TTwitterRec>>();
    TFakeCaptureSource source;
    // Report 2 gets empty parts, so only 1 and 3 should be saved and offered.
    source.NoMapForReport = 2;
    TAutoCapture capture(source, FHome.path() + QStringLiteral("/Capture"));
    capture.Start();
    TEEWRec r = Report(FClock->Now());
    for (int no : {1, 2, 3}) {
        r.ReportNo = no;
        std::unique_ptr<TAutoCaptureRec> request = Request(r);
        ASSERT_TRUE(PushThreadList(CaptureQueue.get(), request, CaptureQueueTag));
    }
    // Waits for all three TakeParts calls and the two offers; only this pumping lets the thread's
    // main-thread step run.
    ASSERT_TRUE(PumpUntil([&] { return source.Calls == 3 && TwitterRecList->Count() == 2; }));
    capture.Stop();
    EXPECT_TRUE(source.OnMainThread);
    EXPECT_EQ(CaptureQueue->Count(), 0);
    const QString folder = FHome.path() + QStringLiteral("/Capture/20261213115950/");
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name),
              QStringList({QStringLiteral("CapturedImage001.png"), QStringLiteral("CapturedImage003.png")}));
    for (int no : {1, 3}) {
        SCOPED_TRACE(no);
        std::unique_ptr<TTwitterRec> candidate = TwitterRecList->Pop();
        ASSERT_NE(candidate, nullptr);
        EXPECT_EQ(candidate->TwitterType, TTwitterType::ttEEW);
        EXPECT_EQ(candidate->SubRec->ReportNo, no);
        EXPECT_EQ(candidate->Filename,
                  folder + QStringLiteral("CapturedImage%1.png").arg(no, 3, 10, QLatin1Char('0')));
        const QImage saved(candidate->Filename);
        // The map is 300x200, so the panel is squeezed to 200.
        ASSERT_EQ(saved.size(), QSize(238 + 300, 200)); // the panel squeezed to the map's height
        EXPECT_EQ(saved.pixel(238 + 150, 100), qRgb(0x1E, 0x3C, 0x5A)); // the map right of the panel
    }
}

// With EEW posting off the pictures are still kept, but nothing is offered; a stop with requests
// still waiting ends the thread at once and leaves them to the queue's owner.
TEST_F(TCaptureTest, CaptureWithoutPostingAndStopWhileRequestsWait) {
    CreatePanelQueues();
    TwitterRecList = std::make_unique<TThreadList<TTwitterRec>>();
    TFakeCaptureSource source;
    // With Offer false the picture is still saved, but no candidate is pushed.
    source.Offer = false;
    TEEWRec r = Report(FClock->Now());
    {
        // The capture is destroyed at the end of this block, after its one request has been taken.
        TAutoCapture capture(source, FHome.path() + QStringLiteral("/Capture"));
        capture.Start();
        std::unique_ptr<TAutoCaptureRec> request = Request(r);
        ASSERT_TRUE(PushThreadList(CaptureQueue.get(), request, CaptureQueueTag));
        // Waiting for the empty queue as well as the call makes sure the request was taken before
        // the capture is destroyed.
        ASSERT_TRUE(PumpUntil([&] { return source.Calls == 1 && CaptureQueue->Count() == 0; }));
    }
    EXPECT_TRUE(QFile::exists(FHome.path() + QStringLiteral("/Capture/20261213115950/CapturedImage005.png")));
    EXPECT_EQ(TwitterRecList->Count(), 0);
    // Stopped while the main thread does not serve it: the screen step is abandoned, nothing hangs.
    TAutoCapture capture(source, FHome.path() + QStringLiteral("/Capture"));
    for (int no : {6, 7}) {
        r.ReportNo = no;
        std::unique_ptr<TAutoCaptureRec> request = Request(r);
        ASSERT_TRUE(PushThreadList(CaptureQueue.get(), request, CaptureQueueTag));
    }
    capture.Start();
    capture.Stop();
    // Calls stays at the single call made by the first capture.
    EXPECT_EQ(source.Calls, 1);
    EXPECT_FALSE(
        QFile::exists(FHome.path() + QStringLiteral("/Capture/20261213115950/CapturedImage006.png")));
}
