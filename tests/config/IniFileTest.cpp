/*
 * Tests TMemIniFile, an in-memory INI file loaded from a path, read and changed through section
 * and key calls, and written back by UpdateFile, or on destruction when AutoSave is on. The cases
 * cover parsing of untidy files, typed reads with their fallbacks, write order and line endings,
 * case-insensitive names, file permissions and the Modified flag. That flag is left false by a
 * load, set by a write and cleared only by a good save. Path names the file inside the fixture's
 * home folder.
 */
#include "config/IniFile.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>

#include <limits>

#include <sys/stat.h>

namespace {

class IniFileTest : public TTolvoTest {
protected:
    QString Path(const QString& Name = QStringLiteral("Tolvo.ini")) const { return FHome.filePath(Name); }

    // Writes the bytes exactly as given, so tests can feed a BOM, mixed line ends and junk lines.
    void WriteRaw(const QByteArray& Data) const {
        QFile F(Path());
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Data);
    }

    // Returns an empty array when the file cannot be opened.
    QByteArray ReadRaw() const {
        QFile F(Path());
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }
};

TEST_F(IniFileTest, ReadsBomCrlfCommentsJunkAndDuplicates) {
    // Holds a UTF-8 BOM, a key before any section, ; and # comments, a padded key and value, lines
    // with no key, LF mixed with CRLF, and a second section whose name differs only in case.
    WriteRaw("\xEF\xBB\xBF"
             "orphan=before any section\r\n"
             "[Basic]\r\n"
             "; a comment\r\n"
             "# another\r\n"
             "  Key = Value with spaces  \r\n"
             "a line without equals\r\n"
             "=no key\r\n"
             "Num=12\n"
             "[Other]\n"
             "A=1\n"
             "[basic]\n"
             "KEY=second wins not\n"
             "New=x\n"
             "Empty=\n");
    TMemIniFile Ini(Path());
    // [basic] merges into Basic and keeps the first spelling; section names compare without case.
    EXPECT_EQ(Ini.ReadSections(), QStringList({QStringLiteral("Basic"), QStringLiteral("Other")}));
    // New and Empty from the repeated section join the end of Basic's keys, and the repeated KEY
    // keeps its first value.
    EXPECT_EQ(Ini.ReadSection(QStringLiteral("BASIC")),
              QStringList({QStringLiteral("Key"), QStringLiteral("Num"), QStringLiteral("New"),
                           QStringLiteral("Empty")}));
    EXPECT_EQ(Ini.ReadString(QStringLiteral("basic"), QStringLiteral("key"), QString()),
              QStringLiteral("Value with spaces"));
    EXPECT_EQ(Ini.ReadInteger(QStringLiteral("Basic"), QStringLiteral("Num"), 0), 12);
    // An empty value is a value: the string default is not used, the number default is.
    EXPECT_EQ(Ini.ReadString(QStringLiteral("Basic"), QStringLiteral("Empty"), QStringLiteral("d")),
              QString());
    EXPECT_EQ(Ini.ReadInteger(QStringLiteral("Basic"), QStringLiteral("Empty"), 7), 7);
    // The orphan key before any section is dropped.
    EXPECT_FALSE(Ini.ValueExists(QStringLiteral("Basic"), QStringLiteral("orphan")));
    // Loading is not a change.
    EXPECT_FALSE(Ini.Modified());
}

TEST_F(IniFileTest, TypedReadsFallBackToDefaultOnBadText) {
    // Integers take a $ hex prefix and surrounding spaces. $FFFFFFFF wraps to −1 as 32-bit but
    // stays 4294967295 as 64-bit, and 3000000000 overflows int, so it falls back. Floats accept no
    // hex, no comma, no nan and no overflowing 1e999. The bool default is true, so only 0 and
    // False show a false result.
    const struct {
        const char* Text;
        int Int;
        std::int64_t Int64;
        double Float;
        bool Bool;
    } cases[] = {
        // text, ReadInteger(-7), ReadInt64(-7), ReadFloat(-0.5), ReadBool(true)
        {"12", 12, 12, 12, true},
        {" -3 ", -3, -3, -3, true},
        {"0", 0, 0, 0, false},
        {"$10", 16, 16, -0.5, true},
        {"$FFFFFFFF", -1, 0xFFFFFFFFLL, -0.5, true},
        {"3000000000", -7, 3000000000LL, 3e9, true},
        {"0.25", -7, -7, 0.25, true},
        {"1,5", -7, -7, -0.5, true},
        {"abc", -7, -7, -0.5, true},
        {"", -7, -7, -0.5, true},
        {"nan", -7, -7, -0.5, true},
        {"1e999", -7, -7, -0.5, true},
        {"False", -7, -7, -0.5, false},
        {"TRUE", -7, -7, -0.5, true},
    };
    TMemIniFile Ini;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // The same key is overwritten in each case, so every read sees only this case's text.
        Ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QString::fromUtf8(c.Text));
        EXPECT_EQ(Ini.ReadInteger(QStringLiteral("S"), QStringLiteral("K"), -7), c.Int);
        EXPECT_EQ(Ini.ReadInt64(QStringLiteral("S"), QStringLiteral("K"), -7), c.Int64);
        EXPECT_DOUBLE_EQ(Ini.ReadFloat(QStringLiteral("S"), QStringLiteral("K"), -0.5), c.Float);
        EXPECT_EQ(Ini.ReadBool(QStringLiteral("S"), QStringLiteral("K"), true), c.Bool);
    }
}

TEST_F(IniFileTest, KeepsOrderAppendsNewKeysAndWritesCrlf) {
    WriteRaw("[B]\nZeta=1\nalpha=2\n[A]\nx=1\n");
    TMemIniFile Ini(Path());
    Ini.WriteString(QStringLiteral("b"), QStringLiteral("ALPHA"),
                    QStringLiteral("3")); // existing key keeps its case
    // New keys go after the existing ones in their section, and a new section goes after all
    // others.
    Ini.WriteInteger(QStringLiteral("B"), QStringLiteral("Beta"), 4);
    Ini.WriteBool(QStringLiteral("C"), QStringLiteral("On"), true);
    Ini.WriteFloat(QStringLiteral("C"), QStringLiteral("F"), 0.1);
    Ini.WriteInt64(QStringLiteral("C"), QStringLiteral("Big"), 5000000000LL);
    Ini.WriteString(QStringLiteral("C"), QStringLiteral("Text"), QStringLiteral("日本語"));
    EXPECT_TRUE(Ini.Modified());
    ASSERT_TRUE(Ini.UpdateFile());
    EXPECT_FALSE(Ini.Modified());
    // Lines end in CRLF with a blank line after each section; 0.1 is written in its short form and
    // the text as UTF-8.
    EXPECT_EQ(QString::fromUtf8(ReadRaw()),
              QStringLiteral("[B]\r\nZeta=1\r\nalpha=3\r\nBeta=4\r\n\r\n"
                             "[A]\r\nx=1\r\n\r\n"
                             "[C]\r\nOn=1\r\nF=0.1\r\nBig=5000000000\r\nText=日本語\r\n\r\n"));
}

TEST_F(IniFileTest, LineBreaksInValuesCannotInjectLines) {
    {
        // This object is freed before reading back, so the second one sees only what was saved.
        TMemIniFile Ini(Path());
        Ini.WriteString(QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("x\r\n[Evil]\nB=1"));
        ASSERT_TRUE(Ini.UpdateFile());
    }
    TMemIniFile Ini(Path());
    EXPECT_EQ(Ini.ReadSections(), QStringList(QStringLiteral("A")));
    // The CRLF pair and the lone LF each became one space, so the file holds one line and one
    // section.
    EXPECT_EQ(Ini.ReadString(QStringLiteral("A"), QStringLiteral("K"), QString()),
              QStringLiteral("x [Evil] B=1"));
}

TEST_F(IniFileTest, EraseDeleteAndExists) {
    TMemIniFile Ini(Path());
    EXPECT_TRUE(Ini.ReadSections().isEmpty()); // missing file
    Ini.WriteString(QStringLiteral("A"), QStringLiteral("K1"), QStringLiteral("1"));
    Ini.WriteString(QStringLiteral("A"), QStringLiteral("K2"), QStringLiteral("2"));
    Ini.WriteString(QStringLiteral("B"), QStringLiteral("K"), QStringLiteral("3"));
    // Delete and erase match names without case, as reads do.
    Ini.DeleteKey(QStringLiteral("a"), QStringLiteral("k1"));
    EXPECT_FALSE(Ini.ValueExists(QStringLiteral("A"), QStringLiteral("K1")));
    EXPECT_TRUE(Ini.ValueExists(QStringLiteral("A"), QStringLiteral("k2")));
    Ini.EraseSection(QStringLiteral("b"));
    EXPECT_FALSE(Ini.SectionExists(QStringLiteral("B")));
    // A key in an erased section falls back to the default.
    EXPECT_EQ(Ini.ReadString(QStringLiteral("B"), QStringLiteral("K"), QStringLiteral("gone")),
              QStringLiteral("gone"));
}

// The settings may hold passwords: the file is its owner's alone, also when it existed with wider
// rights before.
TEST_F(IniFileTest, SavedFileIsReadableByItsOwnerOnly) {
    const QString path = FHome.filePath(QStringLiteral("Tolvo.ini"));
    // The rule must hold both for a new file and for an older one that gave group and others read
    // rights.
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed);
        if (existed) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("[A]\r\nB=1\r\n");
            old.close();
            ASSERT_TRUE(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                           QFileDevice::ReadOther));
        } else {
            QFile::remove(path);
        }
        TMemIniFile ini(path);
        ini.WriteString(QStringLiteral("Twitter"), QStringLiteral("Token"), QStringLiteral("secret"));
        ASSERT_TRUE(ini.UpdateFile());
        struct stat info {};
        ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &info), 0);
        // Only owner read and write remain, 0600, whatever the old bits were.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

TEST_F(IniFileTest, FailedSaveIsReportedAndKeepsOldFile) {
    // The parent folders do not exist, so the save cannot succeed.
    TMemIniFile Bad(FHome.filePath(QStringLiteral("no/such/folder/Tolvo.ini")));
    Bad.WriteString(QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("1"));
    EXPECT_FALSE(Bad.UpdateFile());
    // The failure goes to the error log under the method's name.
    EXPECT_TRUE(
        ReadLog(QStringLiteral("TolvoError.log")).contains(QStringLiteral("TMemIniFile.UpdateFile: ")));
    // Modified stays set, so the unsaved change is still known.
    EXPECT_TRUE(Bad.Modified());
}

TEST_F(IniFileTest, AutoSaveWritesOnlyWhenChanged) {
    {
        TMemIniFile Ini(Path());
        // An untouched file with AutoSave writes nothing, not even an empty file.
        Ini.SetAutoSave(true);
    }
    EXPECT_FALSE(QFile::exists(Path()));
    {
        TMemIniFile Ini(Path());
        Ini.SetAutoSave(true);
        Ini.WriteString(QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("v"));
    }
    // The destructor saved the change because AutoSave was on and the file was modified.
    EXPECT_EQ(TMemIniFile(Path()).ReadString(QStringLiteral("A"), QStringLiteral("K"), QString()),
              QStringLiteral("v"));
}

} // namespace
