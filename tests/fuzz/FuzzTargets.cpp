#include "FuzzTargets.h"

#include "config/IniFile.h"
#include "core/HttpClient.h"
#include "eew/EEWJson.h"
#include "eew/TrainingArchive.h"
#include "monitor/KyoshinAccess.h"
#include "monitor/KyoshinList.h"
#include "monitor/MonitorShared.h"
#include "posting/GifAnalyze.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>

namespace {

QByteArray Bytes(const std::uint8_t* Data, std::size_t Size) {
    return QByteArray(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
}

[[noreturn]] void Broken(const char* What) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", What);
    std::abort();
}

// Accessor A with the real station list in the pool, made once.
TKyoshinAccess& Accessor() {
    static std::once_flag once;
    static std::unique_ptr<TKyoshinAccess> access;
    std::call_once(once, [] {
        SetKMList(2);
        access = std::make_unique<TKyoshinAccess>(TKyoshinType::ktKyoshinA, TKyoshinIndex::acmap_s);
        access->BeginLoop();
    });
    return *access;
}

} // namespace

void FuzzMonitorGif(const std::uint8_t* Data, std::size_t Size) {
    TKyoshinAccess& access = Accessor();
    const int pool = ThreadListCount(&KyoshinListPool);
    access.ProcessImage(Bytes(Data, Size), 46000.5);
    // Whatever the image, its station list is back in the pool (no queue takes it here).
    if (ThreadListCount(&KyoshinListPool) != pool) Broken("a station list did not go back to the pool");
}

void FuzzEEWJson(const std::uint8_t* Data, std::size_t Size) {
    static const std::vector<TEpicenterRec> epicenters = LoadEpicenterList();
    const QString text = QString::fromUtf8(Bytes(Data, Size));
    if (IsNoReportAnswer(text)) return;
    QString error;
    const std::unique_ptr<TEEWRec> rec = ParseEEWJson(text, epicenters, true, &error);
    if (!rec) return;
    (void)EEWReportKey(*rec);
    (void)EEWRejectReason(*rec, 46000.5, 30);
    (void)rec->ToString();
}

void FuzzIniStore(const std::uint8_t* Data, std::size_t Size) {
    TMemIniFile first;
    first.SetText(QString::fromUtf8(Bytes(Data, Size)));
    const QString saved = first.Text();
    TMemIniFile second;
    second.SetText(saved);
    if (second.Text() != saved) Broken("the saved text reads back as another text");
    for (const QString& section : first.ReadSections())
        for (const QString& key : first.ReadSection(section))
            if (second.ReadString(section, key, QStringLiteral("\x01missing")) !=
                first.ReadString(section, key, QString()))
                Broken("a value changed across a save and reload");
}

void FuzzDrillArchive(const std::uint8_t* Data, std::size_t Size) {
    Training::TTrainingArchive archive;
    archive.LoadList(QString::fromUtf8(Bytes(Data, Size)).split(u'\n'));
}

void FuzzHttpInflate(const std::uint8_t* Data, std::size_t Size) {
    if (Size == 0) return;
    static const QByteArray encodings[] = {"gzip", "deflate", "x-gzip", "gzip, deflate", "identity"};
    const QByteArray& encoding = encodings[Data[0] % std::size(encodings)];
    QByteArray body = Bytes(Data + 1, Size - 1);
    constexpr qsizetype cap = 1024 * 1024;
    const THttpDecode result = DecodeContentEncoding(encoding, cap, body);
    if (result == THttpDecode::Ok && body.size() > cap && encoding != "identity")
        Broken("an inflated body passed the cap");
}

void FuzzGifBlocks(const std::uint8_t* Data, std::size_t Size) {
    TAnimatedGifClass gif;
    gif.LoadBytes(Bytes(Data, Size));
    // Every block lies inside the data, and the blocks follow one another.
    qsizetype end = 0;
    int images = 0;
    for (int i = 0; i < gif.BlockCount(); ++i) {
        const TItemRec* item = gif.Item(i);
        if (item->BlockType == TBlockType::btImgBlock) ++images;
        if (!item->Block) continue;
        if (item->Block->Address < end || item->Block->Size < 0 ||
            item->Block->Address + item->Block->Size > static_cast<qsizetype>(Size))
            Broken("a block outside the data or overlapping the one before");
        end = item->Block->Address + item->Block->Size;
    }
    if (images != gif.ImageBlockCount()) Broken("the image count differs from the image blocks listed");
}
