#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The cryptographic and encoding pieces of the posting service's two authorisation schemes. Pure
// functions, any thread.

// RFC 3986 percent-encoding: A-Z, a-z, 0-9 and "-._~" kept, every other byte of the UTF-8 text as
// "%" and two upper-case hexadecimal digits.
QString PercentEncode(const QString& Text);
QString PercentDecode(const QString& Text);

// Length characters drawn uniformly from Alphabet with the system's cryptographic random source.
QString RandomText(int Length, const QString& Alphabet);
inline const QString NonceAlphabet =
    QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
inline const QString PkceAlphabet =
    QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890");

QByteArray HmacSha1(const QByteArray& Key, const QByteArray& Data);
QByteArray Sha256(const QByteArray& Data);

// The PKCE code challenge of Verifier: the verifier itself for "plain", otherwise S256 (base64url of
// the SHA-256 digest without padding).
QString PkceChallenge(const QString& Verifier, const QString& Method);

// One OAuth 1.0a signature. Params are the request's own parameters (query and form fields) as
// name=value pairs already percent-encoded; the oauth_ protocol parameters are added here.
struct TOAuth1Input {
    QString Method; // "GET" or "POST"
    QString URL;    // without query
    QList<QPair<QString, QString>> Params;
    QString ConsumerKey;
    QString ConsumerSecret;
    QString Token; // empty: no oauth_token
    QString TokenSecret;
    QString Nonce;
    QString Timestamp;
};

struct TOAuth1Signature {
    QString BaseString;
    QString Signature; // Base64, not yet percent-encoded
    QString Header;    // the Authorization header value, "OAuth " + items
};

TOAuth1Signature SignOAuth1(const TOAuth1Input& Input);

// Splits "a=1&b=2" into pairs as they are (no decoding); a part without "=" gets an empty value.
QList<QPair<QString, QString>> SplitParams(const QString& Text);

// An Authorization header "OAuth k="v",..." read back into its pairs (values percent-decoded).
QList<QPair<QString, QString>> ParseOAuthHeader(const QString& Header);

// Text with the values of every token-like field (JSON keys or form fields named access_token,
// refresh_token, oauth_token, oauth_token_secret, oauth_verifier, code_verifier, bearer_token) replaced
// by "***", so that an answer can be logged without handing out a credential.
QString RedactSecrets(const QString& Text);
