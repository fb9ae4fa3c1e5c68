/*
 * Tests the desktop autostart entry. SetUp points XDG_CONFIG_HOME into the fixture's home, so
 * writing, reading and removing the entry never touch the real configuration, and TearDown puts
 * the variable back. SetAutostart writes or removes the entry, AutostartEnabled reads it, and
 * DesktopExecQuote prepares the program path for its Exec line.
 */
#include "support/TestEnv.h"

#include "shell/Autostart.h"

#include <QFile>

namespace {

class AutostartTest : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        // TearDown treats an empty saved value as unset and removes the variable instead of
        // writing an empty one.
        FSaved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", FHome.filePath(QStringLiteral("config")).toUtf8());
    }
    void TearDown() override {
        if (FSaved.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", FSaved);
        TTolvoTest::TearDown();
    }
    QString Entry() const {
        QFile file(AutostartEntryPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QByteArray FSaved;
};

TEST_F(AutostartTest, TheEntryIsTheSettingAndTheDesktopMayDisableIt) {
    EXPECT_EQ(AutostartEntryPath(), FHome.filePath(QStringLiteral("config/autostart/org.tolvo.Tolvo.desktop")));
    EXPECT_FALSE(AutostartEnabled());
    ASSERT_TRUE(SetAutostart(true, QStringLiteral("tolvo")));
    EXPECT_TRUE(AutostartEnabled());
    EXPECT_TRUE(Entry().contains(QStringLiteral("\nExec=tolvo\n")));
    EXPECT_TRUE(Entry().startsWith(QStringLiteral("[Desktop Entry]\nType=Application\n")));
    // A session manager that turns the entry off writes Hidden=true into it.
    QFile file(AutostartEntryPath());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("Hidden=true\n");
    file.close();
    // An entry that exists but holds Hidden=true counts as off.
    EXPECT_FALSE(AutostartEnabled());
    ASSERT_TRUE(SetAutostart(false, QString()));
    EXPECT_FALSE(QFile::exists(AutostartEntryPath()));
    EXPECT_TRUE(SetAutostart(false, QString())) << "removing what is not there is no error";
}

// A plain path stays unchanged and a space adds double quotes. Inside the quotes, dollar, backtick
// and double quote each get two backslashes in front. A percent sign is doubled without quotes.
TEST_F(AutostartTest, ProgramPathsAreQuotedForTheExecLine) {
    const struct {
        const char* Program;
        const char* Exec;
    } cases[] = {
        {"/usr/bin/tolvo", "/usr/bin/tolvo"},
        {"/home/a b/tolvo", "\"/home/a b/tolvo\""},
        {"/opt/$x/to`l\"vo", "\"/opt/\\\\$x/to\\\\`l\\\\\"vo\""},
        {"/opt/100%/tolvo", "/opt/100%%/tolvo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Program);
        EXPECT_EQ(DesktopExecQuote(QString::fromUtf8(c.Program)), QString::fromUtf8(c.Exec));
    }
}

} // namespace
