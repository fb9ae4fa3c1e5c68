/*
 * Builds inputs for monitor tests. EncodeTestGif writes a GIF89a byte stream from a TTestGif: it
 * takes each frame row in file order and hands the palette indices to LiteralCodes. LiteralCodes
 * packs them as uncompressed 9-bit codes split into sub-blocks. MakeStation and MakeStationList
 * make station records with only the fields the monitor logic reads filled in.
 */
#include "MonitorTestSupport.h"

namespace {

// Writes the low 16 bits little-endian: 300 becomes 0x2C, then 0x01.
void PutU16(QByteArray& Out, int Value) {
    Out.append(static_cast<char>(Value & 0xFF));
    Out.append(static_cast<char>((Value >> 8) & 0xFF));
}

// 9-bit literal codes, LSB first, in sub-blocks of at most 255 bytes.
QByteArray LiteralCodes(const std::vector<std::uint8_t>& Indices) {
    std::vector<int> codes;
    codes.push_back(256); // clear
    int sinceClear = 0;
    for (std::uint8_t index : Indices) {
        // The decoder adds a table entry per code after the first; 9 bits hold up to 511, so clear
        // well before the table reaches it.
        if (sinceClear == 250) {
            // Resetting the count lets the next 250 literals stay within 9 bits as well.
            codes.push_back(256);
            sinceClear = 0;
        }
        codes.push_back(index);
        ++sinceClear;
    }
    codes.push_back(257); // end
    QByteArray bytes;
    std::uint32_t bits = 0;
    int count = 0;
    // Each code goes in above any leftover bits and every whole byte is emitted. Clear 256 leaves
    // 0x00 out and one bit of value 1; index 5 then makes 11 in ten bits, emitting 0x0B with two
    // zero bits left.
    for (int code : codes) {
        bits |= static_cast<std::uint32_t>(code) << count;
        count += 9;
        while (count >= 8) {
            bytes.append(static_cast<char>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    // The last partial byte is padded with zero bits.
    if (count > 0) bytes.append(static_cast<char>(bits & 0xFF));
    QByteArray blocks;
    // For example, 300 bytes become a 255-byte block and a 45-byte block, each after its length
    // byte; the zero-length block then ends the data.
    for (qsizetype i = 0; i < bytes.size(); i += 255) {
        const QByteArray chunk = bytes.mid(i, 255);
        blocks.append(static_cast<char>(chunk.size()));
        blocks.append(chunk);
    }
    blocks.append('\0');
    return blocks;
}

} // namespace

QByteArray EncodeTestGif(const TTestGif& Gif) {
    // A negative frame size means the frame covers the whole screen.
    const int frameWidth = Gif.FrameWidth < 0 ? Gif.Width : Gif.FrameWidth;
    const int frameHeight = Gif.FrameHeight < 0 ? Gif.Height : Gif.FrameHeight;
    QByteArray out("GIF89a");
    PutU16(out, Gif.Width);
    PutU16(out, Gif.Height);
    out.append(static_cast<char>(0xF7)); // global table of 256 entries
    out.append('\0');
    out.append('\0');
    // Only red, green and blue go out; the alpha byte of each colour is dropped, and all 256
    // entries are written to match the header.
    for (TAlphaColor color : Gif.Palette) {
        out.append(static_cast<char>((color >> 16) & 0xFF));
        out.append(static_cast<char>((color >> 8) & 0xFF));
        out.append(static_cast<char>(color & 0xFF));
    }
    // Written only when Transparent is a palette index; the index goes into this block, followed
    // by a zero byte.
    if (Gif.Transparent >= 0) {
        out.append("\x21\xF9\x04\x01\x00\x00", 6);
        out.append(static_cast<char>(Gif.Transparent));
        out.append('\0');
    }
    out.append(',');
    PutU16(out, Gif.FrameLeft);
    PutU16(out, Gif.FrameTop);
    PutU16(out, frameWidth);
    PutU16(out, frameHeight);
    out.append(static_cast<char>(Gif.Interlaced ? 0x40 : 0));
    // Code size 8 makes 256 the clear code and 257 the end code, as LiteralCodes uses.
    out.append('\x08');
    // The frame's rows in file order.
    std::vector<int> rows;
    // Interlaced files store rows in four passes; for a height of 10 the order is 0, 8, 4, 2, 6,
    // 1, 3, 5, 7, 9.
    if (Gif.Interlaced) {
        for (int y = 0; y < frameHeight; y += 8)
            rows.push_back(y);
        for (int y = 4; y < frameHeight; y += 8)
            rows.push_back(y);
        for (int y = 2; y < frameHeight; y += 4)
            rows.push_back(y);
        for (int y = 1; y < frameHeight; y += 2)
            rows.push_back(y);
    } else {
        for (int y = 0; y < frameHeight; ++y)
            rows.push_back(y);
    }
    std::vector<std::uint8_t> indices;
    // Pixels covers the whole screen, so the frame's offset is added: a frame at left 2, top 3 on
    // a 10-wide screen reads its first pixel from Pixels[32].
    for (int y : rows)
        for (int x = 0; x < frameWidth; ++x)
            indices.push_back(
                Gif.Pixels[static_cast<std::size_t>(y + Gif.FrameTop) * Gif.Width + x + Gif.FrameLeft]);
    out.append(LiteralCodes(indices));
    out.append(';');
    return out;
}

std::unique_ptr<TKyoshinRec> MakeStation(int Index, TPoint ScanPoint, int PrefIndex, int AreaIndex) {
    auto station = std::make_unique<TKyoshinRec>();
    station->Index = Index;
    // Names are S plus the index zero-padded to four digits, for example S0007.
    station->Name = QStringLiteral("S%1").arg(Index, 4, 10, QLatin1Char('0'));
    station->ScanPoint = ScanPoint;
    station->PrefIndex = PrefIndex;
    station->AreaIndex = AreaIndex;
    station->Trace64Index = 255;
    return station;
}

std::unique_ptr<TKyoshinList> MakeStationList(int Count) {
    auto list = std::make_unique<TKyoshinList>();
    for (int i = 0; i < Count; ++i)
        list->push_back(MakeStation(i, {(i * 7) % 350, (i * 7 / 350) * 7}));
    return list;
}
