/*
 * Reads the bundled archive of past warnings into events, each owning its reports, and serves the
 * training window's list, search, sort and row texts. A drill turns the reports of chosen events
 * into schedule lines timed from a start instant; a timer callback parses each line back into a
 * TEEWRec once it falls due and pushes it onto the EEW queue, and a cancel sends one cancel per
 * event already reached. The schedule line written by TReportRec::TimeTableText must keep the
 * field order that ParseScheduleLine and PostCancelReport read, by position, after splitting on
 * commas.
 */
#include "TrainingArchive.h"

#include "EEWCtrl.h"
#include "EEWState.h"
#include "Sojihyo.h"

#include "config/Options.h"
#include "core/Clock.h"
#include "core/DateParse.h"
#include "core/DateTimeUtils.h"
#include "core/Folders.h"
#include "core/Log.h"
#include "core/StrUtils.h"
#include "core/ReferenceData.h"
#include "core/ShindoText.h"
#include "monitor/MonitorShared.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Training {

namespace {

const QString LoadSource = QStringLiteral("TTrainingForm.LoadList");
const QString TimerSource = QStringLiteral("TTrainingForm.Timer1Timer");

// Every parse failure throws; LoadList and ParseScheduleLine catch it, and LoadList then rejects
// the whole archive.
[[noreturn]] void Fail(const QString& Message) {
    throw std::runtime_error(Message.toStdString());
}

int StrictInt(const QString& Text) {
    bool ok = false;
    const int value = Text.toInt(&ok, 10);
    if (!ok) Fail(u'\'' + Text + QStringLiteral("' is not an integer"));
    return value;
}

float StrictFloat(const QString& Text) {
    bool ok = false;
    const double value = Text.toDouble(&ok);
    float result = 0;
    // A value that converts but that ToSingle refuses fails just like text that is not a number.
    if (!ok || !ToSingle(value, result)) Fail(u'\'' + Text + QStringLiteral("' is not a number in range"));
    return result;
}

// "10km", "10 KM": every "km" goes, whatever its case.
int DepthField(const QString& Text) {
    QString digits = Text;
    // "10 KM" becomes "10 ", trimmed to "10"; anything left that is not a whole number throws.
    digits.remove(QStringLiteral("km"), Qt::CaseInsensitive);
    return StrictInt(digits.trimmed());
}

// The archive writes "01" .. "07", "5-", "5+", "6-", "6+" or "-"; we keep class texts.
QString ShindoField(const QString& Text) {
    bool ok = false;
    double value = Text.toDouble(&ok);
    float single = 0;
    if (!ok || !ToSingle(value, single)) {
        // Class texts map to a value that ShindoToText then writes back as a class; "-" and any
        // other unknown text give 0.
        if (Text == u"6+")
            value = 6;
        else if (Text == u"6-")
            value = 5.5;
        else if (Text == u"5+")
            value = 5;
        else if (Text == u"5-")
            value = 4.5;
        else
            value = 0;
        single = static_cast<float>(value);
    }
    return ShindoToText(single);
}

bool FlagField(const QString& Text) {
    return Text.trimmed() == u"1";
}

QStringList Fields(const QString& Text, int Needed) {
    // Surplus fields are allowed; callers index only the first Needed.
    const QStringList fields = Text.split(u',');
    if (fields.size() < Needed)
        Fail(QString::number(fields.size()) + QStringLiteral(" fields, ") + QString::number(Needed) +
             QStringLiteral(" needed"));
    return fields;
}

QString OneDecimal(float Value) {
    return QString::number(static_cast<double>(Value), 'f', 1);
}

QString ZeroOne(bool Value) {
    return Value ? QStringLiteral("1") : QStringLiteral("0");
}

// Whole seconds from A to B, the fraction dropped.
long long WholeSeconds(TDateTime A, TDateTime B) {
    return MilliSecondsBetweenSigned(A, B) / 1000;
}

} // namespace

std::vector<TEpicenter> MakeEpicenterTable() {
    if (EpicenterList.empty()) PrepareEpicenterList();
    std::vector<TEpicenter> table;
    // Codes below 100 are left out. The sort must stay by Code, since EpicenterName searches the
    // table with lower_bound.
    for (const TEpicenterRec& rec : EpicenterList)
        if (rec.Code >= 100) table.push_back({rec.Code, rec.Name});
    std::stable_sort(table.begin(), table.end(),
                     [](const TEpicenter& A, const TEpicenter& B) { return A.Code < B.Code; });
    return table;
}

QString EpicenterName(const std::vector<TEpicenter>& Table, int Code) {
    // Code 0 is the cancel label ("キャンセル"), not a table lookup; an unknown code gives an empty
    // name.
    if (Code == 0) return QStringLiteral("キャンセル");
    const auto it = std::lower_bound(Table.begin(), Table.end(), Code,
                                     [](const TEpicenter& E, int C) { return E.Code < C; });
    return it != Table.end() && it->Code == Code ? it->Name : QString();
}

// ---- TReportRec

bool TReportRec::IsFinal() const {
    // Index is 1-based after AddReport, so the last report of its event is the final one; a report
    // without a parent never is.
    return FParentRec && Index == FParentRec->Count();
}

QString TReportRec::DepthText() const {
    return QString::number(FDepth) + QStringLiteral("km");
}

float TReportRec::GetShindo() const {
    try {
        TEEWCtrlSettings defaults;
        TPointF site = defaults.CurrentLocation;
        float amp = defaults.SiteAmpFactor;
        // The option store's location and amplification replace the TEEWCtrlSettings defaults only
        // when both exist.
        if (Options && Options->FOptionsLocation) {
            site = Options->FOptionsLocation->Point();
            amp = Options->FOptionsLocation->AmpFactor();
        }
        return ::GetShindo(LonLat, Magnitude, FDepth, site, amp);
    } catch (const std::exception& e) {
        AddErrorLog(QString(), QString::fromUtf8(e.what()));
        return 0;
    }
}

QString TReportRec::TimeTableText(TDateTime T0, TDateTime& SendTime) const {
    const QString format = QStringLiteral("yyyy/mm/dd-hh:nn:ss");
    // The send time keeps the report's whole-second delay after the origin. Worked: origin
    // 12:00:00, report 12:00:07.5, T0 15:30:20.4 gives SendTime 15:30:27.4.
    SendTime = IncSecond(T0, static_cast<double>(std::llabs(WholeSeconds(FEqTime, DateTime))));
    // The origin moves to T0 in whole seconds and keeps the original's fraction of a second:
    // 12:00:00 moved by 12620 s gives 15:30:20.
    const TDateTime origin = IncSecond(FEqTime, static_cast<double>(WholeSeconds(FEqTime, T0)));
    // Fields 0..8: ID, send time, final, cancel, flag, index, origin, epicentre name, epicentre
    // code; ParseScheduleLine and PostCancelReport read them by these positions.
    const QStringList head = {FID,
                              FormatDateTime(format, SendTime),
                              ZeroOne(IsFinal()),
                              ZeroOne(IsCancel),
                              ZeroOne(Flag),
                              QString::number(Index),
                              FormatDateTime(format, origin),
                              FEpicenterName,
                              QString::number(FParentRec ? FParentRec->Epicenter() : 0)};
    const QStringList tail = {OneDecimal(LonLat.X), OneDecimal(LonLat.Y), OneDecimal(Magnitude), DepthText(),
                              FMaxShindo};
    // The tail follows a ", " separator, so its first field starts with a space after splitting on
    // commas.
    return head.join(u',') + QStringLiteral(", ") + tail.join(u',');
}

// ---- TMainListRec

TReportRec* TMainListRec::Report(int Index) const {
    return Index >= 0 && Index < Count() ? FReports[Index].get() : nullptr;
}

void TMainListRec::AddReport(std::unique_ptr<TReportRec> Report) {
    if (!Report) return;
    FReports.push_back(std::move(Report));
    // Set after the push, so the first report gets 1 and the last equals Count(); the index read
    // from the archive is replaced here.
    FReports.back()->Index = Count();
}

QString TMainListRec::DepthText() const {
    return QString::number(FDepth) + QStringLiteral("km");
}

QString TMainListRec::MaxShindo() const {
    return FReports.empty() ? QString() : FReports.back()->MaxShindo();
}

float TMainListRec::MaxShindoValue() const {
    return TextToShindo(MaxShindo());
}

// ---- TTrainingArchive

TTrainingArchive::TTrainingArchive()
    : FEpicenters(MakeEpicenterTable()) {}

bool TTrainingArchive::LoadList() {
    const std::unique_ptr<QStringList> lines = LoadSListFromResource(QStringLiteral("EEWData"));
    // An archive resource that cannot be read is loaded as an empty list, and FNoData is set
    // afterwards because the inner LoadList clears it.
    const bool result = LoadList(lines ? *lines : QStringList());
    FNoData = !lines;
    return result;
}

bool TTrainingArchive::LoadList(const QStringList& Lines) {
    // Earlier data is cleared before parsing, so a failed load leaves a partial list and FLoaded
    // false.
    Clear();
    FNoData = false;
    FFirstDate = 0;
    qsizetype lineNo = 0;
    try {
        for (; lineNo < Lines.size(); ++lineNo) {
            QString line = Lines[lineNo];
            // A byte order mark can only precede the first line.
            if (lineNo == 0 && line.startsWith(QChar(0xFEFF))) line.remove(0, 1);
            if (line.endsWith(u'\r')) line.chop(1);
            if (line.isEmpty()) continue;
            // Lines starting with two spaces and "=>>" are reports of the event read last; all
            // other non-empty lines start a new event.
            if (line.startsWith(QStringLiteral("  =>>"), Qt::CaseInsensitive))
                ReadReport(line);
            else
                ReadEvent(line);
        }
    } catch (const std::exception& e) {
        FCurrent = nullptr;
        // lineNo + 1 gives the 1-based line of the failure; empty and skipped lines are counted
        // too.
        AddErrorLog(LoadSource, QStringLiteral("line ") + QString::number(lineNo + 1) + QStringLiteral(": ") +
                                    QString::fromUtf8(e.what()));
        return false;
    }
    FCurrent = nullptr;
    // Assumes the archive lists events in time order; the last event's origin is taken as the
    // latest date.
    FLastDate = FEEWList.empty() ? 0 : FEEWList.back()->EqTime;
    FLoaded = true;
    return true;
}

void TTrainingArchive::ReadEvent(const QString& Line) {
    const QStringList f = Fields(Line, 8);
    auto event = std::make_unique<TMainListRec>();
    event->EqTime = StrToDateTimeEx2(f[0]);
    event->ID = f[1];
    event->FEpicenter = StrictInt(f[2]);
    event->LonLat = {StrictFloat(f[3]), StrictFloat(f[4])};
    event->Magnitude = StrictFloat(f[5]);
    event->FDepth = DepthField(f[6]);
    event->Flag = FlagField(f[7]);
    if (FEEWList.empty()) FFirstDate = event->EqTime;
    FCurrent = event.get();
    FEEWList.push_back(std::move(event));
}

void TTrainingArchive::ReadReport(const QString& Line) {
    if (!FCurrent) Fail(QStringLiteral("a report line before any event"));
    // Fields start after the first ">>"; a line with no ">>" would be read from its third
    // character.
    const QStringList f = Fields(Line.mid(Line.indexOf(QStringLiteral(">>")) + 2), 8);
    auto report = std::make_unique<TReportRec>();
    report->FID = FCurrent->ID;
    report->FParentRec = FCurrent;
    report->FEqTime = FCurrent->EqTime;
    report->FEpicenterName = EpicenterName(FCurrent->FEpicenter);
    report->DateTime = StrToDateTimeEx2(f[0]);
    // Whatever number the archive gives, AddReport overwrites it with the report's position.
    report->Index = StrictInt(f[1]); // renumbered by position below
    report->LonLat = {StrictFloat(f[2]), StrictFloat(f[3])};
    report->Magnitude = StrictFloat(f[4]);
    report->FDepth = DepthField(f[5]);
    report->FMaxShindo = ShindoField(f[6]);
    report->Flag = FlagField(f[7]);
    FCurrent->AddReport(std::move(report));
}

void TTrainingArchive::Clear() {
    FCurrent = nullptr;
    FEEWList.clear();
    FLoaded = false;
}

TMainListRec* TTrainingArchive::FindEvent(const QString& ID) const {
    for (const auto& event : FEEWList)
        if (event->ID == ID) return event.get();
    return nullptr;
}

std::vector<TMainListRec*> TTrainingArchive::Search(const TSearchFilter& Filter, TSortOrder Order) const {
    std::vector<TMainListRec*> rows;
    for (const auto& event : FEEWList) {
        // Whole milliseconds, so that an origin equal to a bound is inside whatever way it was computed.
        if (MilliSecondsBetweenSigned(Filter.From, event->EqTime) < 0) continue;
        if (MilliSecondsBetweenSigned(event->EqTime, Filter.To) < 0) continue;
        // The filter indices are used directly as thresholds: MagnitudeIndex 5 keeps M5.0 and
        // above.
        if (event->Magnitude < static_cast<float>(Filter.MagnitudeIndex)) continue;
        if (event->MaxShindoValue() < static_cast<float>(Filter.ShindoIndex)) continue;
        if (Filter.RegionCode != 0 && Filter.RegionCode != event->FEpicenter) continue;
        rows.push_back(event.get());
    }
    SortEvents(rows, Order);
    return rows;
}

QString TTrainingArchive::RowText(const TMainListRec& Event) const {
    return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), Event.EqTime) + QStringLiteral("  ") +
           EpicenterName(Event.Epicenter());
}

QString TTrainingArchive::RowDetail(const TMainListRec& Event) {
    return u'M' + OneDecimal(Event.Magnitude) + QStringLiteral("  深さ:") + Event.DepthText() +
           QStringLiteral("  最大震度:") + Event.MaxShindo();
}

QString TTrainingArchive::DetailHeading(const TMainListRec& Event) const {
    return QStringLiteral("発生時刻: ") +
           FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), Event.EqTime) + QStringLiteral("  震央: ") +
           EpicenterName(Event.Epicenter());
}

void SortEvents(std::vector<TMainListRec*>& Events, TSortOrder Order) {
    // A stable sort keeps the existing order, usually the archive's, among equal keys.
    auto by = [&Events](auto Less) { std::stable_sort(Events.begin(), Events.end(), Less); };
    switch (Order) {
    case TSortOrder::soTime:
        by([](const TMainListRec* A, const TMainListRec* B) { return A->EqTime < B->EqTime; });
        break;
    case TSortOrder::soEpicenter:
        by([](const TMainListRec* A, const TMainListRec* B) { return A->Epicenter() < B->Epicenter(); });
        break;
    case TSortOrder::soShindo:
        by([](const TMainListRec* A, const TMainListRec* B) {
            return A->MaxShindoValue() > B->MaxShindoValue();
        });
        break;
    case TSortOrder::soMagnitude:
        by([](const TMainListRec* A, const TMainListRec* B) { return A->Magnitude > B->Magnitude; });
        break;
    }
}

QString ReportRowText(const TReportRec& Report) {
    return QStringLiteral("発報:") + FormatDateTime(QStringLiteral("hh:nn:ss"), Report.DateTime) +
           QStringLiteral(" 震源:") + OneDecimal(Report.LonLat.X) + u' ' + OneDecimal(Report.LonLat.Y) +
           QStringLiteral(" 深さ:") + Report.DepthText();
}

QString ReportRowDetail(const TReportRec& Report) {
    const float estimate = Report.GetShindo();
    const QString estimateText = estimate >= 0 ? OneDecimal(estimate) : QStringLiteral("--");
    return QStringLiteral("規模:") + OneDecimal(Report.Magnitude) + QStringLiteral(" 最大震度:") +
           Report.MaxShindo() + QStringLiteral(" 予想震度:") + estimateText;
}

QString BadgeText(const TReportRec& Report) {
    return Report.IsFinal() ? QStringLiteral("終") : QString::number(Report.Index);
}

// Reads a line written by TimeTableText back into a training report; Now - 300 ms becomes its
// ReportTime. A bad line is logged with its text and gives null.
std::unique_ptr<TEEWRec> ParseScheduleLine(const QString& Text, TDateTime Now) {
    try {
        const QStringList p = Fields(Text, 7);
        auto rec = std::make_unique<TEEWRec>();
        rec->Init(TAppType::apTraining);
        rec->State = TEEWState::esTraining;
        rec->IsTraining = true;
        rec->ReportID = p[0];
        rec->DateTime = StrToDateTimeEx2(p[1]);
        rec->IsFinal = p[2] == u"1";
        rec->IsCancel = p[3] == u"1";
        rec->IsAlert = p[4] == u"1";
        rec->ReportNo = StrictInt(p[5]);
        rec->OccurTime = StrToDateTimeEx2(p[6]);
        rec->ReportTime = IncMilliSecond(Now, -300);
        // A cancel needs only the first seven fields; it is forced final, with depth and maximum
        // intensity "0".
        if (rec->IsCancel) {
            rec->IsFinal = true;
            rec->Depth = QStringLiteral("0");
            rec->MaxShindo = QStringLiteral("0");
            return rec;
        }
        if (p.size() < 14) Fail(QString::number(p.size()) + QStringLiteral(" fields, 14 needed"));
        rec->EpicenterName = p[7];
        rec->EpicenterCoder = StrictInt(p[8]);
        rec->Epicenter = {StrictFloat(p[9]), StrictFloat(p[10])};
        rec->Magnitude = StrictFloat(p[11]);
        rec->Depth = p[12];
        rec->MaxShindo = p[13];
        return rec;
    } catch (const std::exception& e) {
        AddErrorLog(TimerSource, QString::fromUtf8(e.what()) + QStringLiteral(" in '") + Text + u'\'');
        return nullptr;
    }
}

// ---- TTrainingDrill

TTrainingDrill::~TTrainingDrill() {
    // The window is going: no callbacks into it any more.
    OnTimer = nullptr;
    OnProcessing = nullptr;
    FTimerEnabled = false;
    FTimeTableList.clear();
}

TTrainingDrill::TStartResult TTrainingDrill::Start(const TMainListRec* Event, TShiftState Shift,
                                                   TDateTime T0) {
    // Without Shift a new drill cannot start over a running one; with Shift the event's entries
    // are appended to it. Nothing starts while a real warning is active.
    if ((Shift.Empty() && FProcessing) || IsActiveEvent(TActiveEvent::aeEEW)) return TStartResult::srIgnored;
    if (!Event) return TStartResult::srNoEvent;
    try {
        if (Shift.Empty()) FTimeTableList.clear();
        // A refused start leaves a drill in progress as it was.
        const auto before = static_cast<std::ptrdiff_t>(FTimeTableList.size());
        for (int i = 0; i < Event->Count(); ++i) {
            TTimeTableRec entry;
            entry.Text = Event->Report(i)->TimeTableText(T0, entry.DateTime);
            // Once one report's send time lies more than MaxDrillSeconds after T0, the event is
            // refused as a whole.
            if (MilliSecondsBetweenSigned(T0, entry.DateTime) > MaxDrillSeconds * 1000LL) {
                FTimeTableList.erase(FTimeTableList.begin() + before, FTimeTableList.end());
                return TStartResult::srTooLong;
            }
            FTimeTableList.push_back(std::move(entry));
        }
        if (!FTimeTableList.empty()) {
            // Restarting at 0 is harmless for an appended event: entries already marked Done are
            // skipped by the timer.
            FNextSendItem = 0;
            SetTimer(true);
            SetProcessing(true);
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTrainingForm.Button1Click"), QString::fromUtf8(e.what()));
    }
    // An exception after logging still reports srStarted when the event has reports.
    return Event->Count() > 0 ? TStartResult::srStarted : TStartResult::srNothing;
}

void TTrainingDrill::Timer1Timer() {
    // The timer is one-shot: it is switched off on entry and switched on again only while entries
    // remain.
    SetTimer(false);
    const int count = static_cast<int>(FTimeTableList.size());
    if (FNextSendItem < 0 || FNextSendItem >= count) {
        // Nothing left (the schedule was discarded): the drill is over.
        if (FProcessing || FNextSendItem >= 0) Finish();
        return;
    }
    const TDateTime now = NowJST();
    // Every entry due goes out now: several reports of one second, and the entries of an event added to
    // a running drill, which interleave with those before them.
    for (int i = FNextSendItem; i < count; ++i) {
        TTimeTableRec& entry = FTimeTableList[i];
        // Due means the send time is now or already past; later entries wait for a later tick.
        if (entry.Done || MilliSecondsBetweenSigned(now, entry.DateTime) > 0) continue;
        entry.Done = true;
        std::unique_ptr<TEEWRec> rec = ParseScheduleLine(entry.Text, now);
        if (rec && !PushEEWRec(rec))
            AddErrorLog(TimerSource, QStringLiteral("EEWQueue refused report ") +
                                         QString::number(rec->ReportNo) + QStringLiteral(" of ") +
                                         rec->ReportID);
    }
    // Advances over the leading run of sent entries only; a sent entry after an unsent one is
    // passed over later.
    while (FNextSendItem < count && FTimeTableList[FNextSendItem].Done)
        ++FNextSendItem;
    if (FNextSendItem < count)
        SetTimer(true);
    else
        Finish();
}

bool TTrainingDrill::PostCancelReport() {
    const bool anySent = std::any_of(FTimeTableList.begin(), FTimeTableList.end(),
                                     [](const TTimeTableRec& E) { return E.Done; });
    if (!FProcessing || !anySent) return false;
    try {
        // Each event of the drill that has reached the panel gets its own cancel, numbered after the
        // event's last report sent, as a real cancel follows the reports it withdraws.
        QStringList ids;
        std::vector<int> numbers;
        for (const TTimeTableRec& entry : FTimeTableList) {
            if (!entry.Done) continue;
            // Field 0 is the event ID and field 5 the report index. Worked: reports 1 and 2 of one
            // event sent gives a cancel numbered 3.
            const QString id = entry.Text.section(u',', 0, 0);
            const int number = entry.Text.section(u',', 5, 5).toInt();
            const qsizetype at = ids.indexOf(id);
            if (at < 0) {
                ids.append(id);
                numbers.push_back(number);
            } else {
                numbers[at] = std::max(numbers[at], number);
            }
        }
        // Finish clears the schedule, so the IDs and numbers are collected before it.
        Finish();
        const TDateTime now = NowJST();
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const QString& id = ids[i];
            auto rec = std::make_unique<TEEWRec>();
            rec->Init(TAppType::apTraining);
            rec->State = TEEWState::esTraining;
            rec->IsTraining = true;
            rec->IsCancel = true;
            rec->IsFinal = true;
            rec->ReportID = id;
            rec->ReportNo = numbers[i] + 1;
            rec->DateTime = now;
            rec->ReportTime = now;
            rec->Depth = QStringLiteral("0");
            rec->MaxShindo = QStringLiteral("0");
            if (!PushEEWRec(rec))
                AddErrorLog(QStringLiteral("TTrainingForm.DoCancel"),
                            QStringLiteral("EEWQueue refused the cancel of ") + id);
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTrainingForm.DoCancel"), QString::fromUtf8(e.what()));
    }
    // True means the drill was running and had sent something, even when a push was refused or an
    // exception was logged.
    return true;
}

void TTrainingDrill::Discard() {
    FTimeTableList.clear();
}

void TTrainingDrill::SetTimer(bool Enabled) {
    FTimerEnabled = Enabled;
    // Notifies on every call, unlike SetProcessing, which notifies only on a change.
    if (OnTimer) OnTimer(Enabled);
}

void TTrainingDrill::SetProcessing(bool Value) {
    if (FProcessing == Value) return;
    FProcessing = Value;
    if (OnProcessing) OnProcessing(Value);
}

void TTrainingDrill::Finish() {
    SetTimer(false);
    SetProcessing(false);
    FTimeTableList.clear();
    // -1 marks a finished drill, telling Timer1Timer there is nothing left to finish.
    FNextSendItem = -1;
}

} // namespace Training
