#pragma once

#include <QHash>
#include <QString>

class TOptionsTwitter;

// The posting credentials and tokens in the desktop's keyring (Secret Service, through QtKeychain),
// never in Tolvo.ini. Without a running keyring they live in memory until the program ends; that is
// said once in the error log.
//
// Main thread only: every call waits for the keyring's answer on a local event loop.
class TSecretStore final {
public:
    explicit TSecretStore(QString Service = QStringLiteral("Tolvo"));

    // True when the keyring took the value; false: it is kept in memory only.
    bool Write(const QString& Key, const QString& Value);
    // The stored value, empty when there is none.
    QString Read(const QString& Key);
    void Remove(const QString& Key);
    // False once the keyring failed to answer (the values then live in memory).
    bool KeyringAvailable() const { return !FNoKeyring; }

private:
    void KeyringFailed(const QString& Why);

    QString FService;
    bool FNoKeyring = false;
    QHash<QString, QString> FMemory;
};

// Keys under which the token texts are stored.
inline const QString V1TokensKey = QStringLiteral("Twitter/v1_Tokens");
inline const QString V2TokensKey = QStringLiteral("Twitter/v2_Tokens");

// Moves the scrambled credentials that older settings kept in the INI store into Store: each token
// text that has any INI value is merged into what the keyring already holds and written there; once
// the keyring took it, the INI values are blanked. Without a keyring the INI values stay where they
// are, so nothing is lost. Main thread.
void MigrateTwitterSecrets(TOptionsTwitter& Twitter, TSecretStore& Store);
