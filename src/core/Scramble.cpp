/*
 * Turns secret text into stored text and back: Encrypt runs the UTF-8 bytes through a keyed byte
 * stream and writes the result as Base64; Decrypt decodes the Base64, runs the same stream in
 * reverse and requires the bytes to be valid UTF-8. Both share one Scramble function and differ
 * only in which byte drives the state. Empty input returns empty at once, and every failure is
 * logged and also yields empty text.
 */
#include "Scramble.h"

#include "Log.h"

#include <QByteArray>
#include <QStringDecoder>

#include <cstdint>
#include <exception>

namespace {

// Changing any of these makes every stored secret unreadable.
constexpr std::uint16_t ScrambleKey = 0x3A71;
constexpr std::uint32_t ScrambleC1 = 0x9E37;
constexpr std::uint32_t ScrambleC2 = 0x7F4B;

enum class TDirection { Encrypt, Decrypt };

// Multiply-add stream cipher over a 16-bit state; the state follows the cipher-text byte, so the same
// key and constants reverse it.
QByteArray Scramble(const QByteArray& Input, TDirection Direction) {
    // The output always has the same length as the input; each byte depends only on the bytes
    // before it.
    QByteArray output(Input.size(), Qt::Uninitialized);
    std::uint32_t state = ScrambleKey;
    for (qsizetype i = 0; i < Input.size(); ++i) {
        const auto in = static_cast<std::uint8_t>(Input[i]);
        // Each byte is combined by XOR with the high byte of the 16-bit state.
        const auto out = static_cast<std::uint8_t>(in ^ (state >> 8));
        output[i] = static_cast<char>(out);
        const std::uint32_t cipher = Direction == TDirection::Encrypt ? out : in;
        // The arithmetic wraps in 32 bits and the mask brings it back to 16, so state >> 8 above
        // always fits in one byte.
        state = (ScrambleC1 - (cipher + state) * ScrambleC2) & 0xFFFFu;
    }
    return output;
}

} // namespace

QString Encrypt(const QString& S) {
    if (S.isEmpty()) return QString();
    try {
        // Base64 text is plain ASCII, so reading it as Latin-1 loses nothing.
        return QString::fromLatin1(Scramble(S.toUtf8(), TDirection::Encrypt).toBase64());
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("Encrypt"), QString::fromUtf8(e.what()));
        return QString();
    }
}

QString Decrypt(const QString& S) {
    if (S.isEmpty()) return QString();
    try {
        const auto decoded =
            QByteArray::fromBase64Encoding(S.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok) {
            AddErrorLog(QStringLiteral("Decrypt"), QStringLiteral("not Base64"));
            return QString();
        }
        const QByteArray plain = Scramble(decoded.decoded, TDirection::Decrypt);
        // A decoder object is used so that invalid UTF-8, such as bytes from a different key or
        // altered stored text, is reported through hasError instead of being turned into
        // replacement characters.
        QStringDecoder toUtf16(QStringDecoder::Utf8);
        QString result = toUtf16(plain);
        if (toUtf16.hasError()) {
            AddErrorLog(QStringLiteral("Decrypt"), QStringLiteral("not UTF-8 text"));
            return QString();
        }
        return result;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("Decrypt"), QString::fromUtf8(e.what()));
        return QString();
    }
}
