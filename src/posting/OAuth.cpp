/*
 * Builds the encodings, random texts, digests and signatures that the two authorisation schemes
 * need, on top of OpenSSL and Qt. SignOAuth1 combines PercentEncode, the caller's already-encoded
 * parameter pairs and HmacSha1 into a signature base string, a signature and an Authorization
 * header. PkceChallenge turns a RandomText verifier into its challenge through Sha256.
 * ParseOAuthHeader reads such a header back, and RedactSecrets masks credential values before text
 * is logged or written. No state is kept besides function-local statics that are built once.
 */
#include "OAuth.h"

#include <QRegularExpression>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <stdexcept>

// Works on the UTF-8 bytes, so a character outside ASCII becomes several escapes: "é" (C3 A9)
// gives "%C3%A9" and a space gives "%20". The reserve covers the worst case of three characters
// per byte.
QString PercentEncode(const QString& Text) {
    static const char* const Hex = "0123456789ABCDEF";
    const QByteArray utf8 = Text.toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
            b == '.' || b == '_' || b == '~') {
            out.append(QLatin1Char(static_cast<char>(b)));
        } else {
            out.append(QChar(u'%'));
            out.append(QLatin1Char(Hex[b >> 4]));
            out.append(QLatin1Char(Hex[b & 15]));
        }
    }
    return out;
}

QString PercentDecode(const QString& Text) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(Text.toUtf8()));
}

QString RandomText(int Length, const QString& Alphabet) {
    QString out;
    // A non-positive length or an empty alphabet yields an empty text instead of looping forever.
    if (Length <= 0 || Alphabet.isEmpty()) return out;
    // With the 62-character alphabets, n is 62 and 256 % 62 is 8, so limit becomes 248: bytes
    // 0..247 map four times onto each character, and bytes 248..255 are skipped.
    const int n = static_cast<int>(Alphabet.size());
    // Bytes at or above the largest multiple of n are drawn again, so every character is equally likely.
    const int limit = 256 - 256 % n;
    out.reserve(Length);
    unsigned char buffer[64];
    while (out.size() < Length) {
        // RAND_bytes returns 1 only on success; any other answer throws rather than returning a
        // shorter text.
        if (RAND_bytes(buffer, sizeof buffer) != 1) throw std::runtime_error("no random bytes");
        for (const unsigned char b : buffer) {
            if (b >= limit) continue;
            out.append(Alphabet.at(b % n));
            if (out.size() == Length) break;
        }
    }
    return out;
}

QByteArray HmacSha1(const QByteArray& Key, const QByteArray& Data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // HMAC returns null on failure; otherwise it sets length to the digest size, which is 20 bytes
    // for SHA-1.
    if (!HMAC(EVP_sha1(), Key.constData(), static_cast<int>(Key.size()),
              reinterpret_cast<const unsigned char*>(Data.constData()), static_cast<size_t>(Data.size()),
              digest, &length))
        throw std::runtime_error("HMAC-SHA1 failed");
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));
}

QByteArray Sha256(const QByteArray& Data) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(Data.constData()), static_cast<size_t>(Data.size()),
           digest);
    return QByteArray(reinterpret_cast<const char*>(digest), SHA256_DIGEST_LENGTH);
}

// Any method other than exactly "plain", including an empty one, gives S256. The 32-byte digest
// becomes 43 base64url characters once the single padding "=" is omitted.
QString PkceChallenge(const QString& Verifier, const QString& Method) {
    if (Method == QLatin1String("plain")) return Verifier;
    return QString::fromLatin1(
        Sha256(Verifier.toUtf8()).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

TOAuth1Signature SignOAuth1(const TOAuth1Input& Input) {
    // Consumer key and token are encoded here, while nonce and timestamp go in as they are.
    // CreateSignature makes them alphanumeric and digits, which encoding would leave unchanged
    // anyway.
    QList<QPair<QString, QString>> params = {
        {QStringLiteral("oauth_consumer_key"), PercentEncode(Input.ConsumerKey)},
        {QStringLiteral("oauth_nonce"), Input.Nonce},
        {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
        {QStringLiteral("oauth_timestamp"), Input.Timestamp},
    };
    if (!Input.Token.isEmpty()) params.append({QStringLiteral("oauth_token"), PercentEncode(Input.Token)});
    params.append({QStringLiteral("oauth_version"), QStringLiteral("1.0")});
    // Input.Params are joined unchanged because they arrive already percent-encoded; an oauth_
    // name among them takes part in the signature like any other.
    params.append(Input.Params);
    // Sorted by name, then by value, as the receiving server normalises them. Sorting the joined
    // "name=value" texts instead would put "a1=x" before "a=x" and break the signature.
    std::stable_sort(params.begin(), params.end(), [](const auto& A, const auto& B) {
        return A.first != B.first ? A.first < B.first : A.second < B.second;
    });
    QStringList joined;
    for (const auto& [name, value] : params)
        joined.append(name + QLatin1Char('=') + value);

    TOAuth1Signature out;
    // The joined parameter string is encoded a second time as a whole, so "a=b&c=d" appears as
    // "a%3Db%26c%3Dd" in the base string.
    out.BaseString = Input.Method + QLatin1Char('&') + PercentEncode(Input.URL) + QLatin1Char('&') +
                     PercentEncode(joined.join(QLatin1Char('&')));
    const QString key =
        PercentEncode(Input.ConsumerSecret) + QLatin1Char('&') + PercentEncode(Input.TokenSecret);
    out.Signature = QString::fromLatin1(HmacSha1(key.toLatin1(), out.BaseString.toLatin1()).toBase64());

    QStringList items;
    const auto item = [&items](const QString& Name, const QString& Value) {
        items.append(Name + QStringLiteral("=\"") + Value + QLatin1Char('"'));
    };
    item(QStringLiteral("oauth_consumer_key"), PercentEncode(Input.ConsumerKey));
    item(QStringLiteral("oauth_nonce"), Input.Nonce);
    // The signature is Base64, so its "+", "/" and "=" must be escaped inside the header.
    item(QStringLiteral("oauth_signature"), PercentEncode(out.Signature));
    item(QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1"));
    item(QStringLiteral("oauth_timestamp"), Input.Timestamp);
    if (!Input.Token.isEmpty()) item(QStringLiteral("oauth_token"), PercentEncode(Input.Token));
    item(QStringLiteral("oauth_version"), QStringLiteral("1.0"));
    // Only oauth_ parameters that have a value are echoed into the header, such as the
    // oauth_callback and oauth_verifier fields the callers pass; ordinary request fields stay out
    // of it.
    for (const auto& [name, value] : Input.Params)
        if (name.startsWith(QLatin1String("oauth_")) && !value.isEmpty()) item(name, value);
    out.Header = QStringLiteral("OAuth ") + items.join(QLatin1Char(','));
    return out;
}

QList<QPair<QString, QString>> SplitParams(const QString& Text) {
    QList<QPair<QString, QString>> out;
    // Empty parts are skipped, and only the first "=" splits a part: "a=1&&x=p=q" gives (a,1) and
    // (x,p=q).
    for (const QString& part : Text.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            out.append({part, QString()});
        else
            out.append({part.left(eq), part.mid(eq + 1)});
    }
    return out;
}

QList<QPair<QString, QString>> ParseOAuthHeader(const QString& Header) {
    QList<QPair<QString, QString>> out;
    // A text not starting with exactly "OAuth " gives no pairs. mid(6) drops that prefix, and the
    // pattern then finds each name="value" whatever commas or spaces lie between them; unquoted
    // values are not matched.
    if (!Header.startsWith(QLatin1String("OAuth "))) return out;
    static const QRegularExpression item(QStringLiteral(R"(([A-Za-z0-9_]+)="([^"]*)\")"));
    auto it = item.globalMatch(Header.mid(6));
    while (it.hasNext()) {
        const auto m = it.next();
        out.append({m.captured(1), PercentDecode(m.captured(2))});
    }
    return out;
}

QString RedactSecrets(const QString& Text) {
    static const QString names = QStringLiteral(
        "access_token|refresh_token|oauth_token|oauth_token_secret|oauth_verifier|code_verifier|"
        "bearer_token|access_token_secret|client_secret|client_id_secret|consumer_key_secret");
    // Both patterns are built once, with the name list joined into an alternation. The JSON
    // pattern keeps the quotes and replaces only what lies between them. The form pattern needs a
    // start, "&", "?" or white space before the name, so a longer name that merely ends in one of
    // these is left alone.
    static const QRegularExpression json(QStringLiteral("(\"(?:%1)\"\\s*:\\s*\")[^\"]*(\")").arg(names));
    static const QRegularExpression form(QStringLiteral("(^|[&?\\s])((?:%1)=)[^&\\s]*").arg(names));
    QString out = Text;
    out.replace(json, QStringLiteral("\\1***\\2"));
    // Example: "a=1&refresh_token=xyz&b=2" becomes "a=1&refresh_token=***&b=2", and
    // {"access_token":"abc"} becomes {"access_token":"***"}.
    out.replace(form, QStringLiteral("\\1\\2***"));
    return out;
}
