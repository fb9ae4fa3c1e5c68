#include "support/TestEnv.h"

#include "map/LayerCtrl.h"

#include "config/Options.h"
#include "core/ReferenceData.h"
#include "eew/EEWState.h"
#include "monitor/KyoshinAccess.h"
#include "monitor/MonitorShared.h"

#include <memory>
#include <vector>

namespace {

// Every request fails at once: nothing leaves the machine.
class TNoHttp final : public TKyoshinHttp {
public:
    int Head(const QString&) override { return 0; }
    int Get(const QString&, QByteArray&) override { return 0; }
};

// Records what the layer controller asks of the posting side, and whether the capture requests'
// queue existed each time.
class TRecordingPosting final : public TLayerPostingLink {
public:
    void Start() override { Calls.push_back(CaptureQueue ? "start" : "start without queue"); }
    void Stop() override { Calls.push_back(CaptureQueue ? "stop" : "stop without queue"); }
    void DoCancel(const TEEWRec& Rec) override { Cancels.push_back(Rec.ReportID); }
    std::vector<const char*> Calls;
    std::vector<QString> Cancels;
};

} // namespace

class TPostingLinkTest : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        ResetMonitorState();
        ResetLayerState();
        ResetEEWState();
        FOptions = std::make_unique<TOptions>();
        Options = FOptions.get();
    }
    void TearDown() override {
        Options = nullptr;
        FOptions.reset();
        ResetMonitorState();
        ResetLayerState();
        ResetEEWState();
        ResetReferenceData();
        TTolvoTest::TearDown();
    }
    std::unique_ptr<TOptions> FOptions;
};

// The layer controller starts the capture side once CaptureQueue exists, stops it while the queue
// still exists, and hands a cancel to the posting rules only while posting is switched on.
TEST_F(TPostingLinkTest, LayerControllerStartsStopsAndCancels) {
    TRecordingPosting posting;
    {
        TLayerCtrlSetup setup;
        setup.Pipeline.StartThreads = false;
        setup.Pipeline.ListCount = 2;
        setup.Pipeline.AccessSetup.HttpFactory = [](int) { return std::make_unique<TNoHttp>(); };
        setup.CreateEEW = false;
        setup.StartTimer = false;
        setup.Posting = &posting;
        TLayerCtrl layer(setup);
        ASSERT_EQ(posting.Calls.size(), 1u);
        EXPECT_STREQ(posting.Calls[0], "start");
        TEEWRec cancel;
        cancel.Init(TAppType::apKyoshin);
        cancel.IsCancel = true;
        cancel.ReportID = QStringLiteral("20261213115950");
        layer.DoCancel(cancel); // posting off: the rules hear nothing
        EXPECT_TRUE(posting.Cancels.empty());
        Options->FOptionsTwitter->SetTwitterBotEnabled(true);
        layer.DoCancel(cancel);
        ASSERT_EQ(posting.Cancels.size(), 1u);
        EXPECT_EQ(posting.Cancels[0], cancel.ReportID);
    }
    ASSERT_EQ(posting.Calls.size(), 2u);
    EXPECT_STREQ(posting.Calls[1], "stop");
    EXPECT_FALSE(CaptureQueue); // freed after the stop
}
