/*
 * Polls a web page that reports the latest hypocentre on a worker thread and turns each new event
 * into a history mark for the time slider. Execute loops over Turn, which accesses the page when
 * the timer expires or on the first pass, after re-reading the settings on the main thread.
 * DoAccess hands the fetched page to HinetMarkOfPage, which parses the labelled cells through
 * ParseHinetPage and compares the origin text with the last one seen. A new mark goes to the
 * shared slider history queue, with an optional log line. While active events exist the timer runs
 * at the short interval, otherwise at the normal one.
 */
#include "HinetAccess.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/EEWTypes.h"
#include "core/HttpClient.h"
#include "core/Log.h"
#include "core/MainThread.h"

#include <QRegularExpression>

#include <chrono>
#include <exception>

namespace {

// The value of the first td3 cell after Label, searching Page from Pos on; Pos moves behind that cell.
// Empty when the label or the cell is missing (then Pos moves to the end: what follows is empty too,
// as the page's fields come in a fixed order).
QString CellAfter(const QString& Page, const QString& Label, qsizetype& Pos) {
    // Compiled once; function-local statics are initialised thread-safely, so the poller thread
    // and tests can share them.
    static const QRegularExpression cellStart(QStringLiteral(R"(class\s*=\s*["']?td3["']?[^>]*>)"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression cellEnd(QStringLiteral(R"(</td\s*>)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral(R"(<[^>]*>)"));
    // Searching from Pos means labels match only in page order: a label that appears before the
    // previous field's cell is not found.
    const qsizetype label = Page.indexOf(Label, Pos);
    if (label < 0) {
        Pos = Page.size();
        return {};
    }
    const QRegularExpressionMatch start = cellStart.match(Page, label + Label.size());
    if (!start.hasMatch()) {
        Pos = Page.size();
        return {};
    }
    const QRegularExpressionMatch end = cellEnd.match(Page, start.capturedEnd());
    // A cell without a closing tag runs to the end of the page.
    const qsizetype stop = end.hasMatch() ? end.capturedStart() : Page.size();
    Pos = end.hasMatch() ? end.capturedEnd() : Page.size();
    QString value = Page.mid(start.capturedEnd(), stop - start.capturedEnd());
    // Inner tags are removed first, then non-breaking spaces become blanks, and simplified trims
    // and collapses them. For example, "<b>38.10N</b>&nbsp;" gives "38.10N".
    value.remove(tags);
    value.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    return value.simplified();
}

// Value without a trailing unit letter ("38.10N" -> "38.10").
QString WithoutSuffix(QString Value, QChar Suffix) {
    // Only one letter is removed, in either case, so "38.10n" also gives "38.10".
    if (Value.endsWith(Suffix, Qt::CaseInsensitive)) Value.chop(1);
    return Value.trimmed();
}

} // namespace

bool ParseHinetPage(const QString& Page, THinetPage& Result) {
    // Reset first, so a false return leaves every field empty.
    Result = {};
    if (!Page.contains(QStringLiteral("震源地"))) return false;
    qsizetype pos = 0;
    // One position runs through all six lookups, so a missing label empties its own field and
    // every field after it.
    Result.Region = CellAfter(Page, QStringLiteral("震源地"), pos);
    Result.OccurText = CellAfter(Page, QStringLiteral("震源時"), pos);
    Result.Latitude = WithoutSuffix(CellAfter(Page, QStringLiteral("震央緯度"), pos), u'N');
    Result.Longitude = WithoutSuffix(CellAfter(Page, QStringLiteral("震央経度"), pos), u'E');
    Result.Depth = CellAfter(Page, QStringLiteral("震源深さ"), pos);
    Result.Magnitude = CellAfter(Page, QStringLiteral("マグニチュード"), pos);
    return true;
}

TDateTime HinetOriginTime(const QString& Text) {
    // Padding makes a text without hundredths read as 0 ms and one with two digits as ten times them.
    const QString s = Text + QStringLiteral("0") + QStringLiteral("000");
    // Positions are 1-based, following the layout yyyy/mm/dd hh:nn:ss.cc. A field that runs past
    // the text or holds non-digits clears ok.
    auto field = [&s](int From, int Length, bool& Ok) {
        bool ok = false;
        const int value = s.mid(From - 1, Length).toInt(&ok);
        Ok = Ok && ok;
        return value;
    };
    bool ok = true;
    const int year = field(1, 4, ok), month = field(6, 2, ok), day = field(9, 2, ok);
    const int hour = field(12, 2, ok), minute = field(15, 2, ok), second = field(18, 2, ok);
    // With ".45", characters 21 to 23 read "450". With ".4" they read "400", and with no fraction
    // "000" comes from the padding.
    const int msec = field(21, 3, ok);
    TDateTime result = 0;
    // A field that failed to read, or an impossible value such as month 13, gives 0.
    if (ok && TryEncodeDateTime(year, month, day, hour, minute, second, msec, result)) return result;
    return 0;
}

bool HinetMarkOfPage(const QString& Page, QString& LastOccur, THinetMark& Result) {
    Result = {};
    THinetPage page;
    if (!ParseHinetPage(Page, page)) return false;
    // The origin text is compared as a string, so any change in how it is written counts as a new
    // event.
    if (page.OccurText == LastOccur) return false;
    auto mark = std::make_unique<TSliderHistRec>();
    mark->AKind = TSliderHistKind::shHinet;
    mark->DateTime = HinetOriginTime(page.OccurText);
    // From here on this event is done with, even when its position turns out unreadable.
    LastOccur = page.OccurText;
    bool latOk = false, lonOk = false;
    const double latitude = page.Latitude.toDouble(&latOk);
    const double longitude = page.Longitude.toDouble(&lonOk);
    // An unreadable position returns true with a null Mark, and DoAccess then pushes nothing.
    if (!latOk || !lonOk) {
        AddLog(TLogType::ltInfo, QStringLiteral("THinetAccess.DoAccess"),
               QStringLiteral("位置が読めません: %1 %2").arg(page.Latitude, page.Longitude));
        return true;
    }
    const QString lat = FixedOneDecimal(latitude, 3);
    const QString lon = FixedOneDecimal(longitude, 4);
    mark->BasicInfo =
        FormatDateTime(QStringLiteral("hh:nn:ss"), mark->DateTime) + QStringLiteral("　") + page.Region;
    mark->Details = u'M' + page.Magnitude + QStringLiteral("　") + lat + u' ' + lon + u' ' + page.Depth;
    // Comma-separated in the order time, region, magnitude, latitude, longitude, depth.
    Result.LogLine = FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), mark->DateTime) + u',' +
                     page.Region + u',' + page.Magnitude + u',' + lat + u',' + lon + u',' + page.Depth;
    Result.Mark = std::move(mark);
    return true;
}

THinetSettings THinetSettings::FromOptions() {
    THinetSettings s;
    // Without an option store the struct's defaults are returned.
    if (!Options) return s;
    const TOptionsEqHistory& hist = *Options->FOptionsEqHistory;
    s.AccessInterval = hist.HinetAccessInterval();
    s.AccessIntervalShort = hist.HinetAccessIntervalShort();
    s.URL = hist.HinetURL();
    s.WriteLog = DebugMode || Options->FOptionsTwitter->PostAnimatedGif();
    return s;
}

THinetAccess::THinetAccess(std::function<QString(const QString&)> Fetch,
                           std::function<THinetSettings()> Settings)
    : FFetch(std::move(Fetch))
    , FSettingsSource(std::move(Settings)) {
    // The default fetch decodes the page as EUC-JP, and the default settings come from the option
    // store.
    if (!FFetch)
        FFetch = [](const QString& URL) { return GetDataFromSiteNormal(URL, QStringLiteral("EUC-JP")); };
    if (!FSettingsSource) FSettingsSource = [] { return THinetSettings::FromOptions(); };
    // Read once here so the timer starts at the normal interval before the first ReadSettings.
    FSettings = FSettingsSource();
    FTimer.ResetInterval(FSettings.AccessInterval);
}

THinetAccess::~THinetAccess() {
    // Stopping the thread here keeps Execute from running on an object that is being destroyed.
    Stop();
}

void THinetAccess::Start() {
    FThread.Start([this] { Execute(); }, "HinetAccess");
}

void THinetAccess::Stop() {
    FThread.Stop();
}

void THinetAccess::Execute() {
    // Forces an access on the first turn instead of waiting a whole interval.
    FAccessNow = true;
    while (!FThread.Terminated() && !AppTerminating) {
        Turn();
        // Until the next access, but a second at most: the short interval follows the start of an
        // event within a second.
        WaitUntilJST(FSignal, FTimer.Enabled() ? FTimer.EndTime() : IncSecond(NowJST(), 1), 1000);
    }
}

void THinetAccess::ReadSettings() {
    THinetSettings settings = FSettings;
    // The source runs on the main thread and fills a local copy. FSettings changes only on this
    // thread, and keeps its old values when the sync reports failure.
    if (SyncToMainThread([this, &settings] { settings = FSettingsSource(); }, FThread.TerminatedFlag()))
        FSettings = settings;
}

void THinetAccess::Turn() {
    try {
        if (FAccessNow || FTimer.IsTimeOut()) {
            // Disabled while fetching, so the next interval counts from the end of this access
            // rather than its start.
            FTimer.SetEnabled(false);
            ReadSettings();
            DoAccess();
            FAccessNow = false;
            FTimer.SetEnabled(true); // the next access one interval after this one ended
        }
        const bool events = !NoActiveEvents();
        // Switches only when the state changes, so the timer is not restarted on every turn while
        // events last. Entering event mode restarts it at the short interval; leaving restarts it
        // at the normal one.
        if (!FEqMode && events) {
            FEqMode = true;
            FTimer.ResetInterval(FSettings.AccessIntervalShort);
            FTimer.SetEnabled(true);
        } else if (FEqMode && !events) {
            FEqMode = false;
            FTimer.ResetInterval(FSettings.AccessInterval);
            FTimer.SetEnabled(true);
        }
    } catch (const std::exception& e) {
        AddLog(TLogType::ltError, QStringLiteral("THinetAccess.Execute"), QString::fromUtf8(e.what()));
    }
}

void THinetAccess::DoAccess() {
    const QString page = FFetch(FSettings.URL);
    // An empty page counts as a failed fetch and leaves the last seen event unchanged. Termination
    // is checked again after the fetch so that no mark is pushed once shutdown has begun.
    if (page.isEmpty() || FThread.Terminated() || AppTerminating) return;
    THinetMark mark;
    // No mark is pushed for an old event or one whose position did not convert.
    if (!HinetMarkOfPage(page, FOccurDateTime, mark) || !mark.Mark) return;
    PushThreadList(SliderHistQueue.get(), mark.Mark, SliderHistQueueTag); // a refused mark is freed here
    if (FSettings.WriteLog) AddLog(TLogType::ltHinet, mark.LogLine, QString());
}
