/*
 * Fuzz entry points: each turns the raw input into text or bytes, feeds one parser, and calls
 * Broken when a property that should hold for any input fails. Setup that is costly or shared (the
 * Kyoshin accessor, the tsunami tables, the SignalNow references, the area-code resolver) is made
 * once and reused by every later run in the process. Several targets spend the first byte as a
 * selector or flag set and parse only the rest. The INI and camera-list targets also check a
 * save-and-reload round trip.
 */
#include "FuzzTargets.h"

#include "shell/AppVersion.h"
#include "shell/Weather.h"

#include "config/IniFile.h"
#include "config/LocationLookup.h"
#include "core/AreaCodeLocation.h"
#include "core/Folders.h"
#include "core/HttpClient.h"
#include "eew/EEWJson.h"
#include "eew/SNMonitor.h"
#include "eew/TrainingArchive.h"
#include "info/HinetAccess.h"
#include "info/JmaParse.h"
#include "info/JmaTypes.h"
#include "info/JmaView.h"
#include "monitor/KyoshinAccess.h"
#include "monitor/KyoshinList.h"
#include "monitor/MonitorShared.h"
#include "posting/GifAnalyze.h"
#include "video/LiveCamList.h"
#include "video/LiveCtrl.h"
#include "video/SimpleGate.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>

namespace {

// QByteArray copies the bytes, so parsers may keep or change the result without touching the
// fuzzer's buffer.
QByteArray Bytes(const std::uint8_t* Data, std::size_t Size) {
    return QByteArray(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
}

// Printing first and then aborting makes libFuzzer keep the input as a crash, with the broken
// property named on stderr.
[[noreturn]] void Broken(const char* What) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", What);
    std::abort();
}

// Accessor A with the real station list in the pool, made once.
TKyoshinAccess& Accessor() {
    // call_once runs the station-list setup and BeginLoop exactly once, before the first
    // ProcessImage, even if targets run on several threads.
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
    // Taking the pool size before processing lets the check after it catch a list that was lost or
    // added.
    const int pool = ThreadListCount(&KyoshinListPool);
    access.ProcessImage(Bytes(Data, Size), 46000.5);
    // Whatever the image, its station list is back in the pool (no queue takes it here).
    if (ThreadListCount(&KyoshinListPool) != pool) Broken("a station list did not go back to the pool");
}

void FuzzEEWJson(const std::uint8_t* Data, std::size_t Size) {
    // A function-local static, so the epicentre list is loaded on the first call only and shared
    // by every later input.
    static const std::vector<TEpicenterRec> epicenters = LoadEpicenterList();
    const QString text = QString::fromUtf8(Bytes(Data, Size));
    // Answers that carry no report end the run here, before the parser sees them.
    if (IsNoReportAnswer(text)) return;
    QString error;
    // A null record means the text was rejected, and the error text is not checked. For an
    // accepted record, the three helpers below only have to finish without a crash or a sanitizer
    // report; their results are discarded.
    const std::unique_ptr<TEEWRec> rec = ParseEEWJson(text, epicenters, true, &error);
    if (!rec) return;
    (void)EEWReportKey(*rec);
    (void)EEWRejectReason(*rec, 46000.5, 30);
    (void)rec->ToString();
}

void FuzzIniStore(const std::uint8_t* Data, std::size_t Size) {
    // The first load reads the input and its Text() is the saved form. The second load of that
    // form must reproduce it exactly, so a save is stable after one round.
    TMemIniFile first;
    first.SetText(QString::fromUtf8(Bytes(Data, Size)));
    const QString saved = first.Text();
    TMemIniFile second;
    second.SetText(saved);
    if (second.Text() != saved) Broken("the saved text reads back as another text");
    // Each value must survive the reload. The second reader's default differs from the first's, so
    // a key that vanished in the second file reads as a mismatch.
    for (const QString& section : first.ReadSections())
        for (const QString& key : first.ReadSection(section))
            if (second.ReadString(section, key, QStringLiteral("\x01missing")) !=
                first.ReadString(section, key, QString()))
                Broken("a value changed across a save and reload");
}

void FuzzDrillArchive(const std::uint8_t* Data, std::size_t Size) {
    Training::TTrainingArchive archive;
    // Only crashes count here. Splitting on '\n' alone leaves any '\r' at line ends for the loader
    // to meet.
    archive.LoadList(QString::fromUtf8(Bytes(Data, Size)).split(u'\n'));
}

void FuzzHttpInflate(const std::uint8_t* Data, std::size_t Size) {
    // An empty input has no selector byte, so there is nothing to run.
    if (Size == 0) return;
    static const QByteArray encodings[] = {"gzip", "deflate", "x-gzip", "gzip, deflate", "identity"};
    // The first byte picks the Content-Encoding modulo the five entries, and the rest is the body.
    // For example, byte 7 gives 7 % 5 = 2, which is "x-gzip".
    const QByteArray& encoding = encodings[Data[0] % std::size(encodings)];
    QByteArray body = Bytes(Data + 1, Size - 1);
    // With a 1 MiB cap, an Ok result whose body is larger is a failure for every encoding except
    // "identity", which the check exempts.
    constexpr qsizetype cap = 1024 * 1024;
    const THttpDecode result = DecodeContentEncoding(encoding, cap, body);
    if (result == THttpDecode::Ok && body.size() > cap && encoding != "identity")
        Broken("an inflated body passed the cap");
}

namespace {

// The tsunami tables the parsers look areas up in, built once as the view controller would.
void JmaTablesOnce() {
    // The lambda runs once during static initialisation, so the area and block tables exist before
    // any parser looks them up.
    static const bool ready = [] {
        LoadTsunamiAreaTable();
        CreateTsunamiBlockTable();
        return true;
    }();
    (void)ready;
}

} // namespace

void FuzzJmaList(const std::uint8_t* Data, std::size_t Size) {
    // Bit 0 of the first byte picks the tsunami list and bit 1 asks for details. For example, 0x03
    // gives a tsunami list with details.
    if (Size < 1) return;
    JmaTablesOnce();
    const bool tsunami = Data[0] & 1;
    const bool details = Data[0] & 2;
    const QString text = QString::fromUtf8(Bytes(Data + 1, Size - 1));
    // The known-name set is shared by both parses, so anything the first parse records is seen by
    // the second.
    QSet<QString> known;
    const TJmaListResult first =
        ParseJmaList(text, tsunami ? TJmaListKind::lkTsunami : TJmaListKind::lkQuake, known, details);
    for (const auto& rec : first.Records) {
        (void)ListEntryFor(*rec);
        (void)GridRowsFor(*rec);
        (void)DateHeaderText(ListDateOf(*rec));
        (void)IsSafeJmaFileName(rec->Json);
    }
    // A second walk over the same text meets a known name at once whenever the first found one.
    const TJmaListResult second =
        ParseJmaList(text, tsunami ? TJmaListKind::lkTsunami : TJmaListKind::lkQuake, known, details);
    // The second parse must not return the same first record with a non-empty Json name again.
    if (!first.Records.empty() && !first.Records[0]->Json.isEmpty() && !second.Records.empty() &&
        second.Records[0]->Json == first.Records[0]->Json)
        std::abort();
}

void FuzzJmaDetail(const std::uint8_t* Data, std::size_t Size) {
    if (Size < 1) return;
    JmaTablesOnce();
    TJmaRec rec;
    // The report type is the first byte modulo ReportTypeCount, so every type can be reached.
    rec.ReportType = static_cast<TReportType>(Data[0] % ReportTypeCount);
    const QString text = QString::fromUtf8(Bytes(Data + 1, Size - 1));
    if (IsTsunamiReport(rec.ReportType)) {
        rec.TsunamiAreaList = std::make_unique<TTsunamiAreaList>();
        // The high bit pre-fills five tsunami areas, so the detail parser also meets a list that
        // is not empty.
        if (Data[0] & 0x80)
            for (int code : {100, 210, 220, 802, 0})
                rec.TsunamiAreaList->Items.push_back(
                    {FindTsunamiArea(code), QStringLiteral("津波警報"), code, 0, 0, {}});
        // A failed fill ends the run, and the view helpers only ever see records that were filled.
        if (!FillJmaTsunamiDetails(rec, text)) return;
        (void)TsunamiListLines(rec);
        (void)TsunamiTreeNodes(rec);
    } else {
        // For other report types, the shindo tree is built from the parsed intensities and
        // rendered to text.
        if (!FillJmaDetails(rec, text)) return;
        (void)ShindoTreeText(BuildShindoTree(rec.Intensity));
    }
}
void FuzzSignalNowLog(const std::uint8_t* Data, std::size_t Size) {
    static std::once_flag once;
    static std::unique_ptr<TSNReferences> refs;
    // The area list is prepared before the references are built, because their constructor takes
    // AreaList.
    std::call_once(once, [] {
        PrepareAreaList();
        refs = std::make_unique<TSNReferences>(ResourceData(QStringLiteral("EpicenterMesh")),
                                               LoadEpicenterList(), AreaList);
    });
    for (const QString& line : QString::fromUtf8(Bytes(Data, Size)).split(u'\n')) {
        TEEWRec rec;
        // Each line gets a freshly initialised record, so no field carries over from the line
        // before.
        rec.Init(TAppType::apExpress);
        if (!DecodeSignalNowData(line, rec)) continue;
        // A level-method report must have no warned areas and a zero magnitude.
        if (rec.State == TEEWState::esLevel && (!rec.AlarmedAreas.isEmpty() || rec.Magnitude != 0))
            Broken("a level-method report with areas or a magnitude");
        // A cancel must have zero coordinates and no warned areas.
        if (rec.IsCancel && (rec.Epicenter.X != 0 || rec.Epicenter.Y != 0 || !rec.AlarmedAreas.isEmpty()))
            Broken("a cancel with a position or areas");
        int code = 0;
        const QString name = refs->GetEpicenterName(rec.Epicenter, code);
        // A name and a code come together: an empty name exactly when the code is 0.
        if (name.isEmpty() != (code == 0)) Broken("an epicentre name without its code or the reverse");
        // Warned-area codes take three characters each, and the alarm list must have one entry per
        // code. For example, 6 characters give 2 entries; with integer division, 7 characters also
        // give 2.
        if (refs->GetAlarmList(rec.AlarmedAreas, name).size() !=
            static_cast<std::size_t>(rec.AlarmedAreas.size() / 3))
            Broken("not one warned area per three-character code");
    }
}

void FuzzHinetPage(const std::uint8_t* Data, std::size_t Size) {
    // The input bytes are decoded as EUC-JP before parsing.
    QStringDecoder decoder("EUC-JP");
    const QString page = decoder.decode(Bytes(Data, Size));
    QString last;
    THinetMark mark;
    // The parse updates last and mark. Calling again with the same page and the updated last must
    // report no event.
    const bool event = HinetMarkOfPage(page, last, mark);
    if (mark.Mark && mark.Mark->AKind != TSliderHistKind::shHinet) Broken("a Hi-net mark of another kind");
    // The event just seen is never marked twice.
    if (event && HinetMarkOfPage(page, last, mark)) Broken("the same page made a second mark");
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
        // Items without a block are skipped by the bounds check but still counted as images above.
        if (!item->Block) continue;
        // Every block must have a size that is not negative and must end within the input.
        if (item->Block->Address < end || item->Block->Size < 0 ||
            item->Block->Address + item->Block->Size > static_cast<qsizetype>(Size))
            Broken("a block outside the data or overlapping the one before");
        end = item->Block->Address + item->Block->Size;
    }
    if (images != gif.ImageBlockCount()) Broken("the image count differs from the image blocks listed");
}

void FuzzWeatherPage(const std::uint8_t* Data, std::size_t Size) {
    // The page address lies under this site, so icons from the same site pass the rule checked
    // below.
    const QString site = QStringLiteral("http://127.0.0.1:8080/");
    const TWeatherReading r = ParseWeatherPage(QString::fromUtf8(Bytes(Data, Size)), site + QStringLiteral("onebox/x"));
    // An icon is fetched only over https or from the page's own site, and only a PNG.
    if (!r.IconURL.isEmpty() &&
        (!r.IconURL.endsWith(QStringLiteral(".png")) ||
         !(r.IconURL.startsWith(QStringLiteral("https://")) || r.IconURL.startsWith(site))))
        Broken("an icon address outside the rule");
    if (!r.IconInfo.isEmpty() && r.IconURL.isEmpty()) Broken("an icon description without an icon");
}

void FuzzHomeSite(const std::uint8_t* Data, std::size_t Size) {
    const QString text = QString::fromUtf8(Bytes(Data, Size));
    TDateTime stamp = 0;
    std::vector<TTopicsRec> topics;
    if (ParseTopics(text, stamp, topics)) {
        // A successful news parse must give a positive stamp, and no <br> may be left in any topic
        // text.
        if (stamp <= 0) Broken("a news list without a stamp");
        for (const TTopicsRec& t : topics)
            if (t.Text.contains(QStringLiteral("<br>"), Qt::CaseInsensitive)) Broken("a line break left as <br>");
    }
    const QString version = ParseAnnouncedVersion(text);
    if (version.contains(QStringLiteral("</span>"))) Broken("the version runs past its element");
    // CompareBuild only has to run without a crash; its result is discarded.
    CompareBuild(version, 7);
}

void FuzzVideoPage(const std::uint8_t* Data, std::size_t Size) {
    if (Size == 0) return;
    const QString page = QString::fromUtf8(Bytes(Data + 1, Size - 1));
    try {
        // The first byte modulo 4 picks the page parser. For example, 6 gives case 2.
        switch (Data[0] % 4) {
        case 0: {
            const QString section = CutSearchResults(page);
            if (!section.isEmpty() && (!section.startsWith(u'[') || !section.endsWith(u']')))
                Broken("a search section that is no array text");
            if (!section.isEmpty()) {
                std::vector<QString> thumbs;
                const auto results = ParseSearchResults(section, 16, &thumbs);
                // Results are limited to 16, with exactly one thumbnail per result.
                if (results.size() > 16 || thumbs.size() != results.size()) Broken("search results beyond the limit");
            }
            break;
        }
        case 1:
            ParseChannelStreams(page);
            break;
        case 2: {
            const QString items = ItemsArrayAfter(page, QStringLiteral("gridRenderer"));
            if (!items.isEmpty()) ParseWniItems(items, QStringLiteral("gridVideoRenderer"), 46000);
            WniTitleDate(page.left(200), 46000);
            break;
        }
        default:
            // Input that is not valid JSON gives an empty object, which the lookup still receives.
            VideoJsonText(QJsonValue(QJsonDocument::fromJson(page.toUtf8()).object()), QStringLiteral("title.runs[0].text"));
            TextAfterUpToQuote(page, QStringLiteral("/watch?v="));
            break;
        }
    } catch (const std::exception&) {
        // Malformed embedded JSON is reported by the lookups as an exception; they log it.
    }
}

void FuzzCameraList(const std::uint8_t* Data, std::size_t Size) {
    TDateTime version = 0;
    const auto list = ParseLiveCamList(QString::fromUtf8(Bytes(Data, Size)), version, false);
    // A file of fewer than two cameras is not read back (too short to count).
    if (!list || list->size() < 2) return;
    // The list is saved and parsed again. Its size and each camera's ID, key, enabled flag and
    // code must match position by position.
    const QString text = LiveCamListText(*list, 46000);
    TDateTime again = 0;
    const auto reread = ParseLiveCamList(text, again, false);
    if (!reread || reread->size() != list->size()) Broken("a saved catalogue reads back to other cameras");
    for (std::size_t i = 0; i < list->size(); ++i) {
        const TLiveCamRec& a = *(*list)[i];
        const TLiveCamRec& b = *(*reread)[i];
        if (a.VideoID != b.VideoID || a.Key != b.Key || a.Enabled != b.Enabled || a.Code != b.Code)
            Broken("a camera changed through saving");
    }
}

void FuzzGateCall(const std::uint8_t* Data, std::size_t Size) {
    // No argument may contain a comma, the separator between arguments.
    const TGateCall call = ParseGateCall(QString::fromUtf8(Bytes(Data, Size)));
    for (const QString& arg : call.Args)
        if (arg.contains(u',')) Broken("an argument holds the separator");
}

void FuzzLocationAnswer(const std::uint8_t* Data, std::size_t Size) {
    if (Size == 0) return;
    const QString text = QString::fromUtf8(Bytes(Data + 1, Size - 1));
    // An even first byte tests the mesh answer, which must be "error" or a finite number.
    if (Data[0] % 2 == 0) {
        const QString value = ParseMeshInfo(text);
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (value != QStringLiteral("error") && (!ok || !std::isfinite(number)))
            Broken("an amplification that is no number");
        return;
    }
    // The resolver is static, so its state carries from one input to the next.
    static TAreaCodeLocation resolver;
    resolver.SetAddress(CleanAddressAnswer(text));
    const QString code = resolver.AreaCode();
    // toInt gives 0 for text that is not a number, so a non-empty code that is not a positive
    // number is caught.
    if (!code.isEmpty() && code.toInt() <= 0) Broken("an area code that is no number");
}
