/*
 * Tests three date parsers: StrToDateTimeEx for compact fourteen-digit text, StrToDateTimeEx2 for
 * slashed date-and-time text, and ISO8601ToDateEx for ISO 8601 text converted to Japan time. Each
 * case checks the returned value and, for the first two, whether an error line naming the parser
 * was written to TolvoError.log. Impossible dates and wrong lengths must give 0 with no log line,
 * while non-digit characters in a field give 0 and log.
 */
#include "core/DateParse.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "support/TestEnv.h"

#include <QByteArray>
#include <QFile>

#include <ctime>

namespace {

class DateParseTest : public TTolvoTest {};

// Matches the parser name followed by ": ", so the name appearing elsewhere in the log without
// that separator does not count.
bool ErrorLogged(const QString& Log, const char* Source) {
    return Log.contains(QString::fromUtf8(Source) + QStringLiteral(": "));
}

TEST_F(DateParseTest, CompactDateTimes) {
    const struct {
        const char* Text;
        TDateTime Expected;
        bool Logged;
    } cases[] = {
        {"20240101161000", EncodeDateTime(2024, 1, 1, 16, 10, 0), false},
        {"20241231235959", EncodeDateTime(2024, 12, 31, 23, 59, 59), false},
        {"20240229000000", EncodeDateTime(2024, 2, 29), false},
        {"20260230120000", 0, false}, // 30 February
        {"20250229000000", 0, false}, // not a leap year
        {"20240101240000", 0, false},
        {"2024010116100", 0, false},   // 13 characters
        {"202401011610000", 0, false}, // 15 characters
        {"", 0, false},
        {"2024010116100x", 0, true},
        {"2024-1-1161000", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_DOUBLE_EQ(StrToDateTimeEx(QString::fromUtf8(c.Text)), c.Expected);
        // The log is removed after each case, so a line written by one case is not taken as logged
        // by the next.
        EXPECT_EQ(ErrorLogged(ReadLog(QStringLiteral("TolvoError.log")), "StrToDateTimeEx"), c.Logged);
        QFile::remove(FHome.filePath(QStringLiteral("TolvoError.log")));
    }
}

TEST_F(DateParseTest, SlashedDateTimes) {
    const struct {
        const char* Text;
        TDateTime Expected;
        bool Logged;
    } cases[] = {
        {"2024/01/01 16:10:09", EncodeDateTime(2024, 1, 1, 16, 10, 9), false},
        {"2024-01-01T16:10:09", EncodeDateTime(2024, 1, 1, 16, 10, 9), false}, // separators unchecked
        {"2024/01/01 06:10:09", EncodeDateTime(2024, 1, 1, 6, 10, 9), false},
        {"2024/01/01 6:10:09", EncodeDateTime(2024, 1, 1, 6, 10, 9), false}, // one-digit hour
        {"2024/12/31 9:59:58", EncodeDateTime(2024, 12, 31, 9, 59, 58), false},
        {"2024/02/30 16:10:09", 0, false},
        {"2024/01/01 25:10:09", 0, false},
        {"2024/01/01 16:10", 0, false},
        {"2024/01/01 16:10:09.5", 0, false},
        {"2024/01/01 ab:10:09", 0, true},
        {"2024/01/01 x:10:09", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_DOUBLE_EQ(StrToDateTimeEx2(QString::fromUtf8(c.Text)), c.Expected);
        EXPECT_EQ(ErrorLogged(ReadLog(QStringLiteral("TolvoError.log")), "StrToDateTimeEx2"), c.Logged);
        QFile::remove(FHome.filePath(QStringLiteral("TolvoError.log")));
    }
}

// Runs with the computer's zone set to Japan time (no zone database needed), restored afterwards.
class ISO8601Test : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        FHadTZ = qEnvironmentVariableIsSet("TZ");
        FOldTZ = qgetenv("TZ");
        // In POSIX TZ syntax, "JST-9" means nine hours ahead of UTC; tzset makes the C runtime
        // reread TZ after the change.
        qputenv("TZ", "JST-9");
        tzset();
    }
    void TearDown() override {
        // FHadTZ separates an unset variable from one set to an empty value, which qgetenv alone
        // returns the same way, so the original state is restored exactly.
        if (FHadTZ)
            qputenv("TZ", FOldTZ);
        else
            qunsetenv("TZ");
        tzset();
        TTolvoTest::TearDown();
    }

private:
    bool FHadTZ = false;
    QByteArray FOldTZ;
};

TEST_F(ISO8601Test, ConvertsToJapanTimeOnAnyComputer) {
    const TDateTime t = EncodeDateTime(2024, 1, 1, 16, 10, 0);
    // Each text names the same instant, for example 12:40 at +05:30 is 07:10 UTC, which is 16:10
    // at +09:00.
    const struct {
        const char* Text;
        TDateTime Expected;
    } cases[] = {
        {"2024-01-01T16:10:00+09:00", t},
        {"2024-01-01T07:10:00Z", t},
        {"2024-01-01T02:10:00-05:00", t},
        {"2024-01-01T12:40:00+05:30", t},
        {"2024-01-01T07:10:00", t}, // no zone: UTC
        {"2024-01-01T16:10:00.250+09:00", t + 250 * OneMillisecond},
        {"2024-01-01T16:10:00+09:00_1", t},
        {"2024-01-01T16:10:00+09:00_VXSE53_20240101", t},
        {"2023-12-31T22:10:00-09:00", t},
    };
    // Every case must give the same result under all three computer zones, so the parser may not
    // depend on the local zone.
    for (const char* zone : {"JST-9", "UTC0", "EST5EDT"}) { // the computer's zone changes nothing
        const TScopedZone scoped(zone);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + c.Text);
            EXPECT_NEAR(ISO8601ToDateEx(QString::fromUtf8(c.Text)), c.Expected, 0.1 * OneMillisecond);
        }
    }
    // No case, including those with trailing "_" suffixes, may write an error.
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).isEmpty());
}

TEST_F(ISO8601Test, BadTextGivesZero) {
    const char* cases[] = {"", "_2024-01-01T16:10:00+09:00", "yesterday", "2024-13-01T16:10:00+09:00"};
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        EXPECT_EQ(ISO8601ToDateEx(QString::fromUtf8(c)), 0.0);
    }
    // At least one of the bad texts must log under the ISO8601ToDateEx name.
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).contains(QStringLiteral("ISO8601ToDateEx: ")));
}

} // namespace
