/*
 * Tests the reversible scrambling of stored secrets. Encrypt must give Base64-shaped text that is
 * not the plain Base64 of the UTF-8 bytes, and Decrypt must turn it back into the input. A fixed
 * known pair pins the output, and empty input stays empty. Bad input decrypts to empty and adds a
 * "Decrypt: " entry to the error log, which the fixture lets the tests read back.
 */
#include "core/Log.h"
#include "core/Scramble.h"
#include "core/Clock.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QRegularExpression>

namespace {

class ScrambleTest : public TTolvoTest {};

TEST_F(ScrambleTest, RoundTripsAnyText) {
    // The cases cover one character, punctuation and quotes, Japanese text, characters outside the
    // Basic Multilingual Plane, accented letters and long runs of one letter.
    const QString cases[] = {
        QStringLiteral("a"),
        QStringLiteral("password"),
        QStringLiteral("p@ss w0rd!\t\"'\\"),
        QStringLiteral("緊急地震速報 震度5強"),
        QString::fromUtf16(u"🌊 ok \U0010FFFF"),
        QStringLiteral("ÄÖÜ é ñ"),
        QString(300, u'x'),
        QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")
            .repeated(5),
    };
    // This matches only non-empty Base64, which is why the empty case is checked in its own test
    // below.
    static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$"));
    for (const QString& s : cases) {
        SCOPED_TRACE(s.toStdString());
        const QString scrambled = Encrypt(s);
        EXPECT_TRUE(base64.match(scrambled).hasMatch()) << scrambled.toStdString();
        EXPECT_NE(scrambled, QString::fromLatin1(s.toUtf8().toBase64())); // not plain Base64
        EXPECT_EQ(Decrypt(scrambled), s);
    }
    // A good round trip must log nothing.
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).isEmpty());
}

TEST_F(ScrambleTest, StoredSecretsStayReadable) {
    // Secrets already written to Tolvo.ini must decode with every later build: the key and constants
    // are part of the file format.
    EXPECT_EQ(Encrypt(QStringLiteral("password")), QStringLiteral("SsWYEWN+t5s="));
    EXPECT_EQ(Decrypt(QStringLiteral("SsWYEWN+t5s=")), QStringLiteral("password"));
}

TEST_F(ScrambleTest, EmptyStaysEmpty) {
    EXPECT_EQ(Encrypt(QString()), QString());
    EXPECT_EQ(Decrypt(QString()), QString());
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).isEmpty());
}

TEST_F(ScrambleTest, DecryptOfBadTextIsEmptyAndLogged) {
    // "password" is made only of Base64 letters, yet it still decrypts to empty and is logged.
    const QString cases[] = {QStringLiteral("not base64!"), QStringLiteral("ab$d"), QStringLiteral("秘密"),
                             QStringLiteral("password")};
    for (const QString& s : cases) {
        SCOPED_TRACE(s.toStdString());
        ResetLogState(); // each case on its own: the same message again at once would only be counted
        EXPECT_EQ(Decrypt(s), QString());
        EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).contains(QStringLiteral("Decrypt: ")));
        // Removing the log file means the next case's check sees only its own entry.
        QFile::remove(FHome.filePath(QStringLiteral("TolvoError.log")));
    }
}

} // namespace
