// Every input kept under tests/fuzz-regressions/<target>/ (findings of scripts/fuzz, and the
// hostile inputs the program was mended for) replayed through its parser in the normal test run,
// under the sanitizers of the test build.

#include "FuzzTargets.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QString RegressionsDir() {
    return QStringLiteral(TOLVO_FUZZ_REGRESSIONS);
}

class FuzzRegressionTest : public TTolvoTest {};

TEST_F(FuzzRegressionTest, EveryKeptInputPassesItsParser) {
    int replayed = 0;
    for (const TFuzzTarget& target : FuzzTargets) {
        const QDir dir(RegressionsDir() + u'/' + QString::fromLatin1(target.Name));
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            SCOPED_TRACE(std::string(target.Name) + "/" + name.toStdString());
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray data = file.readAll();
            target.Run(reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size()));
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0) << "no inputs under " << RegressionsDir().toStdString();
}

} // namespace
