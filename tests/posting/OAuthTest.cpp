/*
 * Checks the OAuth helpers: OAuth 1.0a HMAC-SHA1 signing against two known examples, parameter
 * order, PKCE challenges, percent-encoding both ways, random text, and the masking of credentials
 * in text. The signing tests give SignOAuth1 a fixed nonce and timestamp, so base string,
 * signature and header are reproducible. ParseOAuthHeader then reads the header back.
 */
#include "support/TestEnv.h"

#include "posting/OAuth.h"

#include <QSet>

namespace {

// One signing example: the input, plus the exact base string and Base64 signature SignOAuth1 must
// produce for it.
struct TSignatureCase {
    const char* Name;
    TOAuth1Input Input;
    const char* BaseString;
    const char* Signature;
};

// Published examples: the posting service's own "creating a signature" walk-through, and the
// photos.example.net example that OAuth Core 1.0 publishes.
std::vector<TSignatureCase> SignatureCases() {
    TOAuth1Input service;
    service.Method = QStringLiteral("POST");
    service.URL = QStringLiteral("https://api.twitter.com/1.1/statuses/update.json");
    // status is handed over already percent-encoded. The expected base string encodes the pair
    // once more, so a space ends up as %2520 (space, then %20, then %2520).
    service.Params = {{QStringLiteral("include_entities"), QStringLiteral("true")},
                      {QStringLiteral("status"),
                       PercentEncode(QStringLiteral("Hello Ladies + Gentlemen, a signed OAuth request!"))}};
    service.ConsumerKey = QStringLiteral("xvz1evFS4wEEPTGEFPHBog");
    service.ConsumerSecret = QStringLiteral("kAzPIfP79Ty20p7aeg5IA8N2EOpkZ0VliBBeS8T7aCc");
    service.Token = QStringLiteral("370773112-GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb");
    service.TokenSecret = QStringLiteral("LsukesMgRwP8rfpOu3erTl4C94tRXMEQjU6YOh0gV");
    // With the nonce and timestamp fixed, the signature is the same on every run; the current time
    // or a fresh nonce would change it.
    service.Nonce = QStringLiteral("kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg");
    service.Timestamp = QStringLiteral("1318622958");

    TOAuth1Input photos;
    photos.Method = QStringLiteral("GET");
    photos.URL = QStringLiteral("http://photos.example.net/photos");
    photos.Params = {{QStringLiteral("file"), QStringLiteral("vacation.jpg")},
                     {QStringLiteral("size"), QStringLiteral("original")}};
    photos.ConsumerKey = QStringLiteral("dpf43f3p2l4k3l03");
    photos.ConsumerSecret = QStringLiteral("kd24iq12o263ja94");
    photos.Token = QStringLiteral("nnch734d00sl2jdk");
    photos.TokenSecret = QStringLiteral("pfsferu6ol9j7j98");
    photos.Nonce = QStringLiteral("kllo9940pd9333jh");
    photos.Timestamp = QStringLiteral("1191242096");

    return {
        {"service walk-through", service,
         "POST&https%3A%2F%2Fapi.twitter.com%2F1.1%2Fstatuses%2Fupdate.json&include_entities%3Dtrue%26oauth_"
         "consumer_"
         "key%3Dxvz1evFS4wEEPTGEFPHBog%26oauth_nonce%3DkYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg%26oauth_"
         "signature_"
         "method%3DHMAC-SHA1%26oauth_timestamp%3D1318622958%26oauth_token%3D370773112-"
         "GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb%26oauth_version%3D1.0%26status%3DHello%2520Ladies%2520%"
         "252B%"
         "2520Gentlemen%252C%2520a%2520signed%2520OAuth%2520request%2521",
         "hCtSmYh+iHYCEqBWrE7C7hYmtUk="},
        {"OAuth Core photos example", photos,
         "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%"
         "3Ddpf43f3p2l4k3l03%"
         "26oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%"
         "3D1191242096%26oauth_"
         "token%3Dnnch734d00sl2jdk%26oauth_version%3D1.0%26size%3Doriginal",
         "tR3+Ty81lMeYAr/Fid0kMTYa/WM="},
    };
}

} // namespace

TEST(OAuthTest, SignaturesMatchThePublishedExamples) {
    for (const TSignatureCase& c : SignatureCases()) {
        SCOPED_TRACE(c.Name);
        const TOAuth1Signature s = SignOAuth1(c.Input);
        EXPECT_EQ(s.BaseString, QString::fromLatin1(c.BaseString));
        EXPECT_EQ(s.Signature, QString::fromLatin1(c.Signature));
        // The header carries the signature percent-encoded and reads back to the same value.
        bool found = false;
        // Parsing undoes the header's percent-encoding, so the parsed oauth_signature must equal
        // the raw Base64 signature, '+' and '=' included.
        for (const auto& [name, value] : ParseOAuthHeader(s.Header))
            if (name == QLatin1String("oauth_signature")) found = value == QString::fromLatin1(c.Signature);
        EXPECT_TRUE(found) << s.Header.toStdString();
        // oauth_consumer_key leads the header, and the parameters are joined by a bare comma,
        // never a comma and a space.
        EXPECT_TRUE(s.Header.startsWith(QLatin1String("OAuth oauth_consumer_key=\"")));
        EXPECT_FALSE(s.Header.contains(QLatin1String(", ")));
    }
}

TEST(OAuthTest, ParametersSortByNameBeforeValue) {
    // "a1" sorts after "a" by name, although "a1=" would sort before "a=" as joined text.
    TOAuth1Input input;
    input.Method = QStringLiteral("POST");
    input.URL = QStringLiteral("http://h/p");
    // The names are given out of order, so only a sort by name puts a before a1. No token and no
    // consumer credentials are set.
    input.Params = {{QStringLiteral("a1"), QStringLiteral("x")}, {QStringLiteral("a"), QStringLiteral("y")}};
    input.Nonce = QStringLiteral("n");
    input.Timestamp = QStringLiteral("1");
    const QString base = SignOAuth1(input).BaseString;
    EXPECT_LT(base.indexOf(QLatin1String("a%3Dy")), base.indexOf(QLatin1String("a1%3Dx")));
    // Without a token, no oauth_token parameter at all.
    EXPECT_FALSE(base.contains(QLatin1String("oauth_token")));
}

TEST(OAuthTest, PkceChallengeMatchesRfc7636) {
    EXPECT_EQ(
        PkceChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), QStringLiteral("S256")),
        QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    // A 64-character verifier drawn from PkceAlphabet: plain must return it as given, while S256
    // hashes it.
    const QString verifier = RandomText(64, PkceAlphabet);
    EXPECT_EQ(PkceChallenge(verifier, QStringLiteral("plain")), verifier);
    const QString s256 = PkceChallenge(verifier, QStringLiteral("S256"));
    // SHA-256 gives 32 bytes, and unpadded base64url of 32 bytes is ceil(32 × 4 / 3) = 43
    // characters, using no '=', '+' or '/'.
    EXPECT_EQ(s256.size(), 43);
    EXPECT_FALSE(s256.contains(QLatin1Char('=')) || s256.contains(QLatin1Char('+')) ||
                 s256.contains(QLatin1Char('/')));
}

TEST(OAuthTest, PercentEncodingKeepsOnlyUnreservedCharacters) {
    // Letters, digits and -._~ pass through unchanged. Every other byte becomes %XX in upper-case
    // hex, and non-ASCII text is encoded one UTF-8 byte at a time, so three bytes give three
    // triplets. Each case is checked in both directions through PercentDecode.
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b+c", "a%20b%2Bc"},
        {"!*'();:@&=$,/?#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%24%2C%2F%3F%23%5B%5D"},
        {"\xe2\x98\x83", "%E2%98%83"}, // a snowman: its UTF-8 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(PercentEncode(QString::fromUtf8(c.In)), QString::fromLatin1(c.Out));
        EXPECT_EQ(PercentDecode(QString::fromLatin1(c.Out)), QString::fromUtf8(c.In));
    }
}

TEST(OAuthTest, RandomTextUsesTheWholeAlphabetOnly) {
    // 4000 draws are taken as enough for every character of the alphabet to turn up, which the
    // size check below relies on.
    const QString text = RandomText(4000, NonceAlphabet);
    ASSERT_EQ(text.size(), 4000);
    QSet<QChar> seen;
    for (const QChar c : text) {
        ASSERT_TRUE(NonceAlphabet.contains(c));
        seen.insert(c);
    }
    EXPECT_EQ(seen.size(), NonceAlphabet.size());
    // Two 32-character draws must differ, so repeated calls do not return the same text.
    EXPECT_NE(RandomText(32, NonceAlphabet), RandomText(32, NonceAlphabet));
}

TEST(OAuthTest, RedactionHidesEveryCredential) {
    const QString json = QStringLiteral(
        R"({"token_type":"bearer","access_token":"AAA111","refresh_token":"RRR222","scope":"tweet.read"})");
    // The values of access_token and refresh_token must vanish from the JSON, while other fields
    // such as scope stay readable.
    const QString redacted = RedactSecrets(json);
    EXPECT_FALSE(redacted.contains(QLatin1String("AAA111")));
    EXPECT_FALSE(redacted.contains(QLatin1String("RRR222")));
    EXPECT_TRUE(redacted.contains(QLatin1String("tweet.read")));
    // In form-encoded text, each credential's value becomes *** in place, and the other pairs keep
    // their values.
    const QString form = RedactSecrets(QStringLiteral("oauth_token=TTT&oauth_token_secret=SSS&user_id=5"));
    EXPECT_EQ(form, QStringLiteral("oauth_token=***&oauth_token_secret=***&user_id=5"));
}
