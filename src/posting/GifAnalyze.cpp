/*
 * Walks a GIF byte stream block by block and records each block's kind, offset, size and a few
 * fields, without decoding pixels. LoadData reads the file and passes it to LoadBytes, which
 * resets the cursor and block list and calls DecodeNow. DecodeNow reads the header, then
 * dispatches on each introducer byte to one decoder per block kind; all of them advance the shared
 * cursor FPos through the bounds-checked readers. A failing decoder records an error and ends the
 * walk, keeping the blocks found so far; errors collect under a lock and are logged when the
 * object is destroyed.
 */
#include "GifAnalyze.h"

#include "core/Log.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Unknown bytes between blocks that are tolerated before the walk gives up on the file.
constexpr int MaxUnknownBytes = 9;
// The largest file read into memory; an animation for posting is far smaller.
constexpr qint64 MaxGifBytes = 512LL * 1024 * 1024;

int ColorTableBytes(std::uint8_t Bits) {
    // Bit 7 says a colour table follows, and the low three bits n give 2^(n+1) entries of 3 bytes
    // each: 0x87 gives 768, 0x80 gives 6, and with bit 7 clear the result is 0.
    return (Bits & 0x80) ? 3 * (1 << ((Bits & 7) + 1)) : 0;
}

} // namespace

TAnimatedGifClass::~TAnimatedGifClass() {
    for (const QString& error : Errors())
        AddErrorLog(QStringLiteral("TAnimatedGifClass"), error);
}

void TAnimatedGifClass::LoadData(const QString& Filename) {
    // An empty name or a missing file returns with no error recorded; an open failure or an
    // oversize file is recorded, and nothing is walked.
    if (Filename.isEmpty() || !QFileInfo::exists(Filename)) return;
    QFile file(Filename);
    if (!file.open(QIODevice::ReadOnly)) {
        AddError("LoadData", file.errorString());
        return;
    }
    if (file.size() > MaxGifBytes) {
        AddError("LoadData", QStringLiteral("file too large (%1 bytes)").arg(file.size()));
        return;
    }
    LoadBytes(file.readAll());
}

void TAnimatedGifClass::LoadBytes(const QByteArray& Data) {
    // Blocks, cursor and trailer from a previous load are reset, while FErrors keeps its earlier
    // entries. Empty data walks nothing.
    MS = Data;
    FBlockList.clear();
    FTrailer = 0;
    FPos = 0;
    if (!MS.isEmpty()) DecodeNow();
}

const TItemRec* TAnimatedGifClass::Item(int Index) const {
    return Index >= 0 && Index < BlockCount() ? &FBlockList[static_cast<std::size_t>(Index)] : nullptr;
}

long long TAnimatedGifClass::TotalDelayMs() const {
    long long total = 0;
    for (const TItemRec& item : FBlockList)
        if (item.BlockType == TBlockType::btCtrlExt && item.Block) total += item.Block->DelayTime * 10LL;
    return total;
}

QStringList TAnimatedGifClass::Errors() const {
    // Hands back a copy taken under the lock, so later AddError calls do not change the caller's
    // list.
    std::lock_guard lock(FErrorLock);
    return FErrors;
}

void TAnimatedGifClass::AddError(const char* Source, const QString& Message) {
    std::lock_guard lock(FErrorLock);
    FErrors.append(QStringLiteral("TAnimatedGifClass.%1: %2").arg(QLatin1String(Source), Message));
}

bool TAnimatedGifClass::ReadByte(std::uint8_t& Value) {
    if (FPos >= MS.size()) return false;
    Value = static_cast<std::uint8_t>(MS.at(FPos++));
    return true;
}

bool TAnimatedGifClass::ReadWord(std::uint16_t& Value) {
    if (MS.size() - FPos < 2) return false;
    // Little-endian: the bytes 0x34 0x12 give 0x1234.
    Value = static_cast<std::uint16_t>(static_cast<std::uint8_t>(MS.at(FPos)) |
                                       (static_cast<std::uint8_t>(MS.at(FPos + 1)) << 8));
    FPos += 2;
    return true;
}

bool TAnimatedGifClass::Skip(qsizetype Count) {
    // A negative count, or one longer than what is left, is refused without moving the cursor.
    if (Count < 0 || MS.size() - FPos < Count) return false;
    FPos += Count;
    return true;
}

// Each sub-block is a length byte plus that many bytes, and a zero length ends the chain. Count
// includes the terminator, so sub-blocks of 3 and 5 bytes followed by 0 give Count = 3. Running
// out of data returns false.
bool TAnimatedGifClass::ReadSubBlocks(int& Count) {
    Count = 0;
    for (;;) {
        std::uint8_t length = 0;
        if (!ReadByte(length)) return false;
        ++Count;
        if (length == 0) return true;
        if (!Skip(length)) return false;
    }
}

void TAnimatedGifClass::DecodeNow() {
    FControlExtensionCount = 0;
    FImageBlockCount = 0;
    if (!DecodeHeader()) return;
    int unknown = 0;
    bool ended = false;
    while (!ended && ReadByte(FNextByte)) {
        // Offset of the introducer byte just read, used as a block's Address and in error texts.
        const qsizetype start = FPos - 1;
        switch (FNextByte) {
        case 59:
            ended = true;
            break;
        // A cut-short image block stops the walk, although its entry is already in the list.
        case 44:
            if (!DecodeImageBlock()) return;
            break;
        case 33: {
            std::uint8_t label = 0;
            if (!ReadByte(label)) {
                AddError("DecodeNow", QStringLiteral("extension label missing at %1").arg(start));
                return;
            }
            bool ok = true;
            if (label == 249)
                ok = DecodeGraphicControlExtension();
            else if (label == 254)
                ok = DecodeCommentExtension(start);
            else if (label == 1)
                ok = DecodePlainTextExtension(start);
            else if (label == 255)
                ok = DecodeApplicationExtension(start);
            if (!ok) return;
            break;
        }
        default: {
            // Each byte that starts no known block gets its own unknown entry; the count is not
            // reset between good blocks, so the ninth such byte anywhere in the walk ends it.
            TItemRec item;
            item.BlockType = TBlockType::btUnknown;
            item.Caption = QStringLiteral("Unknown Extension");
            FBlockList.push_back(std::move(item));
            if (++unknown >= MaxUnknownBytes) {
                AddError("DecodeUnknownExtension",
                         QStringLiteral("not a GIF block structure at %1").arg(start));
                return;
            }
        }
        }
    }
    // Only a walk that met the trailer byte gets a trailer entry and sets FTrailer; a walk ended
    // by the end of the data or an error leaves FTrailer at 0.
    if (ended) {
        FTrailer = 59;
        TItemRec item;
        item.BlockType = TBlockType::btTrailer;
        item.Caption = QStringLiteral("Trailer");
        FBlockList.push_back(std::move(item));
    }
}

bool TAnimatedGifClass::DecodeHeader() {
    auto block = std::make_unique<TGifBlock>();
    // Thirteen bytes cover the 6-byte signature and the 7-byte logical screen descriptor, so the
    // unchecked reads that follow cannot fail.
    if (MS.size() < 13) {
        AddError("DecodeHeader", QStringLiteral("file too short for a header (%1 bytes)").arg(MS.size()));
        return false;
    }
    Skip(6);
    ReadWord(block->Width);
    ReadWord(block->Height);
    ReadByte(block->TheBits);
    // Skips the background colour index and pixel aspect ratio bytes.
    Skip(2);
    block->ColorTableBytes = ColorTableBytes(block->TheBits);
    if (!Skip(block->ColorTableBytes)) {
        AddError("DecodeHeader", QStringLiteral("global colour table cut short"));
        return false;
    }
    block->Size = FPos;
    TItemRec item;
    item.BlockType = TBlockType::btHeader;
    item.Caption = QStringLiteral("Header");
    item.Block = std::move(block);
    FBlockList.push_back(std::move(item));
    return true;
}

bool TAnimatedGifClass::DecodeImageBlock() {
    auto block = std::make_unique<TGifBlock>();
    // Points back at the separator byte that DecodeNow has already consumed.
    block->Address = FPos - 1;
    block->Index = FImageBlockCount;
    std::uint8_t minimumCodeSize = 0;
    bool ok = ReadWord(block->Left) && ReadWord(block->Top) && ReadWord(block->Width) &&
              ReadWord(block->Height) && ReadByte(block->TheBits);
    if (ok) {
        block->ColorTableBytes = ColorTableBytes(block->TheBits);
        // After the optional local colour table come the LZW minimum code size byte and the image
        // data sub-blocks, which are skipped, not decoded.
        ok = Skip(block->ColorTableBytes) && ReadByte(minimumCodeSize) && ReadSubBlocks(block->SubBlockCount);
    }
    block->Size = FPos - block->Address;
    // A block cut short by the end of the file still counts: its descriptor was there.
    TItemRec item;
    item.BlockType = TBlockType::btImgBlock;
    item.Caption = QStringLiteral("ImageBlock(%1)").arg(FImageBlockCount);
    item.Block = std::move(block);
    FBlockList.push_back(std::move(item));
    ++FImageBlockCount;
    if (!ok)
        AddError("DecodeImageBlock", QStringLiteral("image block %1 cut short").arg(FImageBlockCount - 1));
    return ok;
}

bool TAnimatedGifClass::DecodeGraphicControlExtension() {
    auto block = std::make_unique<TGifBlock>();
    // Covers the introducer and label bytes that DecodeNow has already read.
    block->Address = FPos - 2;
    block->Index = FControlExtensionCount;
    std::uint8_t blockSize = 0, transparent = 0, terminator = 0;
    const bool ok = ReadByte(blockSize) && ReadByte(block->TheBits) && ReadWord(block->DelayTime) &&
                    ReadByte(transparent) && ReadByte(terminator);
    if (!ok) {
        AddError("DecodeGraphicControlExtension", QStringLiteral("extension cut short"));
        return false;
    }
    block->Size = FPos - block->Address;
    TItemRec item;
    item.BlockType = TBlockType::btCtrlExt;
    item.Caption = QStringLiteral("GraphicControlExtension(%1)").arg(FControlExtensionCount++);
    item.Block = std::move(block);
    FBlockList.push_back(std::move(item));
    return true;
}

bool TAnimatedGifClass::DecodeCommentExtension(qsizetype Start) {
    auto block = std::make_unique<TGifBlock>();
    block->Address = Start;
    if (!ReadSubBlocks(block->SubBlockCount)) {
        AddError("DecodeCommentExtension", QStringLiteral("comment cut short"));
        return false;
    }
    block->Size = FPos - Start;
    TItemRec item;
    item.BlockType = TBlockType::btCommentExt;
    item.Caption = QStringLiteral("CommentExtension");
    item.Block = std::move(block);
    FBlockList.push_back(std::move(item));
    return true;
}

bool TAnimatedGifClass::DecodePlainTextExtension(qsizetype Start) {
    auto block = std::make_unique<TGifBlock>();
    block->Address = Start;
    // Skips the block size byte and the 12 bytes it announces before the text sub-blocks.
    if (!Skip(13) || !ReadSubBlocks(block->SubBlockCount)) {
        AddError("DecodePlainTextExtension", QStringLiteral("plain text extension cut short"));
        return false;
    }
    block->Size = FPos - Start;
    TItemRec item;
    item.BlockType = TBlockType::btTextExt;
    item.Caption = QStringLiteral("TextExtension");
    item.Block = std::move(block);
    FBlockList.push_back(std::move(item));
    return true;
}

bool TAnimatedGifClass::DecodeApplicationExtension(qsizetype Start) {
    auto block = std::make_unique<TGifBlock>();
    block->Address = Start;
    std::uint8_t blockSize = 0;
    // The 11 bytes after the block size byte are checked first, so that mid can copy them whole as
    // the identifier and authentication code.
    if (!ReadByte(blockSize) || MS.size() - FPos < 11) {
        AddError("DecodeApplicationExtension", QStringLiteral("application extension cut short"));
        return false;
    }
    block->Identifier = MS.mid(FPos, 11);
    Skip(11);
    if (!ReadSubBlocks(block->SubBlockCount)) {
        AddError("DecodeApplicationExtension", QStringLiteral("application data cut short"));
        return false;
    }
    block->Size = FPos - Start;
    TItemRec item;
    item.BlockType = TBlockType::btAppExt;
    item.Caption = QStringLiteral("AppExtension");
    item.Block = std::move(block);
    FBlockList.push_back(std::move(item));
    return true;
}
