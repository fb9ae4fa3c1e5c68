/*
 * Keeps named secret texts in the desktop keyring through QtKeychain, together with an in-memory
 * copy of every value written or read, so the program keeps working without a keyring. Each call
 * runs one keychain job to its end on a local event loop. The first time-out or error switches the
 * store to memory only for the rest of its life, and this is logged once. Migrate moves
 * credentials from the options object into two JSON token texts in the store, and blanks the
 * option values only after the keyring accepted the write.
 */
#include "SecretStore.h"

#include "config/Options.h"
#include "core/Log.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

// A keyring that does not answer within this time counts as missing.
constexpr int KeyringTimeoutMs = 10000;

// Runs Job to its end on a local event loop; false on a time-out.
bool RunJob(QKeychain::Job& Job) {
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&Job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(KeyringTimeoutMs, &loop, &QEventLoop::quit);
    Job.start();
    // A job that already finished inside start() skips the loop, which would otherwise sit until
    // the timer fires.
    if (!finished) loop.exec();
    return finished;
}

} // namespace

TSecretStore::TSecretStore(QString Service)
    : FService(std::move(Service)) {}

void TSecretStore::KeyringFailed(const QString& Why) {
    if (FNoKeyring) return;
    FNoKeyring = true;
    AddErrorLog(
        QStringLiteral("TSecretStore"),
        QStringLiteral("no keyring (%1): the posting tokens are kept in memory until the program ends")
            .arg(Why));
}

bool TSecretStore::Write(const QString& Key, const QString& Value) {
    // The memory copy is taken first, so Read still finds the value when the keyring then fails.
    FMemory.insert(Key, Value);
    if (FNoKeyring) return false;
    QKeychain::WritePasswordJob job(FService);
    // The job lives on the stack, so it must not delete itself after finishing. Turning off the
    // insecure fallback means no plain-text copy is written when the keyring refuses.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(Key);
    job.setTextData(Value);
    if (!RunJob(job)) {
        KeyringFailed(QStringLiteral("no answer"));
        return false;
    }
    if (job.error() != QKeychain::NoError) {
        KeyringFailed(job.errorString());
        return false;
    }
    return true;
}

QString TSecretStore::Read(const QString& Key) {
    if (!FNoKeyring) {
        QKeychain::ReadPasswordJob job(FService);
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(Key);
        if (!RunJob(job)) {
            KeyringFailed(QStringLiteral("no answer"));
        } else if (job.error() == QKeychain::NoError) {
            FMemory.insert(Key, job.textData());
            return job.textData();
        } else if (job.error() == QKeychain::EntryNotFound) {
            // A key the keyring does not have is not a failure: the store stays in use, and any
            // value held in memory is returned.
            return FMemory.value(Key);
        } else {
            KeyringFailed(job.errorString());
        }
    }
    return FMemory.value(Key);
}

void TSecretStore::Remove(const QString& Key) {
    FMemory.remove(Key);
    if (FNoKeyring) return;
    QKeychain::DeletePasswordJob job(FService);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(Key);
    // Only a time-out marks the keyring as missing here; an error answer, such as one for a key
    // never stored, is ignored.
    if (!RunJob(job)) KeyringFailed(QStringLiteral("no answer"));
}

namespace {

struct TIniSecret {
    const char* JsonKey;
    QString (TOptionsTwitter::*Get)() const;
    void (TOptionsTwitter::*Set)(const QString&);
};

void Migrate(TOptionsTwitter& Twitter, TSecretStore& Store, const QString& StoreKey,
             const std::initializer_list<TIniSecret>& Items) {
    // A missing or unreadable stored text gives an empty object, so every INI value is then taken.
    QJsonObject tokens = QJsonDocument::fromJson(Store.Read(StoreKey).toUtf8()).object();
    bool any = false;
    for (const TIniSecret& item : Items) {
        const QString value = (Twitter.*item.Get)();
        if (value.isEmpty()) continue;
        any = true;
        // Values already in the keyring win. Where two items share a JSON key, the first non-empty
        // INI value fills it and later ones are dropped.
        if (tokens.value(QLatin1String(item.JsonKey)).toString().isEmpty())
            tokens.insert(QLatin1String(item.JsonKey), value);
    }
    if (!any) return;
    if (!Store.Write(StoreKey, QString::fromUtf8(QJsonDocument(tokens).toJson(QJsonDocument::Compact))))
        return;
    // Every listed setting is blanked, empty ones included, but only after the keyring took the
    // text; a memory-only write returns above and leaves the INI values in place.
    for (const TIniSecret& item : Items)
        (Twitter.*item.Set)(QString());
    AddLog(TLogType::ltInfo, QStringLiteral("MigrateTwitterSecrets"),
           QStringLiteral("the posting credentials moved from the settings file to the keyring"));
}

} // namespace

void MigrateTwitterSecrets(TOptionsTwitter& Twitter, TSecretStore& Store) {
    using T = TOptionsTwitter;
    Migrate(Twitter, Store, V1TokensKey,
            {{"consumer_key", &T::ConsumerKey, &T::SetConsumerKey},
             {"consumer_key_secret", &T::ConsumerKeySecret, &T::SetConsumerKeySecret},
             {"access_token", &T::AccessToken, &T::SetAccessToken},
             {"access_token_secret", &T::AccessTokenSecret, &T::SetAccessTokenSecret},
             {"access_token", &T::v1_AccessToken, &T::Setv1_AccessToken},
             {"access_token_secret", &T::v1_AccessTokenSecret, &T::Setv1_AccessTokenSecret}});
    Migrate(Twitter, Store, V2TokensKey,
            {{"client_id", &T::ClientID, &T::SetClientID},
             {"client_id_secret", &T::ClientSecret, &T::SetClientSecret},
             {"refresh_token", &T::RefreshToken, &T::SetRefreshToken},
             {"bearer_token", &T::BearerToken, &T::SetBearerToken},
             {"bearer_token_obtained_at", &T::BearerObtainedAt, &T::SetBearerObtainedAt}});
}
