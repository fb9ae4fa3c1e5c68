#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Walks the block structure of a GIF file (GIF89a) without decoding pixels, to tell whether the file
// is animated (more than one image block). Every read is bounds-checked: a truncated or hostile file
// ends the walk with an error text, never a read outside the data. One thread per object.

enum class TBlockType : std::uint8_t {
    btHeader,
    btAppExt,
    btCtrlExt,
    btImgBlock,
    btCommentExt,
    btTextExt,
    btTrailer,
    btUnknown
};

// One block as found: where it starts, how long it is, and the fields the callers look at.
struct TGifBlock {
    qsizetype Address = 0;
    qsizetype Size = 0;
    int Index = 0;           // graphic control extensions and image blocks: their number from 0
    std::uint16_t Width = 0; // header: logical screen; image block: image size
    std::uint16_t Height = 0;
    std::uint16_t Left = 0;
    std::uint16_t Top = 0;
    std::uint16_t DelayTime = 0; // graphic control extension: hundredths of a second
    std::uint8_t TheBits = 0;
    int ColorTableBytes = 0;
    int SubBlockCount = 0; // data sub-blocks, the terminating empty one included
    QByteArray Identifier; // application extension: identifier + authentication code
};

struct TItemRec {
    TBlockType BlockType = TBlockType::btUnknown;
    QString Caption;
    QString Info;
    std::unique_ptr<TGifBlock> Block; // null for the trailer and unknown entries
};

class TAnimatedGifClass final {
public:
    TAnimatedGifClass() = default;
    // Writes every collected decode error to the error log.
    ~TAnimatedGifClass();
    TAnimatedGifClass(const TAnimatedGifClass&) = delete;
    TAnimatedGifClass& operator=(const TAnimatedGifClass&) = delete;

    // Does nothing for an empty name or a missing file; otherwise reads the file and walks it.
    void LoadData(const QString& Filename);
    // Walks Data (the whole file in memory).
    void LoadBytes(const QByteArray& Data);

    int BlockCount() const { return static_cast<int>(FBlockList.size()); }
    int ImageBlockCount() const { return FImageBlockCount; }
    int ControlExtensionCount() const { return FControlExtensionCount; }
    int Trailer() const { return FTrailer; }
    // nullptr for an index outside the list.
    const TItemRec* Item(int Index) const;
    const TGifBlock* Header() const { return FBlockList.empty() ? nullptr : FBlockList.front().Block.get(); }
    // The sum of the graphic control extensions' delays, in milliseconds.
    long long TotalDelayMs() const;
    QStringList Errors() const;

private:
    void DecodeNow();
    bool DecodeHeader();
    bool DecodeImageBlock();
    bool DecodeGraphicControlExtension();
    bool DecodeCommentExtension(qsizetype Start);
    bool DecodePlainTextExtension(qsizetype Start);
    bool DecodeApplicationExtension(qsizetype Start);
    void AddError(const char* Source, const QString& Message);

    // Bounds-checked reads at FPos; false (nothing read) past the end.
    bool ReadByte(std::uint8_t& Value);
    bool ReadWord(std::uint16_t& Value);
    bool Skip(qsizetype Count);
    bool ReadSubBlocks(int& Count);

    QByteArray MS;
    std::vector<TItemRec> FBlockList;
    int FControlExtensionCount = 0;
    int FImageBlockCount = 0;
    std::uint8_t FNextByte = 0;
    int FTrailer = 0;
    qsizetype FPos = 0;
    mutable std::mutex FErrorLock; // guards FErrors
    QStringList FErrors;
};
