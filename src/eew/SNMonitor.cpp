/*
 * Reads the earthquake reports that an external receiver appends to its log file and turns them
 * into queued reports and alarm lists. The monitor notes the log's size when it is built and reads
 * only the bytes written after that. An inotify watch on the log's folder wakes WatchLoop, and
 * each wake calls GetLines. GetLines reads the new bytes, holds back an unfinished last line and
 * passes each whole line to HandleLine. HandleLine decodes the line with DecodeSignalNowData,
 * pushes an alarm list once alert areas have been seen, and pushes the report when the options ask
 * for its kind, naming places through TSNReferences.
 */
#include "SNMonitor.h"

#include "EEWState.h"
#include "config/Options.h"
#include "core/AppState.h"
#include "core/DateParse.h"
#include "core/DateTimeUtils.h"
#include "core/Folders.h"
#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

// The total across all monitors. It is counted only in debug mode, beside each monitor's own
// per-kind counts.
std::atomic<std::int64_t> SignalNowPushCount{0};

namespace {

// The epicentre grid has cells of 0.05 degrees: 600 rows span latitudes 20..50 and 700 columns
// span longitudes 120..155.
constexpr int MeshRows = 600;
constexpr int MeshColumns = 700;
// With 100 ms between tries, a read that keeps failing is given up after about 0.8 s.
constexpr int ReadAttempts = 8;
constexpr int AreaCodeLength = 3;
// Where the received data begin in a log line.
const QString DataMarker = QStringLiteral("データ受信: ");

// Characters From..To (1-based, inclusive) of Data; shorter or empty near its end.
QString Field(const QString& Data, int From, int To) {
    // e.g. Field(Data, 7, 18) is the 12 characters starting at index 6.
    return Data.mid(From - 1, To - From + 1);
}

// The field as an integer, or 0 when it is none.
int IntOrZero(const QString& Text) {
    bool ok = false;
    // Trimmed so that space-padded fields still read as numbers.
    const int value = Text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// The log time at the start of a line: "yyyy/mm/dd hh:nn:ss", or with a one-digit hour.
TDateTime LineTime(const QString& Line) {
    // In "yyyy/mm/dd h:nn:ss" the colon falls at index 12, so 18 characters are taken instead of
    // 19.
    const bool shortHour = Line.size() > 12 && Line.at(12) == u':';
    return StrToDateTimeEx2(Line.left(shortHour ? 18 : 19));
}

// The received-data line's text from its log time on: a leading "EQ" and the character after it go.
QString StripPrefix(const QString& Line) {
    // mid(3) drops the "EQ" and the separator character after it.
    return Line.startsWith(QStringLiteral("EQ")) ? Line.mid(3) : Line;
}

} // namespace

TSNAppType SNAppTypeOfChoice(int Choice) {
    // The option's choice order: 0, 1, 2. Any other value means no receiver.
    switch (Choice) {
    case 0:
        return TSNAppType::saExpress;
    case 1:
        return TSNAppType::saProfessional;
    case 2:
        return TSNAppType::saX;
    default:
        return TSNAppType::saNone;
    }
}

TAppType SNReportOrigin(TSNAppType Type) {
    switch (Type) {
    case TSNAppType::saExpress:
    // Both receiver variants report as the express origin.
    case TSNAppType::saX:
        return TAppType::apExpress;
    case TSNAppType::saProfessional:
        return TAppType::apProfessional;
    default:
        return TAppType::apUnknown;
    }
}

QString SNAppName(TSNAppType Type) {
    switch (Type) {
    case TSNAppType::saExpress:
        return QStringLiteral("SignalNowExpress");
    case TSNAppType::saProfessional:
        return QStringLiteral("SignalNowProfessional");
    case TSNAppType::saX:
        return QStringLiteral("SignalNow X");
    default:
        return {};
    }
}

QString SNLogName(TSNAppType Type) {
    switch (Type) {
    case TSNAppType::saExpress:
    // Both variants write a log of the same name.
    case TSNAppType::saX:
        return QStringLiteral("sne.log");
    case TSNAppType::saProfessional:
        return QStringLiteral("snp.log");
    default:
        return {};
    }
}

QString SNRoamingDir() {
    QString user = qEnvironmentVariable("USER");
    // Without USER, the home folder's own name is used as the user name.
    if (user.isEmpty()) user = QFileInfo(QDir::homePath()).fileName();
    return QDir::homePath() + QStringLiteral("/.wine/drive_c/users/") + user +
           QStringLiteral("/AppData/Roaming");
}

QString SNDefaultLogFile(TSNAppType Type) {
    // With no receiver chosen there is no default path.
    if (Type == TSNAppType::saNone) return {};
    return SNRoamingDir() + u'/' + SNAppName(Type) + u'/' + SNLogName(Type);
}

QString SNLogFileFor(TSNAppType Type, const QString& LogFile) {
    return LogFile.isEmpty() ? SNDefaultLogFile(Type) : LogFile;
}

bool SignalNowLogExists(TSNAppType Type, const QString& LogFile) {
    // The given file is tried first, then the default path. Either being a regular file is enough.
    if (!LogFile.isEmpty() && QFileInfo(LogFile).isFile()) return true;
    const QString fallback = SNDefaultLogFile(Type);
    return !fallback.isEmpty() && QFileInfo(fallback).isFile();
}

bool SignalNowLogExists() {
    // Without an option store there is no receiver to look for.
    if (!Options) return false;
    const TOptionsEEW& eew = *Options->FOptionsEEW;
    return SignalNowLogExists(SNAppTypeOfChoice(eew.SignalNowType()), eew.SNLogFile());
}

TDateTime SNDataTime(const QString& Text) {
    // The text must be exactly 12 digits, yymmddhhnnss. Other lengths give 0 without a log entry.
    if (Text.size() != 12) return 0;
    const QString s = QStringLiteral("20") + Text;
    bool ok[6] = {};
    const int year = s.mid(0, 4).toInt(&ok[0]);
    const int month = s.mid(4, 2).toInt(&ok[1]);
    const int day = s.mid(6, 2).toInt(&ok[2]);
    const int hour = s.mid(8, 2).toInt(&ok[3]);
    const int minute = s.mid(10, 2).toInt(&ok[4]);
    const int second = s.mid(12, 2).toInt(&ok[5]);
    TDateTime result = 0;
    // A non-digit field or an impossible value such as month 13 fails here and is logged.
    if (std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) &&
        TryEncodeDateTime(year, month, day, hour, minute, second, 0, result))
        return result;
    AddErrorLog(QStringLiteral("S2D"), QStringLiteral("'%1' is not a valid time").arg(Text));
    return 0;
}

bool DecodeSignalNowData(const QString& Line, TEEWRec& Rec) {
    try {
        const QString line = StripPrefix(Line);
        // Only lines containing "ND" are decoded; anything else is not a report.
        if (!line.contains(QStringLiteral("ND"))) return false;
        Rec.DateTime = LineTime(line);
        const qsizetype marker = line.indexOf(DataMarker);
        // Without the marker, data stays empty. The report-number check below then throws, and the
        // line is logged and refused.
        const QString data = marker < 0 ? QString() : line.mid(marker + DataMarker.size());

        Rec.ReportTime = SNDataTime(Field(data, 7, 18));
        Rec.OccurTime = SNDataTime(Field(data, 19, 30));
        Rec.ReportID = Field(data, 33, 46);
        Rec.IsFinal = Field(data, 47, 47) == QStringLiteral("9");
        bool numbered = false;
        Rec.ReportNo = Field(data, 48, 49).toInt(&numbered);
        // The throw is caught below, which logs the line and returns false.
        if (!numbered) throw std::invalid_argument("the report number is not a number");
        Rec.IsCancel = false;

        // The first four characters name the method. The "///" test applies only when none of the
        // three codes matched, so a level report holding "///" is not treated as a cancel.
        if (data.startsWith(QStringLiteral("0135")))
            Rec.State = TEEWState::esLevel;
        else if (data.startsWith(QStringLiteral("0136")))
            Rec.State = TEEWState::esTerritory;
        else if (data.startsWith(QStringLiteral("0137")))
            Rec.State = TEEWState::esGridSearch;
        else if (data.startsWith(QStringLiteral("0139")) || data.contains(QStringLiteral("///"))) {
            Rec.State = TEEWState::esNone;
            Rec.IsCancel = true;
        } else
            return false;

        // A cancel carries no position, so every place field is zeroed. IsAlert keeps the value
        // Init gave it.
        if (Rec.IsCancel) {
            Rec.Epicenter = TPointF{};
            Rec.Depth = QStringLiteral("0km");
            Rec.DepthInt = 0;
            Rec.Magnitude = 0;
            Rec.DataAccuracy.clear();
            Rec.AlarmedAreas.clear();
            return true;
        }
        // Both coordinates are in tenths of a degree: characters 55..58 hold the longitude (X) and
        // 51..53 the latitude (Y), e.g. "1405" gives 140.5.
        Rec.Epicenter = TPointF{static_cast<float>(IntOrZero(Field(data, 55, 58)) / 10.0),
                                static_cast<float>(IntOrZero(Field(data, 51, 53)) / 10.0)};
        // Depth in whole km from characters 59..61. An unreadable field gives 0.
        Rec.DepthInt = IntOrZero(Field(data, 59, 61));
        Rec.Depth = QString::number(Rec.DepthInt) + QStringLiteral("km");
        Rec.DataAccuracy = Field(data, 64, 68);
        Rec.Magnitude = 0;
        Rec.AlarmedAreas.clear();
        // The level method knows no magnitude and names no areas, whatever stands there.
        if (Rec.State != TEEWState::esLevel) {
            // Tenths as well, e.g. "65" gives 6.5.
            Rec.Magnitude = static_cast<float>(IntOrZero(Field(data, 62, 63)) / 10.0);
            // Everything from character 69 on is the alert-area list. IsAlert is set only when
            // such a list is present.
            if (data.size() >= 69) {
                Rec.IsAlert = true;
                Rec.AlarmedAreas = data.mid(68);
            }
        }
        return true;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("SNMonitorUnit.DecodeSignalNowData"), QString::fromUtf8(e.what()));
        return false;
    }
}

// ---- Reference data.

TSNReferences::TSNReferences()
    : TSNReferences(ResourceData(QStringLiteral("EpicenterMesh")), EpicenterList, AreaList) {}

TSNReferences::TSNReferences(QByteArray Mesh, std::vector<TEpicenterRec> Epicenters,
                             std::vector<TAreaRec> Areas)
    : FMesh(std::move(Mesh))
    , FEpicenterList(std::move(Epicenters))
    , FAreaList(std::move(Areas)) {
    // Sorted by code so GetAreaNames can find codes by binary search.
    std::stable_sort(FAreaList.begin(), FAreaList.end(),
                     [](const TAreaRec& A, const TAreaRec& B) { return A.Code < B.Code; });
}

QString TSNReferences::GetEpicenterName(TPointF Point, int& Code) const {
    Code = 0;
    try {
        // The grid covers only 120..155 E and 20..50 N. Anything outside has no name, and Code
        // stays 0.
        if (Point.X < 120 || Point.X >= 155 || Point.Y < 20 || Point.Y >= 50) return {};
        const int row = static_cast<int>((Point.Y - 20.0) * 20.0);
        const int column = static_cast<int>((Point.X - 120.0) * 20.0);
        // Guards against float rounding pushing an index onto the edge of the grid.
        if (row < 0 || row >= MeshRows || column < 0 || column >= MeshColumns) return {};
        // e.g. (140.52, 35.71) gives row 314 and column 410, and the cell begins at byte (410 +
        // 700 * 314) * 4 = 880840.
        const qsizetype offset =
            (static_cast<qsizetype>(column) + MeshColumns * static_cast<qsizetype>(row)) * 4;
        if (offset + 4 > FMesh.size()) throw std::out_of_range("the region grid is too short");
        // The code is held in the first two bytes of the 4-byte cell, little-endian.
        const int code = qFromLittleEndian<quint16>(FMesh.constData() + offset);
        // Values outside 11..999 mark cells with no epicentre region.
        if (code < 11 || code > 999) return {};
        for (const TEpicenterRec& rec : FEpicenterList)
            if (rec.Code == code) {
                Code = code;
                return rec.Name;
            }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TSNMonitor.GetEpicenterName"), QString::fromUtf8(e.what()));
    }
    return {};
}

QStringList TSNReferences::GetAreaNames(const QString& Text) const {
    QStringList names;
    // The text is read in 3-character codes. A trailing one or two characters are ignored.
    const qsizetype count = Text.size() / AreaCodeLength;
    for (qsizetype i = 0; i < count; ++i) {
        const QString code = Text.mid(i * AreaCodeLength, AreaCodeLength);
        bool ok = false;
        const int value = code.toInt(&ok);
        if (!ok) {
            // One unreadable code must not cost the other areas of the report.
            AddErrorLog(QStringLiteral("TSNMonitor.GetAreaNames"),
                        QStringLiteral("'%1' is not an area code").arg(code));
            names << QString();
            continue;
        }
        const auto it = std::lower_bound(FAreaList.begin(), FAreaList.end(), value,
                                         [](const TAreaRec& Rec, int Code) { return Rec.Code < Code; });
        // An unknown code yields an empty name, so the list keeps one entry per code in the
        // report's order.
        names << (it != FAreaList.end() && it->Code == value ? it->Name : QString());
    }
    return names;
}

std::vector<TAlarmAreaRec> TSNReferences::GetAlarmList(const QString& Text,
                                                       const QString& UserAreaName) const {
    std::vector<TAlarmAreaRec> list;
    try {
        // One entry per code, in order, whether or not its name is known.
        for (const QString& name : GetAreaNames(Text)) {
            TAlarmAreaRec area;
            // An area without a name is nobody's: not even that of a user whose area is unknown.
            area.IsCurrentLoc = !name.isEmpty() && name == UserAreaName;
            area.AName = name;
            list.push_back(area);
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TSNMonitor.GetAlarmList"), QString::fromUtf8(e.what()));
        list.clear();
    }
    return list;
}

TSNOptions TSNOptions::FromOptions() {
    TSNOptions o;
    // Without an option store every switch keeps its default.
    if (!Options) return o;
    const TOptionsEEW& eew = *Options->FOptionsEEW;
    o.GetAlertAreas = eew.GetAlertAreasFromSignalNow();
    o.GetDeepEQ = eew.GetDeepEQFromSignalNow();
    o.GetCancel = eew.GetCancelFromSignalNow();
    o.GetAllReport = eew.GetAllReportFromSignalNow();
    return o;
}

// ---- The monitor.

TSNMonitor::TSNMonitor(TSNAppType Type, const QString& FileName, const TSNOptions& Options,
                       std::function<int()> UserAreaCode)
    : FSNAppType(Type)
    , FOptions(Options)
    , FUserAreaCode(std::move(UserAreaCode)) {
    try {
        FFileName = SNLogFileFor(Type, FileName);
        FMonitorFolder = QFileInfo(FFileName).absolutePath();
        // A missing name or a negative size leaves FEnabled and FCreated false, so Execute only
        // logs and returns.
        const qint64 size = FFileName.isEmpty() ? -1 : FileSizeOf(FFileName);
        if (size < 0) return;
        // Only what the receiver writes from now on counts: earlier lines are old news.
        FFileSize = size;
        FEnabled = true;
        // The reference data are loaded only when the log can actually be monitored.
        FReferences = TSNReferences();
        if (!FReferences.HasMesh())
            AddErrorLog(QStringLiteral("TSNMonitor.PrepareList"), QStringLiteral("EpicenterMesh is empty"));
        FAlarmed = false;
        FCreated = true;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TSNMonitor.Create"), QString::fromUtf8(e.what()));
    }
}

TSNMonitor::~TSNMonitor() {
    Stop();
}

void TSNMonitor::Start() {
    FThread.Start([this] { Execute(); }, "SNMonitor");
}

void TSNMonitor::Stop() {
    FThread.Stop();
}

std::int64_t TSNMonitor::PushCount(int Kind) const {
    // A kind outside 0..3 reads as 0.
    return Kind >= 0 && Kind < 4 ? FPushCounts[Kind].load() : 0;
}

void TSNMonitor::Execute() {
    const QString name = SNAppName(FSNAppType);
    if (!FEnabled || !FCreated) {
        AddLog(TLogType::ltInfo, QStringLiteral("SignalNow ログファイルが不正なため監視不可能"), name);
        return;
    }
    AddLog(TLogType::ltInfo, QStringLiteral("Sn Log 監視開始"), name);
    // Non-blocking, so the drain loop in WatchLoop ends once no events are pending.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd >= 0) {
        // Writes, and a log replaced by another file of the same name.
        const QByteArray folder = QFile::encodeName(FMonitorFolder);
        // The folder is watched rather than the file, because a replaced log is a new file that a
        // watch on the old one would never report.
        if (inotify_add_watch(fd, folder.constData(), IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO) >=
            0)
            WatchLoop(fd);
        else
            AddErrorLog(QStringLiteral("TSNMonitor.Execute"),
                        QStringLiteral("cannot watch %1: %2")
                            .arg(FMonitorFolder, QString::fromUtf8(strerror(errno))));
        // The descriptor is closed however WatchLoop ended.
        close(fd);
    } else {
        AddErrorLog(QStringLiteral("TSNMonitor.Execute"),
                    QStringLiteral("no change notification: %1").arg(QString::fromUtf8(strerror(errno))));
    }
    AddLog(TLogType::ltInfo, QStringLiteral("Sn Log 監視終了"), name);
}

void TSNMonitor::WatchLoop(int NotifyFd) {
    try {
        // Lines written between creation and the watch being armed raised no notification.
        GetLines();
        while (!FThread.Terminated() && !AppTerminating) {
            pollfd p{NotifyFd, POLLIN, 0};
            // The 100 ms timeout lets termination be noticed about ten times a second even when
            // the log is quiet.
            if (poll(&p, 1, 100) <= 0 || !(p.revents & POLLIN)) continue;
            // Drain the events: any change in the folder means a look at the log's size.
            alignas(inotify_event) char buffer[4096];
            // The event contents are not inspected: read returns -1 once the queue is empty, which
            // ends the loop.
            while (read(NotifyFd, buffer, sizeof buffer) > 0) {
            }
            if (!AppTerminating) GetLines();
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TSNMonitor.Execute"), QString::fromUtf8(e.what()));
    }
}

QByteArray TSNMonitor::ReadAppended(qint64 From, qint64 Count) {
    for (int attempt = 0; attempt < ReadAttempts; ++attempt) {
        QFile file(FFileName);
        // A file that cannot be opened is not retried.
        if (!file.open(QIODevice::ReadOnly)) return {};
        if (file.seek(From)) {
            QByteArray bytes = file.read(Count);
            // A failed seek or an empty read is retried after 100 ms, unless the monitor or the
            // app is stopping.
            if (!bytes.isEmpty()) return bytes;
        }
        file.close();
        if (FThread.Terminated() || AppTerminating) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

void TSNMonitor::GetLines() {
    const qint64 old = FFileSize;
    const qint64 size = FileSizeOf(FFileName);
    // FFileSize keeps the old size here. A replacement that appears smaller is then taken as a
    // shrink, so only bytes written after it are read.
    if (size < 0) return; // the log is being replaced; its successor is read when it appears
    FFileSize = size;
    // Equal sizes mean nothing new. e.g. going from 1000 to 1180 bytes reads the 180 bytes at
    // offset 1000.
    if (size - old <= 0) {
        // A log that shrank was replaced: what it holds now is read from here on.
        if (size < old) FPartLine.clear();
        return;
    }
    const QByteArray bytes = ReadAppended(old, size - old);
    if (bytes.isEmpty()) {
        AddLog(TLogType::ltInfo, QStringLiteral("TSNMonitor.GetLines"),
               QStringLiteral("読み込みに失敗しました"));
        return;
    }
    // The receiver may be caught in the middle of writing a line: its end arrives with the next
    // change, so the unfinished part waits for it instead of being decoded in two halves.
    QByteArray text = FPartLine + bytes;
    // With no newline, lastBreak is -1: the whole text waits in FPartLine and nothing is decoded.
    const qsizetype lastBreak = text.lastIndexOf('\n');
    FPartLine = text.mid(lastBreak + 1);
    text.truncate(lastBreak + 1);
    try {
        // The text is split at the newline byte before decoding, so a multibyte character cut off
        // by a read stays whole in FPartLine.
        for (QString line : QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts)) {
            // Strips the carriage return of CRLF line ends.
            if (line.endsWith(u'\r')) line.chop(1);
            HandleLine(line);
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TSNMonitor.GetLines"), QString::fromUtf8(e.what()));
    }
}

void TSNMonitor::HandleLine(const QString& Line) {
    // Only received-data lines can carry a report.
    if (!Line.contains(QStringLiteral("データ受信"))) return;
    auto rec = std::make_unique<TEEWRec>();
    rec->Init(SNReportOrigin(FSNAppType));
    if (!DecodeSignalNowData(Line, *rec)) return;

    // FAlarmed latches. After the first report with areas, every later report also gets an alarm
    // list, empty when it names no areas, as a cancel does.
    if (!rec->AlarmedAreas.isEmpty() && FOptions.GetAlertAreas) FAlarmed = true;
    if (FAlarmed) {
        auto alarm = std::make_unique<TAlarmListRec>();
        alarm->DateTime = rec->ReportTime;
        alarm->ReportID = rec->ReportID;
        alarm->ReportNo = rec->ReportNo;
        if (!rec->AlarmedAreas.isEmpty()) {
            // A user area code of 0 gives an empty name, which GetAlarmList matches to no area.
            const int userArea = FUserAreaCode ? FUserAreaCode() : 0;
            alarm->List =
                FReferences.GetAlarmList(rec->AlarmedAreas, userArea ? AreaCodeToName(userArea) : QString());
        }
        PushThreadList(AlarmListQueue.get(), alarm, AlarmListQueueTag); // a refused list is freed here
        if (DebugMode) CountPush(pkAlert);
    }

    // A report is pushed when it is deep (150 km or more), a cancel, or when all reports are
    // wanted, each case depending on its own option.
    if ((FOptions.GetDeepEQ && rec->DepthInt >= 150) || (FOptions.GetCancel && rec->IsCancel) ||
        FOptions.GetAllReport) {
        if (!rec->IsCancel) {
            int code = 0;
            rec->EpicenterName = FReferences.GetEpicenterName(rec->Epicenter, code);
            // EpicenterCoder is set only when a name was found; an unknown point leaves it as Init
            // left it.
            if (!rec->EpicenterName.isEmpty()) rec->EpicenterCoder = code;
        }
        // The kind is worked out before the push, because rec is handed over to PushEEWRec.
        const TPushKind kind = rec->IsCancel ? pkCancel : rec->DepthInt >= 150 ? pkDeep : pkOthers;
        PushEEWRec(rec); // a refused report is freed with rec
        if (DebugMode) CountPush(kind);
    }
}

void TSNMonitor::CountPush(TPushKind Kind) {
    // The per-kind count and the shared total move together.
    ++FPushCounts[Kind];
    ++SignalNowPushCount;
}
