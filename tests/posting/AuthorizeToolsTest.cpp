/*
 * Checks the scope filter, the bold-text conversion and the file-size text of the authorization
 * tools.
 */
#include "support/TestEnv.h"

#include "posting/AuthorizeTools.h"

TEST(AuthorizeToolsTest, ScopesFollowTheTable) {
    // The expected strings below follow the table's order; its size is pinned at twenty.
    ASSERT_EQ(ScopeTable().size(), 20u);
    const struct {
        const char* Scopes;
        const char* Applied;
    } cases[] = {
        // Unchanged words come back in table order; words outside the table are dropped.
        {"offline.access media.write tweet.read", "tweet.read offline.access media.write"},
        {"Tweet.Write  USERS.READ nonsense", "tweet.write users.read"},
        {"", ""},
        {"tweet.read tweet.write users.read offline.access media.write",
         "tweet.read tweet.write users.read offline.access media.write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Scopes);
        // Case is ignored and extra spaces vanish, so "Tweet.Write  USERS.READ" comes back
        // lower-case with single spaces.
        EXPECT_EQ(ScopesText(ScopesChecked(QString::fromUtf8(c.Scopes))), QString::fromUtf8(c.Applied));
    }
}

TEST(AuthorizeToolsTest, BoldLettersAndSizes) {
    const QString bold = BoldText(QStringLiteral("Ab1 地震"));
    // Letters and digits become characters beyond U+FFFF, each two UTF-16 units long; other
    // characters stay as they are.
    ASSERT_EQ(bold.size(), 3 * 2 + 3); // three surrogate pairs, the space and two kanji
    EXPECT_EQ(bold.toUcs4().mid(0, 3), QList<uint>({0x1D5D4, 0x1D5EF, 0x1D7ED}));
    EXPECT_TRUE(bold.endsWith(QStringLiteral(" 地震")));
    EXPECT_EQ(BoldText(QStringLiteral("Zz09")).toUcs4(), QList<uint>({0x1D5ED, 0x1D607, 0x1D7EC, 0x1D7F5}));
    const struct {
        qint64 Bytes;
        const char* Text;
    } sizes[] = {{1048576, "1.0MB"}, {1048575, "1024.0KB"}, {0, "0.0KB"}, {3 * 1048576 + 524288, "3.5MB"}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.Bytes);
        EXPECT_EQ(FileSizeText(s.Bytes), QString::fromUtf8(s.Text));
    }
}
