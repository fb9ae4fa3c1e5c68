/*
 * Checks the simulator's EEW answers per second by calling EEWData directly, or over HTTP in one
 * test, and parsing each answer as the client does. Text reads a key the way the retrieval reads
 * it. AnswersOf gathers one answer per second from the simulation start, marking those that carry
 * the no-data text. The tests cover a strong quake whose reports converge and warn, a small one
 * that stays a forecast, the HTTP service text, two overlapping quakes served in turns, and an
 * extra quake that is left out.
 */
#include "SimTestSupport.h"

#include "core/DateParse.h"
#include "core/Geodesy.h"
#include "core/ShindoText.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Every key the EEW retrieval reads from a report answer.
const char* const ReportKeys[] = {"is_cancel",   "is_final",      "is_training",       "report_num",
                                  "report_id",   "report_time",   "origin_time",       "magunitude",
                                  "region_name", "region_code",   "longitude",         "latitude",
                                  "depth",       "calcintensity", "request_hypo_type", "alertflg"};

// The value of a key as the retrieval takes it: the text of the JSON value.
QString Text(const QJsonObject& Object, const char* Key) {
    // A missing key yields an undefined value and reads as an empty string.
    const QJsonValue v = Object.value(QLatin1String(Key));
    // QJsonValue::toString gives an empty string for anything that is not a string, so numbers
    // read as empty. A bool is spelled out instead.
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}

// Second is the second asked for, Json is the parsed answer, and NoData says whether the answer
// carried the no-data text.
struct TAnswer {
    TDateTime Second;
    QJsonObject Json;
    bool NoData;
};

// The answers of every second from the start on, as a client fetching once a second would see them.
std::vector<TAnswer> AnswersOf(const TSimServer& Sim, int Seconds) {
    // Seconds count from StartTime, so AnswersOf(sim, 240) covers the first four minutes whatever
    // the quake's origin offset.
    std::vector<TAnswer> answers;
    for (int s = 0; s < Seconds; ++s) {
        const TDateTime second = IncSecond(Sim.StartTime(), s);
        // Answers come from EEWData directly, without HTTP, so every second is read exactly as
        // served.
        const QByteArray text = Sim.EEWData(second);
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
        // The no-data answer is still valid JSON with the same structure; only its text tells it
        // apart.
        answers.push_back(
            {second, doc.object(), QString::fromUtf8(text).contains(QStringLiteral("データがありません"))});
    }
    return answers;
}

double DistanceKm(const QJsonObject& Report, double Lat, double Lon) {
    // GetHubenyDistance is given (longitude, latitude) pairs as floats, with the report's position
    // first.
    return GetHubenyDistance({static_cast<float>(Text(Report, "longitude").toDouble()),
                              static_cast<float>(Text(Report, "latitude").toDouble())},
                             {static_cast<float>(Lon), static_cast<float>(Lat)});
}

} // namespace

TEST_F(TSimTest, StrongQuakeSeriesConvergesAndWarns) {
    TSimConfig config;
    config.Scenario = TSimScenario::ssQuake;
    // The fields are latitude 38.1, longitude 142.9, depth 24 km and magnitude 7.2, and the last
    // one puts the origin 5 s after the start, as the final report's checks confirm.
    config.Quake = {38.1, 142.9, 24, 7.2, 0, 5};
    const TSimServer& sim = StartSim(config);
    const QString origin = FormatDateTime(QStringLiteral("yyyymmddhhnnss"), sim.OriginTime());
    const std::vector<TAnswer> answers = AnswersOf(sim, 240);

    // The same report is answered for several seconds until the next one is issued, so only a
    // change of report_num adds an entry.
    std::vector<QJsonObject> reports; // each report number once, in order of appearance
    bool seenReport = false, endedAfterFinal = false;
    for (const TAnswer& a : answers) {
        SCOPED_TRACE(FormatDateTime(QStringLiteral("hh:nn:ss"), a.Second).toStdString());
        // A no-data answer still names the second it was asked for. Once any report has been seen,
        // one marks the event as ended.
        if (a.NoData) {
            EXPECT_EQ(Text(a.Json, "request_time"),
                      FormatDateTime(QStringLiteral("yyyymmddhhnnss"), a.Second));
            EXPECT_EQ(Text(a.Json, "report_id"), QString());
            if (seenReport) endedAfterFinal = true;
            continue;
        }
        // Any report after the first no-data that follows a report would mean the series came back
        // after ending.
        EXPECT_FALSE(endedAfterFinal) << "a report after the event had ended";
        seenReport = true;
        for (const char* key : ReportKeys)
            EXPECT_TRUE(a.Json.contains(QLatin1String(key))) << key;
        // The answer tells the second its report was published, never a later one.
        const TDateTime issued = StrToDateTimeEx(Text(a.Json, "request_time"));
        // The 1e-9 day tolerance absorbs rounding of the encoded second.
        EXPECT_LE(issued, a.Second + 1e-9);
        EXPECT_EQ(StrToDateTimeEx2(Text(a.Json, "report_time")), issued);
        EXPECT_EQ(Text(a.Json, "origin_time"), origin);
        EXPECT_EQ(Text(a.Json, "report_id").size(), 14);
        EXPECT_EQ(Text(a.Json, "is_cancel"), QStringLiteral("false"));
        EXPECT_TRUE(Text(a.Json, "depth").endsWith(QStringLiteral("km")));
        EXPECT_FALSE(Text(a.Json, "region_name").isEmpty());
        const int number = Text(a.Json, "report_num").toInt();
        // Report numbers must rise one at a time from 1. For example, after 1, 2 and 3 the next
        // new number has to be 4, and a skipped number fails here.
        if (reports.empty() || Text(reports.back(), "report_num").toInt() != number) {
            EXPECT_EQ(number, static_cast<int>(reports.size()) + 1);
            reports.push_back(a.Json);
        }
    }
    // A strong quake gives at least eight reports before the final one.
    ASSERT_GE(reports.size(), 8u);
    EXPECT_TRUE(endedAfterFinal);
    // The first report comes after the origin, once stations have seen the P wave.
    const double firstDelay =
        (StrToDateTimeEx(Text(reports.front(), "request_time")) - sim.OriginTime()) * 86400.0;
    // Times are in days, so multiplying by 86400 gives seconds: the first report comes between 3 s
    // and 40 s after the origin.
    EXPECT_GT(firstDelay, 3.0);
    EXPECT_LT(firstDelay, 40.0);

    const QJsonObject& last = reports.back();
    EXPECT_EQ(Text(last, "is_final"), QStringLiteral("true"));
    // Only the last report may be final.
    for (std::size_t i = 0; i + 1 < reports.size(); ++i)
        EXPECT_EQ(Text(reports[i], "is_final"), QStringLiteral("false"));
    EXPECT_EQ(Text(last, "magunitude"), QStringLiteral("7.2"));
    EXPECT_EQ(Text(last, "latitude"), QStringLiteral("38.1"));
    EXPECT_EQ(Text(last, "longitude"), QStringLiteral("142.9"));
    EXPECT_EQ(Text(last, "depth"), QStringLiteral("24km"));
    // Converging: no report is further off than the first one, and the position error never grows.
    const double firstMagError = std::abs(Text(reports.front(), "magunitude").toDouble() - 7.2);
    // The first magnitude misses 7.2 by more than 0.2, so the convergence checks below have
    // something to narrow.
    EXPECT_GT(firstMagError, 0.2);
    // The starting value of 1e9 km lets the first report pass the never-grows check.
    double previousDistance = 1e9;
    for (const QJsonObject& r : reports) {
        EXPECT_LE(std::abs(Text(r, "magunitude").toDouble() - 7.2), firstMagError + 1e-9);
        const double distance = DistanceKm(r, 38.1, 142.9);
        // Allows 1e-3 km of float noise from the Hubeny distance between equal positions.
        EXPECT_LE(distance, previousDistance + 1e-3);
        previousDistance = distance;
    }
    // The final position is within 1 km of the true epicentre.
    EXPECT_LT(previousDistance, 1.0);
    // A warning from the first forecast of 5弱 on, never withdrawn.
    bool warned = false;
    // The flag may switch from forecast to warning only once. The first warning must forecast at
    // least 4.5 as TextToShindo reads it, and every report before it must forecast below that.
    for (const QJsonObject& r : reports) {
        const QString flag = Text(r, "alertflg");
        if (!warned && flag == QStringLiteral("警報")) {
            warned = true;
            EXPECT_GE(TextToShindo(Text(r, "calcintensity")), 4.5f);
        }
        EXPECT_EQ(flag, warned ? QStringLiteral("警報") : QStringLiteral("予報"));
        if (!warned) {
            EXPECT_LT(TextToShindo(Text(r, "calcintensity")), 4.5f);
        }
    }
    EXPECT_TRUE(warned);
}

TEST_F(TSimTest, SmallQuakeIsAForecastOnly) {
    TSimConfig config;
    config.Scenario = TSimScenario::ssQuake;
    // At magnitude 4.2 and 50 km depth, no report may reach the warning level.
    config.Quake = {36.1, 140.1, 50, 4.2, 0, 5};
    const TSimServer& sim = StartSim(config);
    int reports = 0;
    // Any no-data second is skipped, and at least one report must appear within 120 s.
    for (const TAnswer& a : AnswersOf(sim, 120)) {
        if (a.NoData) continue;
        ++reports;
        EXPECT_EQ(Text(a.Json, "alertflg"), QStringLiteral("予報"));
        EXPECT_LT(TextToShindo(Text(a.Json, "calcintensity")), 4.5f);
    }
    EXPECT_GT(reports, 0);
}

TEST_F(TSimTest, EEWAnswersOverHttpKeepTheServiceText) {
    TSimConfig config;
    config.Scenario = TSimScenario::ssQuake;
    const TSimServer& sim = StartSim(config);
    SetClockAfterStart(200000);
    const TSimEEWSeries* series = sim.EEWSeries();
    ASSERT_NE(series, nullptr);
    ASSERT_FALSE(series->Reports().empty());
    // The first report's issue second is the earliest second that is answered with a report.
    const TDateTime withReport = IncSecond(sim.OriginTime(), series->Reports().front().IssueAfterOrigin);
    const struct {
        TDateTime Second;
        bool NoData;
    } cases[] = {{SecondAfterStart(1), true}, {withReport, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.NoData);
        // Asked for gzip as a browser would: the answer still comes as the plain text.
        const auto res = Get(EEWPath(c.Second, 7), {{"Accept-Encoding", "gzip, deflate"}});
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        EXPECT_FALSE(res->has_header("Content-Encoding"));
        EXPECT_EQ(QByteArray::fromStdString(res->body), sim.EEWData(c.Second));
        // Longer than the client's smallest acceptable answer (KyoshinBasic.MinEEWSize, 300).
        EXPECT_GT(res->body.size(), 300u);
        EXPECT_EQ(QString::fromStdString(res->body).contains(QStringLiteral("データがありません")), c.NoData);
    }
}

// Two events at once, each with its own report series: a client polling once a second sees every
// report of both, each event under its own report ID.
TEST_F(TSimTest, OverlappingQuakesServeEveryReportOfEach) {
    // Both cases share this first quake and change only the second one.
    const TSimQuake first{38.1, 142.9, 24, 7.2, 0, 5};
    const struct {
        const char* Name;
        TSimQuake Other;
    } cases[] = {
        {"far away, 20 s later", {33.0, 131.0, 10, 6.0, 0, 25}},
        // Same origin and place: both series are issued in the same seconds and detected together.
        {"same place and second", {38.1, 142.9, 24, 6.0, 0, 5}},
    };
    // This compact format is the one used in the origin_time and request_time fields.
    const QString compact = QStringLiteral("yyyymmddhhnnss");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSimConfig config;
        config.Scenario = TSimScenario::ssQuake;
        config.Quake = first;
        config.MoreQuakes = {c.Other};
        config.Clock = FClock.get();
        config.Log = [](const QString&) {};
        // Built directly from the config on the fixture's clock, so each case gets a fresh
        // two-quake server.
        const TSimServer sim(config);
        ASSERT_EQ(sim.QuakeCount(), 2u);
        const std::vector<TAnswer> answers = AnswersOf(sim, 240);

        QString ids[2];
        // For each event, every report in its series must appear in some answer at its issue
        // second with its number, origin and magnitude rounded to one decimal.
        for (std::size_t k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            const TSimQuake& quake = k == 0 ? first : c.Other;
            const QString origin = FormatDateTime(compact, sim.OriginTime(k));
            const std::vector<TSimEEWReport>& reports = sim.EEWSeries(k)->Reports();
            ASSERT_GE(reports.size(), 3u);
            for (const TSimEEWReport& r : reports) {
                SCOPED_TRACE(r.ReportNo);
                const QString issued =
                    FormatDateTime(compact, IncSecond(sim.OriginTime(k), r.IssueAfterOrigin));
                const auto served = std::find_if(answers.begin(), answers.end(), [&](const TAnswer& a) {
                    return !a.NoData && Text(a.Json, "request_time") == issued &&
                           Text(a.Json, "origin_time") == origin &&
                           Text(a.Json, "report_num").toInt() == r.ReportNo &&
                           Text(a.Json, "magunitude") == QString::number(r.Magnitude, 'f', 1);
                });
                ASSERT_NE(served, answers.end()) << "never answered";
                // The first answered report of an event fixes that event's ID, and every later
                // report of it must carry the same ID.
                if (ids[k].isEmpty()) ids[k] = Text(served->Json, "report_id");
                EXPECT_EQ(Text(served->Json, "report_id"), ids[k]);
                // Only the final report has to match the quake's true magnitude and position to
                // one decimal.
                if (!r.IsFinal) continue;
                EXPECT_EQ(Text(served->Json, "is_final"), QStringLiteral("true"));
                EXPECT_EQ(Text(served->Json, "magunitude"), QString::number(quake.Magnitude, 'f', 1));
                EXPECT_EQ(Text(served->Json, "latitude"), QString::number(quake.Latitude, 'f', 1));
                EXPECT_EQ(Text(served->Json, "longitude"), QString::number(quake.Longitude, 'f', 1));
            }
        }
        EXPECT_EQ(ids[0].size(), 14);
        EXPECT_EQ(ids[1].size(), 14);
        EXPECT_NE(ids[0], ids[1]);

        // Every answer is one of the two events, never a report from the future, never an older report
        // of an event than one already answered; the events take turns, and both end.
        std::map<QString, int> newest;
        // Records each change of the report ID between consecutive report answers. A, B, A already
        // makes three turns, which only interleaved events can produce.
        std::vector<QString> turns;
        for (const TAnswer& a : answers) {
            if (a.NoData) continue;
            SCOPED_TRACE(FormatDateTime(QStringLiteral("hh:nn:ss"), a.Second).toStdString());
            const QString id = Text(a.Json, "report_id");
            EXPECT_TRUE(id == ids[0] || id == ids[1]) << id.toStdString();
            EXPECT_LE(StrToDateTimeEx(Text(a.Json, "request_time")), a.Second + 1e-9);
            const int number = Text(a.Json, "report_num").toInt();
            // newest starts at 0 for an unseen ID, so any first report passes, and after that an
            // event's number may never go back.
            EXPECT_GE(number, newest[id]);
            newest[id] = number;
            if (turns.empty() || turns.back() != id) turns.push_back(id);
        }
        EXPECT_GE(turns.size(), 3u) << "the events do not overlap";
        // The last second answered holds no data, so both events have ended within the 240 s.
        EXPECT_TRUE(answers.back().NoData);

        // Until the other event's first report, the answers are those of the first event alone.
        TSimConfig alone = config;
        // The same config without the extra quake gives the one-event server to compare against.
        alone.MoreQuakes.clear();
        const TSimServer single(alone);
        // This is the second at which the other event's first report is issued. Before it, the
        // two-event server must answer byte for byte like the single one.
        const TDateTime otherFirst =
            IncSecond(sim.OriginTime(1), sim.EEWSeries(1)->Reports().front().IssueAfterOrigin);
        for (const TAnswer& a : answers)
            if (a.Second < otherFirst - 1e-9) {
                EXPECT_EQ(sim.EEWData(a.Second), single.EEWData(a.Second));
            }
    }
}

TEST_F(TSimTest, FurtherQuakeOutOfRangeIsLeftOut) {
    TSimConfig config;
    config.Scenario = TSimScenario::ssQuake;
    // Of the two extra quakes only the magnitude differs: the 12.0 one is left out, and the 6.0
    // one becomes quake 1.
    config.MoreQuakes = {{33.0, 131.0, 10, 12.0, 0, 25}, {33.0, 131.0, 10, 6.0, 0, 25}};
    const TSimServer& sim = StartSim(config);
    ASSERT_EQ(sim.QuakeCount(), 2u);
    // The origin offset of the kept quake is honoured: 25 s after the start.
    EXPECT_EQ(sim.OriginTime(1), SecondAfterStart(25));
    EXPECT_EQ(sim.EEWSeries(1)->Reports().back().Magnitude, 6.0);
    // Quake index 2 would have been the dropped quake, and it has no series.
    EXPECT_EQ(sim.EEWSeries(2), nullptr);
    // The log lines are written under FLogLock, so they are read under it too; the dropped quake
    // is reported as further earthquake 1.
    std::lock_guard lock(FLogLock);
    EXPECT_TRUE(std::any_of(FLogLines.begin(), FLogLines.end(), [](const QString& Line) {
        return Line.contains(QStringLiteral("further earthquake 1"));
    }));
}
