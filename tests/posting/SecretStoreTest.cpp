/*
 * Checks how posting credentials are kept: in the desktop keyring when one answers, otherwise in
 * memory while the settings file keeps its copy. The first two tests need a real keyring and skip
 * unless TOLVO_KEYRING is set. The third cuts off the session bus so that no keyring can answer.
 * Migration is tested by writing scrambled tokens through TOptions and opening them again. They
 * are then handed to MigrateTwitterSecrets with a store, and the test checks the store, the
 * options and the raw settings text.
 */
#include "support/TestEnv.h"

#include "posting/SecretStore.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "core/Scramble.h"

#include <QCoreApplication>
#include <QFile>

namespace {

// Any non-empty TOLVO_KEYRING counts as a keyring being present; the value itself is never read.
bool KeyringHere() {
    return !qEnvironmentVariableIsEmpty("TOLVO_KEYRING");
}

// Returns the raw settings text, so a test can look for a scrambled value directly; gives an empty
// string when the file cannot be opened.
QString IniText() {
    QFile file(AppDir + QStringLiteral("/Tolvo.ini"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TSecretStoreTest : public TTolvoTest {};

TEST_F(TSecretStoreTest, KeyringKeepsTheTokens) {
    if (!KeyringHere()) GTEST_SKIP() << "runs under tests/posting/with-keyring.sh";
    // The process id keeps this keyring entry apart from other runs that share the same keyring.
    const QString service = QStringLiteral("TolvoTest-%1").arg(QCoreApplication::applicationPid());
    {
        TSecretStore store(service);
        ASSERT_TRUE(store.Write(V2TokensKey, QStringLiteral(R"({"bearer_token":"B-1"})")));
        EXPECT_TRUE(store.KeyringAvailable());
    }
    // A new store (a new run of the program) reads it back from the keyring, not from memory.
    TSecretStore again(service);
    EXPECT_EQ(again.Read(V2TokensKey), QStringLiteral(R"({"bearer_token":"B-1"})"));
    // The removal is checked through a third, fresh store, so the empty result comes from the
    // keyring and not from the store that removed it.
    again.Remove(V2TokensKey);
    EXPECT_TRUE(TSecretStore(service).Read(V2TokensKey).isEmpty());
}

TEST_F(TSecretStoreTest, ScrambledIniValuesMoveIntoTheKeyring) {
    if (!KeyringHere()) GTEST_SKIP() << "runs under tests/posting/with-keyring.sh";
    const QString service = QStringLiteral("TolvoMigrate-%1").arg(QCoreApplication::applicationPid());
    {
        TOptions options;
        options.FOptionsTwitter->SetClientID(QStringLiteral("client-1"));
        options.FOptionsTwitter->SetRefreshToken(QStringLiteral("refresh-SECRET-1"));
        options.FOptionsTwitter->SetBearerToken(QStringLiteral("bearer-SECRET-1"));
        options.FOptionsTwitter->SetConsumerKey(QStringLiteral("consumer-1"));
        options.FOptionsTwitter->SetAccessTokenSecret(QStringLiteral("access-SECRET-1"));
        // WriteAll puts the scrambled values into the settings file, which the next TOptions reads
        // back.
        options.WriteAll();
    }
    ASSERT_FALSE(IniText().isEmpty());
    {
        TOptions options;
        // Readable once from the old settings...
        EXPECT_EQ(options.FOptionsTwitter->RefreshToken(), QStringLiteral("refresh-SECRET-1"));
        TSecretStore store(service);
        // Migration copies the client id and refresh token into the v2 entry and the access secret
        // into the v1 entry, then blanks the option, as the checks below expect.
        MigrateTwitterSecrets(*options.FOptionsTwitter, store);
        // Writing again saves the blanked values, which the fresh TOptions at the end reads back.
        options.WriteAll();
        const QString v2 = store.Read(V2TokensKey);
        EXPECT_TRUE(v2.contains(QLatin1String("refresh-SECRET-1")));
        EXPECT_TRUE(v2.contains(QLatin1String("client-1")));
        EXPECT_TRUE(store.Read(V1TokensKey).contains(QLatin1String("access-SECRET-1")));
        EXPECT_TRUE(options.FOptionsTwitter->RefreshToken().isEmpty());
        store.Remove(V1TokensKey);
        store.Remove(V2TokensKey);
    }
    // ...and blanked afterwards.
    const QString ini = IniText();
    EXPECT_EQ(TOptions().FOptionsTwitter->BearerToken(), QString());
    EXPECT_FALSE(ini.contains(Encrypt(QStringLiteral("bearer-SECRET-1"))));
}

TEST_F(TSecretStoreTest, WithoutKeyringTokensLiveInMemoryAndTheIniKeepsThem) {
    // Pointing the session bus at a path that does not exist leaves the store no keyring to reach.
    TScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tolvo-no-bus");
    TOptions options;
    options.FOptionsTwitter->SetRefreshToken(QStringLiteral("refresh-2"));
    TSecretStore store(QStringLiteral("TolvoNoBus"));
    // Write reports false without a keyring, yet the Read below still returns the value, which is
    // kept in memory.
    EXPECT_FALSE(store.Write(V1TokensKey, QStringLiteral("{}")));
    EXPECT_FALSE(store.KeyringAvailable());
    EXPECT_EQ(store.Read(V1TokensKey), QStringLiteral("{}"));
    MigrateTwitterSecrets(*options.FOptionsTwitter, store);
    // Nothing is lost: the old value stays until a keyring takes it.
    EXPECT_EQ(options.FOptionsTwitter->RefreshToken(), QStringLiteral("refresh-2"));
    EXPECT_TRUE(store.Read(V2TokensKey).contains(QLatin1String("refresh-2")));
    const QString errors = ReadLog(LogFileName(TLogType::ltError));
    // The failed write and the migration together must log "no keyring" exactly once, and the
    // secret itself must never appear in the error log.
    EXPECT_EQ(errors.count(QLatin1String("no keyring")), 1) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QLatin1String("refresh-2")));
}
