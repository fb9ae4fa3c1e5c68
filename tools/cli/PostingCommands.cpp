/*
 * Command-line wrappers over the posting helpers. Each checks its arguments, returns 2 on a usage
 * error, calls one helper and prints the result. RunOAuth1Sign builds a TOAuth1Input from
 * option/value pairs and prints the base string and the signature. RunPkceChallenge prints the
 * S256 challenge of one verifier, and RunGifInfo loads a GIF and reports its frames, size and
 * total delay.
 */
#include "CliCommands.h"

#include "posting/GifAnalyze.h"
#include "posting/OAuth.h"

#include <QFileInfo>

int RunOAuth1Sign(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    TOAuth1Input input;
    QStringList args = Args;
    while (!args.isEmpty()) {
        // Options are read in pairs, so an option at the end with no value is a usage error before
        // its name is even checked.
        const QString option = args.takeFirst();
        if (args.isEmpty()) {
            Err << "oauth1-sign: " << option << " needs a value\n";
            return 2;
        }
        const QString value = args.takeFirst();
        if (option == QLatin1String("--method"))
            input.Method = value.toUpper();
        else if (option == QLatin1String("--url"))
            input.URL = value;
        else if (option == QLatin1String("--consumer-key"))
            input.ConsumerKey = value;
        else if (option == QLatin1String("--consumer-secret"))
            input.ConsumerSecret = value;
        else if (option == QLatin1String("--token"))
            input.Token = value;
        else if (option == QLatin1String("--token-secret"))
            input.TokenSecret = value;
        else if (option == QLatin1String("--nonce"))
            input.Nonce = value;
        else if (option == QLatin1String("--timestamp"))
            input.Timestamp = value;
        else if (option == QLatin1String("--param")) {
            // Only the first '=' splits, so "q=a=b" gives name q and value "a=b"; eq <= 0 rejects
            // both a missing '=' and an empty name such as "=x".
            const qsizetype eq = value.indexOf(QLatin1Char('='));
            if (eq <= 0) {
                Err << "oauth1-sign: --param wants name=value, not " << value << "\n";
                return 2;
            }
            // Raw values, encoded here as the client encodes what it signs.
            input.Params.append({PercentEncode(value.left(eq)), PercentEncode(value.mid(eq + 1))});
        } else {
            Err << "oauth1-sign: unknown option " << option << "\n";
            return 2;
        }
    }
    // Token and token secret may stay empty; the other five must be set.
    if (input.Method.isEmpty() || input.URL.isEmpty() || input.ConsumerKey.isEmpty() ||
        input.Nonce.isEmpty() || input.Timestamp.isEmpty()) {
        Err << "oauth1-sign: --method, --url, --consumer-key, --nonce and --timestamp are needed\n";
        return 2;
    }
    const TOAuth1Signature signature = SignOAuth1(input);
    // Two lines: the signature base string, then the signature.
    Out << signature.BaseString << '\n' << signature.Signature << '\n';
    return 0;
}

int RunPkceChallenge(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    if (Args.size() != 1 || Args.front().isEmpty()) {
        Err << "pkce-challenge: give the verifier\n";
        return 2;
    }
    Out << PkceChallenge(Args.front(), QStringLiteral("S256")) << '\n';
    return 0;
}

int RunGifInfo(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    if (Args.size() != 1 || !QFileInfo(Args.front()).isFile()) {
        Err << "gif-info: give an existing GIF file\n";
        return 2;
    }
    TAnimatedGifClass gif;
    gif.LoadData(Args.front());
    const TGifBlock* header = gif.Header();
    Out << "frames " << gif.ImageBlockCount() << '\n'
        << "width " << (header ? header->Width : 0) << '\n'
        << "height " << (header ? header->Height : 0) << '\n'
        << "duration_ms " << gif.TotalDelayMs() << '\n';
    for (const QString& error : gif.Errors())
        Err << error << '\n';
    // Width and height print as 0 when the file has no header, and the exit code is then 1; loader
    // errors go to Err either way.
    return header ? 0 : 1;
}
