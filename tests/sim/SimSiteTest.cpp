/*
 * Checks the static site the simulator serves under /tolvo/. The index page must carry the
 * program's version where the version check looks for it, and Topics.dat and LiveCamList2.csv must
 * keep the field layouts their readers split on. Text is gzip-compressed on request, paths cannot
 * leave the site folder, and links are built from the request's Host header only when it is well
 * formed. Each test starts a default simulator and talks to it over HTTP through the fixture's
 * Get.
 */
#include "SimTestSupport.h"

#include <QRegularExpression>
#include <QStringList>

TEST_F(TSimTest, IndexAnnouncesTheLatestVersion) {
    StartSim();
    const auto res = Get("/tolvo/index.html");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    const QString page = QString::fromStdString(res->body);
    // The version check cuts past the first id="lastversion"> and reads up to "</span>".
    const qsizetype at = page.indexOf(QStringLiteral("id=\"lastversion\">"));
    ASSERT_GE(at, 0);
    // 17 is the length of id="lastversion">, so rest begins right after the marker.
    const QString rest = page.mid(at + 17);
    const QString version = rest.left(rest.indexOf(QStringLiteral("</span>")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d+\.\d+\.\d+\.\d+$)")).match(version).hasMatch())
        << version.toStdString();
    EXPECT_EQ(version, QStringLiteral(TOLVO_VERSION_TEXT));
    // The bare folder path serves the same page as index.html.
    EXPECT_EQ(Get("/tolvo/")->body, res->body);
}

TEST_F(TSimTest, TopicsAreStampedTabSeparatedRecords) {
    const TSimServer& sim = StartSim();
    const auto res = Get("/tolvo/Topics.dat");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    const QStringList lines =
        QString::fromUtf8(QByteArray::fromStdString(res->body)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    const QRegularExpression stamp(QStringLiteral(R"(^\d{14}$)"));
    // The first line is a lone 14-digit stamp; each later line is a record.
    EXPECT_TRUE(stamp.match(lines[0]).hasMatch());
    bool linked = false;
    for (const QString& line : lines.mid(1)) {
        SCOPED_TRACE(line.toStdString());
        const QStringList fields = line.split(u'\t');
        // Each record has a stamp, a non-empty title, a link and one more field, separated by
        // tabs.
        ASSERT_EQ(fields.size(), 4);
        EXPECT_TRUE(stamp.match(fields[0]).hasMatch());
        EXPECT_FALSE(fields[1].isEmpty());
        // Links point at the site as served.
        EXPECT_FALSE(fields[2].contains(QStringLiteral("$(")));
        // At least one link must point at this simulator's own base address.
        if (fields[2].startsWith(sim.BaseURL())) linked = true;
    }
    EXPECT_TRUE(linked);
}

TEST_F(TSimTest, LiveCameraCatalogueHasItsVersionStamp) {
    StartSim();
    const auto res = Get("/tolvo/LiveCamList2.csv");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    // The body starts with three fixed bytes, which are stripped before the text is split into
    // lines.
    EXPECT_EQ(res->body.substr(0, 3), "\xEF\xBB\xBF");
    const QStringList lines =
        QString::fromUtf8(QByteArray::fromStdString(res->body.substr(3))).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    const QStringList header = lines[0].trimmed().split(u',');
    // Eight named columns plus a ninth header field that holds the catalogue's stamp as an
    // integer.
    ASSERT_EQ(header.size(), 9);
    EXPECT_EQ(header.mid(0, 8).join(u','),
              QStringLiteral("Enabled,Code,Prefecture,City,VideoID,Latitude,Longitude,KeyWord"));
    bool ok = false;
    // Newer than the catalogue built into the program, so that it replaces it.
    EXPECT_GT(header[8].toLongLong(&ok), 1683657468LL);
    EXPECT_TRUE(ok);
    const QRegularExpression fourDecimals(QStringLiteral(R"(^-?\d+\.\d{4}$)"));
    for (const QString& line : lines.mid(1)) {
        SCOPED_TRACE(line.toStdString());
        const QStringList f = line.split(u',');
        ASSERT_EQ(f.size(), 8);
        // The code column must be an integer; ok is reused for each check.
        f[1].toInt(&ok);
        EXPECT_TRUE(ok);
        // A video id has 11 characters, or 24 when it starts with UC.
        EXPECT_TRUE(f[4].size() == 11 || (f[4].size() == 24 && f[4].startsWith(QStringLiteral("UC"))));
        // Latitude and longitude are written with exactly four decimals, optionally negative.
        EXPECT_TRUE(fourDecimals.match(f[5]).hasMatch());
        EXPECT_TRUE(fourDecimals.match(f[6]).hasMatch());
    }
}

TEST_F(TSimTest, SiteTextIsCompressedForClientsThatAskAndPathsStayInside) {
    StartSim();
    const auto plain = Get("/tolvo/index.html");
    auto client = Client();
    // Decompression is off so the raw compressed body can be compared with the plain one.
    client.set_decompress(false);
    const auto gzipped = client.Get("/tolvo/index.html", {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(plain && gzipped);
    EXPECT_EQ(gzipped->get_header_value("Content-Encoding"), "gzip");
    EXPECT_LT(gzipped->body.size(), plain->body.size());
    // A parent step, a current-folder step, a missing file and a percent-encoded escape all answer
    // 404; even the ./ form of an existing page is refused.
    for (const char* path : {"/tolvo/../CMakeLists.txt", "/tolvo/./index.html", "/tolvo/nosuch.html",
                             "/tolvo/..%2F..%2Fetc%2Fpasswd"}) {
        SCOPED_TRACE(path);
        const auto res = Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404);
    }
}

TEST_F(TSimTest, SiteLinksFollowAPlainHostOnly) {
    const TSimServer& sim = StartSim();
    const struct {
        const char* Host;
        std::string Expected;
    } cases[] = {{"tolvo.example:8080", "http://tolvo.example:8080/tolvo/"},
                 {"[::1]:18080", "http://[::1]:18080/tolvo/"},
                 {"bad host\"<br>", sim.BaseURL().toStdString() + "tolvo/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Host);
        const auto res = Get("/tolvo/Topics.dat", {{"Host", c.Host}});
        ASSERT_TRUE(res);
        // The leading tab anchors the match to the start of the link field.
        EXPECT_NE(res->body.find("\t" + c.Expected), std::string::npos);
    }
}
