/*
 * Checks the simulator's fault injection. SetFaults installs a TSimFaults whose share fields set
 * how many answers are disturbed, and each test then reads image or EEW documents through the
 * fixture's client. It checks the status, the missing answer or the cut body it gets. A share of
 * 1.0 makes every answer take that fault, so most cases are deterministic; the split test uses 0.5
 * and checks only loose bounds. The outage and the home-page case set TSimConfig.Faults at start
 * instead.
 */
#include "SimTestSupport.h"

namespace {

// What a disturbed request must yield: a given status, no response at all from the client, or a
// 200 whose body is exactly Status bytes long.
enum class TExpect { Status, NoAnswer, ShortBody };

struct TFaultCase {
    const char* Name;
    TSimFaults Faults;
    TExpect Expect;
    int Status; // TExpect::Status
};

// Builds a fault set in which only the pointed-to share is 1.0 and the rest keep their defaults;
// for example, With(&TSimFaults::Share404) makes every answer a 404.
TSimFaults With(double TSimFaults::*Share) {
    TSimFaults f;
    f.*Share = 1.0;
    return f;
}

} // namespace

TEST_F(TSimTest, FaultsDisturbMonitorAnswers) {
    TSimFaults small = With(&TSimFaults::ShareTooSmall);
    small.TooSmallBytes = 200;
    // For the short-body case, Status doubles as the expected body size, 200 bytes, matching
    // TooSmallBytes.
    const TFaultCase cases[] = {
        {"404", With(&TSimFaults::Share404), TExpect::Status, 404},
        {"500", With(&TSimFaults::Share500), TExpect::Status, 500},
        {"reset", With(&TSimFaults::ShareReset), TExpect::NoAnswer, 0},
        {"truncated", With(&TSimFaults::ShareTruncated), TExpect::NoAnswer, 0},
        {"too small", small, TExpect::ShortBody, 200},
    };
    TSimServer& sim = StartSim();
    // The clock is 30 s after the start, so the documents of second 20 are already published.
    SetClockAfterStart(30000);
    const std::string paths[] = {ImagePath(TKyoshinIndex::acmap_s, SecondAfterStart(20)),
                                 EEWPath(SecondAfterStart(20))};
    for (const TFaultCase& c : cases) {
        sim.SetFaults(c.Faults);
        for (const std::string& path : paths) {
            SCOPED_TRACE(std::string(c.Name) + " " + path);
            const auto res = Get(path);
            switch (c.Expect) {
            case TExpect::Status:
                ASSERT_TRUE(res);
                EXPECT_EQ(res->status, c.Status);
                break;
            case TExpect::NoAnswer:
                // Reset and truncation both end the connection early, so httplib reports a failure
                // instead of a response.
                EXPECT_FALSE(res) << "status " << (res ? res->status : 0);
                break;
            case TExpect::ShortBody:
                ASSERT_TRUE(res);
                EXPECT_EQ(res->status, 200);
                EXPECT_EQ(res->body.size(), 200u);
                break;
            }
        }
    }
    // Without faults the same documents come whole again: a reset did not hurt the server.
    sim.SetFaults({});
    // Both paths must again be served whole, larger than 300 bytes, showing that SetFaults
    // replaced the previous fault set.
    for (const std::string& path : paths) {
        const auto res = Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_GT(res->body.size(), 300u);
    }
}

TEST_F(TSimTest, TruncatedAnswerAnnouncesTheWholeBody) {
    TSimServer& sim = StartSim();
    SetClockAfterStart(30000);
    const std::string path = ImagePath(TKyoshinIndex::jma_s, SecondAfterStart(20));
    const std::size_t whole =
        static_cast<std::size_t>(sim.ImageData(TKyoshinIndex::jma_s, SecondAfterStart(20)).size());
    sim.SetFaults(With(&TSimFaults::ShareTruncated));
    std::size_t received = 0;
    auto client = Client();
    // The content receiver counts bytes as they arrive, so the count survives even though the Get
    // itself fails.
    const auto res = client.Get(path.c_str(), [&](const char*, std::size_t Length) {
        received += Length;
        return true;
    });
    EXPECT_FALSE(res);
    // The truncated answer must deliver exactly half the body, with integer division, before the
    // connection ends; for example, a 5001-byte image yields 2500 bytes.
    EXPECT_EQ(received, whole / 2);
}

TEST_F(TSimTest, SlowAnswersHoldTheBodyBack) {
    TSimServer& sim = StartSim();
    SetClockAfterStart(30000);
    TSimFaults slow = With(&TSimFaults::ShareSlow);
    slow.SlowMs = 10000;
    sim.SetFaults(slow);
    const std::string path = ImagePath(TKyoshinIndex::acmap_s, SecondAfterStart(20));
    // A client that waits a short while gets the headers but not the body.
    auto impatient = Client();
    // A 300 ms read timeout (0 s and 300000 microseconds) is far shorter than the 10000 ms hold,
    // so the body read times out after the headers have arrived.
    impatient.set_read_timeout(0, 300000);
    bool headersSeen = false;
    const auto res = impatient.Get(
        path.c_str(),
        [&](const httplib::Response& Response) {
            headersSeen = Response.status == 200;
            return true;
        },
        [](const char*, std::size_t) { return true; });
    EXPECT_FALSE(res);
    EXPECT_TRUE(headersSeen);
    sim.SetFaults({});
    // With the faults cleared, the same path answers normally again.
    EXPECT_EQ(Get(path)->status, 200);
}

TEST_F(TSimTest, OutageAnswers503AndLosesItsSeconds) {
    TSimConfig config;
    config.Faults.OutageStartSec = 10;
    config.Faults.OutageSec = 5;
    StartSim(config);
    const std::string inside = ImagePath(TKyoshinIndex::acmap_s, SecondAfterStart(12));
    const std::string before = ImagePath(TKyoshinIndex::acmap_s, SecondAfterStart(5));
    const std::string after = ImagePath(TKyoshinIndex::acmap_s, SecondAfterStart(16));
    // At 13.5 s the clock is inside the outage that starts at second 10 and lasts 5 s. During it
    // even an already published second gets 503, for GET, HEAD and EEW alike.
    SetClockAfterStart(13500);
    EXPECT_EQ(Get(before)->status, 503);
    EXPECT_EQ(Head(before)->status, 503);
    EXPECT_EQ(Get(EEWPath(SecondAfterStart(5)))->status, 503);
    SetClockAfterStart(20000);
    EXPECT_EQ(Get(before)->status, 200);
    // After the outage, the seconds it covered stay missing (404), while second 5 before it and
    // second 16 after it are served.
    EXPECT_EQ(Get(inside)->status, 404);
    EXPECT_EQ(Get(EEWPath(SecondAfterStart(12)))->status, 404);
    EXPECT_EQ(Get(after)->status, 200);
}

TEST_F(TSimTest, SharesSplitTheAnswers) {
    TSimServer& sim = StartSim();
    SetClockAfterStart(30000);
    TSimFaults half;
    half.Share404 = 0.5;
    sim.SetFaults(half);
    const std::string path = EEWPath(SecondAfterStart(20));
    int notFound = 0, ok = 0;
    // Each request is disturbed independently, so 200 requests at a share of 0.5 give about 100 of
    // each.
    for (int i = 0; i < 200; ++i) {
        const auto res = Get(path);
        ASSERT_TRUE(res);
        (res->status == 404 ? notFound : ok) += 1;
    }
    // 200 draws of a fair coin: far outside these bounds only with odds below one in a billion.
    EXPECT_GT(notFound, 40);
    EXPECT_GT(ok, 40);
}

TEST_F(TSimTest, HomeSiteIsNeverDisturbed) {
    TSimConfig config;
    config.Faults.ShareReset = 1.0;
    config.Faults.OutageSec = 100;
    StartSim(config);
    // The home page still answers 200 even with every answer set to reset and an outage
    // configured.
    const auto res = Get("/tolvo/index.html");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}
