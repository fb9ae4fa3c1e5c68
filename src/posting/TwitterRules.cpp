/*
 * Turns queued earthquake early warning records into post text, then either queues a post or
 * writes the text to a local file. A push to TwitterRecList asks Timer1 to run. Each run pops one
 * record and sends it to DoPostTweet when posting is on, the account is authorized and
 * ShouldPostTweet agrees; otherwise DummyPost writes it out. A template is a list of item
 * captions, stored as one escaped string, which RecToStr expands and CountEEWChar measures.
 * ShouldPostTweet keeps per-ID history in FLastEEWList and FLastPostTime, and CheckEEWCondition
 * keeps FLastEEW_ID, so results depend on the order in which records arrive.
 */
#include "TwitterRules.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"
#include "core/ShindoText.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <exception>

// Shared queue of records waiting to be handled, created by the first TTwitterRules constructor
// and drained only by Timer1Timer.
std::unique_ptr<TThreadList<TTwitterRec>> TwitterRecList;
// Read on every post decision, so it is atomic.
std::atomic<bool> TwitterAuthorized{false};

namespace {

// This is the two characters backslash and "t", not a tab control character; it separates the
// items of a stored template.
const QString Tab = QStringLiteral("\\t");
// Stands in for a Tab sequence inside an item's own text, so splitting a stored template does not
// cut that item apart.
const QString EscapedTab = QStringLiteral("\\￥ｔ\\");
const QString CRLF = QStringLiteral("\r\n");

// The number of characters a fixed template item adds to a post, used only by CountEEWChar.
struct TCountBase {
    const char16_t* Caption;
    int Count;
};

// The counts match the output formats, e.g. 現在日時 is "yyyy/mm/dd hh:nn:ss" = 19 and 現在時間 is
// "hh:nn:ss" = 8; 画像 adds an image, not text, so it counts 0.
const TCountBase CountBase[] = {
    {u"現在日時", 19},      {u"現在時間", 8},   {u"地震 ID", 14},  {u"報番号", 6},
    {u"最終報", 4},         {u"発表時刻", 8},   {u"受信時刻", 8},  {u"発生時刻", 8},
    {u"震央名", 20},        {u"震央コード", 3}, {u"緯度経度", 12}, {u"深さ", 5},
    {u"マグニチュード", 3}, {u"最大震度", 3},   {u"確度", 4},      {u"警報", 4},
    {u"予想震度", 3},       {u"猶予時間", 10},  {u"画像", 0},      {u"<半角スペース>", 1},
    {u"<全角スペース>", 2}, {u"<改行>", 1},     {u"<カンマ>", 1},
};

QString Hms(TDateTime Value) {
    return FormatDateTime(QStringLiteral("hh:nn:ss"), Value);
}

// A report identifier as part of a file name: only letters, digits, "-" and "_", so that no
// identifier from outside can leave the folder.
QString SafeName(const QString& ID) {
    QString out;
    for (const QChar c : ID)
        if (c.isLetterOrNumber() || c == u'-' || c == u'_') out.append(c);
    // An identifier with no allowed characters becomes "unknown", so a file name never starts with
    // the bare report number.
    return out.isEmpty() ? QStringLiteral("unknown") : out;
}

} // namespace

// Copies the posting options; a stored template that is empty or that decodes to no items is
// replaced by DefaultTemplate.
TTwitterRuleSettings TTwitterRuleSettings::FromOptions(const TOptionsTwitter& T) {
    TTwitterRuleSettings s;
    s.TwitterBotEnabled = T.TwitterBotEnabled();
    s.EEWEnabled = T.EEWEnabled();
    s.Template = TTwitterRules::ReadTemplate(T.EEWItems());
    if (s.Template.isEmpty()) s.Template = TTwitterRules::DefaultTemplate();
    s.EEWSelfCondition = T.EEWSelfCondition();
    s.EEWMagnitudeEnabled = T.EEWMagnitudeEnabled();
    s.EEWMagnitudeValue = T.EEWMagnitudeValue();
    s.EEWShindoEnabled = T.EEWShindoEnabled();
    s.EEWShindoValue = T.EEWShindoValue();
    s.EEWConditionOrAnd = T.EEWConditionOrAnd();
    s.URLCount = T.URLCount();
    s.IsTest = T.IsTest();
    s.CheckTweetCount = T.CheckTweetCount();
    s.EEWEstOrMaxShindo = T.EEWEstOrMaxShindo();
    s.EEEAbsMagnitudeEnabled = T.EEEAbsMagnitudeEnabled();
    s.EEEAbsMagnitude = T.EEEAbsMagnitude();
    return s;
}

TTwitterRules::TTwitterRules(QObject* Parent)
    : QObject(Parent) {
    // Both queues are shared, so a second instance reuses them instead of replacing them.
    if (!TwitterRecList) TwitterRecList = std::make_unique<TThreadList<TTwitterRec>>();
    if (!TwitterBotQueue) TwitterBotQueue = std::make_unique<TThreadList<TTwitterBotRec>>();
    FSettings.Template = DefaultTemplate();
    Timer1.SetSpacing(250);
    // Each push asks the timer for a run, so records are handled without polling; runs are spaced
    // by 250.
    TwitterRecList->SetOnPush([this] { Timer1.Request(); });
}

// The timer stops first and the push callback is cleared before the queues are emptied, because
// the callback captures this and must not fire after destruction.
TTwitterRules::~TTwitterRules() {
    try {
        Timer1.Stop();
        if (TwitterRecList) TwitterRecList->SetOnPush({});
        if (TwitterRecList) TwitterRecList->Clear();
        if (TwitterBotQueue) TwitterBotQueue->Clear();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTwitterForm.FormDestroy"), QString::fromUtf8(e.what()));
    }
}

void TTwitterRules::Start() {
    Timer1.Start();
}

void TTwitterRules::SetSettings(const TTwitterRuleSettings& Settings) {
    FSettings = Settings;
    // Empty settings never reach RecToStr, which would otherwise produce no text.
    if (FSettings.Template.isEmpty()) FSettings.Template = DefaultTemplate();
}

// ---- templates ----

QStringList TTwitterRules::DefaultTemplate() {
    return {QStringLiteral("[[緊急地震速報]]"),
            QStringLiteral("<半角スペース>"),
            QStringLiteral("現在時間"),
            QStringLiteral("[現在]"),
            QStringLiteral("<改行>"),
            QStringLiteral("報番号"),
            QStringLiteral("最終報"),
            QStringLiteral("<全角スペース>"),
            QStringLiteral("警報"),
            QStringLiteral("<改行>"),
            QStringLiteral("[発生時刻：]"),
            QStringLiteral("発生時刻"),
            QStringLiteral("<改行>"),
            QStringLiteral("[震央情報：]"),
            QStringLiteral("震央名"),
            QStringLiteral("<改行>"),
            QStringLiteral("[震源情報：]"),
            QStringLiteral("緯度経度"),
            QStringLiteral("<全角スペース>"),
            QStringLiteral("深さ"),
            QStringLiteral("<改行>"),
            QStringLiteral("[地震規模：M]"),
            QStringLiteral("マグニチュード"),
            QStringLiteral("<全角スペース>"),
            QStringLiteral("[最大震度：]"),
            QStringLiteral("最大震度"),
            QStringLiteral("<改行>"),
            QStringLiteral("[予想震度：]"),
            QStringLiteral("予想震度"),
            QStringLiteral("<全角スペース>"),
            QStringLiteral("[猶予時間：]"),
            QStringLiteral("猶予時間"),
            QStringLiteral("画像")};
}

// Each item is prefixed with Tab, and any Tab in its own text is escaped first; e.g. {"A", "B"}
// becomes backslash-t A backslash-t B.
QString TTwitterRules::WriteTemplate(const QStringList& Items) {
    QString out;
    for (QString item : Items)
        out += Tab + item.replace(Tab, EscapedTab);
    return out;
}

// SkipEmptyParts drops the empty piece before the leading separator, so empty items are also lost
// on a round trip; the escape is reversed per item.
QStringList TTwitterRules::ReadTemplate(const QString& Stored) {
    QStringList out;
    for (QString piece : Stored.split(Tab, Qt::SkipEmptyParts))
        out.append(piece.replace(EscapedTab, Tab));
    return out;
}

// Counts each UTF-16 unit as 1 below U+1100 and in U+2000–U+201F and U+2032–U+2037, otherwise 2.
// "M7.0" weighs 4 and "震度" weighs 4; a character outside the BMP weighs 4, because both of its
// surrogates count 2.
int TTwitterRules::WeightedLength(const QString& Text) {
    int n = 0;
    for (const QChar c : Text) {
        const ushort u = c.unicode();
        n += (u < 4352 || (u >= 8192 && u <= 8223) || (u >= 8242 && u <= 8247)) ? 1 : 2;
    }
    return n;
}

// Estimates post length. Items starting with "[http" count URLCount, and other bracketed literals
// count their inner text weighted, so "[現在]" adds 4. Known captions add their CountBase value, and
// unknown captions and "[]" add nothing.
int TTwitterRules::CountEEWChar(const QStringList& Template, int URLCount) {
    int count = 0;
    try {
        for (const QString& item : Template) {
            if (item.startsWith(QLatin1String("[http"))) {
                count += URLCount;
            } else if (item.startsWith(QLatin1Char('[')) && item.endsWith(QLatin1Char(']')) &&
                       item.size() > 2) {
                count += WeightedLength(item.mid(1, item.size() - 2));
            } else {
                for (const TCountBase& base : CountBase)
                    if (item == QString::fromUtf16(base.Caption)) count += base.Count;
            }
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTwitterForm.CountEEWChar"), QString::fromUtf8(e.what()));
    }
    return count;
}

// Expands each template item in order into text for report R. WantImage becomes true only for 画像.
// Unknown items add nothing, and a test post starts with a marker line.
QString TTwitterRules::RecToStr(const QStringList& Template, const TEEWRec& R, bool IsTest, bool& WantImage) {
    WantImage = false;
    QString s = IsTest ? QStringLiteral("---- API v2 テスト投稿 ----") + CRLF : QString();
    try {
        // Depth 150 km or more counts as deep: then shindo fields show "-", the grace time cannot
        // be computed and the alert item gains a deep-quake tag.
        const bool deep = R.DepthInt > 149;
        const TDateTime now = NowJST();
        for (const QString& item : Template) {
            if (item == QStringLiteral("現在日時"))
                s += FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), now);
            else if (item == QStringLiteral("現在時間"))
                s += Hms(now);
            else if (item == QStringLiteral("地震 ID"))
                s += R.ReportID;
            else if (item == QStringLiteral("報番号"))
                s += QStringLiteral("第%1報").arg(R.ReportNo);
            else if (item == QStringLiteral("最終報"))
                s += R.IsFinal ? QStringLiteral("(終)") : QString();
            else if (item == QStringLiteral("発表時刻"))
                s += Hms(R.ReportTime);
            else if (item == QStringLiteral("受信時刻"))
                s += Hms(R.DateTime);
            else if (item == QStringLiteral("発生時刻"))
                s += Hms(R.OccurTime);
            else if (item == QStringLiteral("震央名"))
                s += R.EpicenterName;
            else if (item == QStringLiteral("震央コード"))
                s += QString::number(R.EpicenterCoder);
            else if (item == QStringLiteral("緯度経度"))
                s += QString::number(R.Epicenter.Y, 'f', 1) + QStringLiteral("N ") +
                     QString::number(R.Epicenter.X, 'f', 1) + QLatin1Char('E');
            else if (item == QStringLiteral("深さ"))
                s += R.Depth;
            else if (item == QStringLiteral("マグニチュード"))
                s += QString::number(R.Magnitude, 'f', 1);
            else if (item == QStringLiteral("最大震度"))
                s += deep ? QStringLiteral("-") : R.MaxShindo;
            else if (item == QStringLiteral("確度"))
                s += QLatin1Char('-');
            else if (item == QStringLiteral("警報")) {
                s += R.IsAlert ? QStringLiteral("警報") : QStringLiteral("予報");
                if (deep) s += QStringLiteral(" 【深発地震】");
            } else if (item == QStringLiteral("予想震度"))
                s += deep ? QStringLiteral("-") : QString::number(R.EstShindo, 'f', 1);
            else if (item == QStringLiteral("猶予時間")) {
                // The countdown truncates whole seconds: 12,800 ms before the S wave gives
                // "あと12秒"; once now reaches SWaveReached it reports arrival.
                if (deep)
                    s += QStringLiteral("計算不可");
                else if (now < R.SWaveReached)
                    s +=
                        QStringLiteral("あと%1秒").arg(MilliSecondsBetweenSigned(now, R.SWaveReached) / 1000);
                else
                    s += QStringLiteral("主要動 到達");
            } else if (item == QStringLiteral("画像"))
                WantImage = true;
            else if (item == QStringLiteral("<半角スペース>") || item == QStringLiteral("<全角スペース>"))
                s += QLatin1Char(' ');
            else if (item == QStringLiteral("<改行>"))
                s += CRLF;
            else if (item == QStringLiteral("<カンマ>"))
                s += QLatin1Char(',');
            else if (item.startsWith(QLatin1Char('[')) && item.endsWith(QLatin1Char(']')) && item.size() >= 2)
                s += item.mid(1, item.size() - 2).replace(EscapedTab, Tab);
        }
        // Drops a trailing two-character backslash-n sequence.
        if (s.endsWith(QLatin1String("\\n"))) s.chop(2);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTwitterForm.RecToStr"), QString::fromUtf8(e.what()));
    }
    return s;
}

// ---- decisions ----

const TLastEEWRec* TTwitterRules::GetLastEEWbyID(const QString& ID) const {
    for (const TLastEEWRec& rec : FLastEEWList)
        if (rec.ID == ID) return &rec;
    return nullptr;
}

// Decides whether this report is worth posting and updates the per-ID history. With
// CheckTweetCount off, every report passes and no history is kept.
bool TTwitterRules::ShouldPostTweet(const TTwitterRec* Rec) {
    FLastStep = -1;
    if (!FSettings.CheckTweetCount) return true;
    if (!Rec || !Rec->SubRec) return false;
    const TEEWRec& R = *Rec->SubRec;
    TLastEEWRec* L = nullptr;
    // Entries are only added for IDs not yet present, so at most one matches.
    for (TLastEEWRec& rec : FLastEEWList)
        if (rec.ID == R.ReportID) L = &rec;

    bool yes = false;
    int step = -1;
    try {
        const auto secondsBetween = [](TDateTime A, TDateTime B) {
            return std::abs(static_cast<double>(MilliSecondsBetweenSigned(A, B))) / 1000.0;
        };
        // Seconds between the last posted report of this ID and this one, used by steps 8 to 10.
        const double gap = L ? secondsBetween(L->ReportTime, R.ReportTime) : 0;
        // The first matching rule decides, and its step number goes to the log and FLastStep. A
        // new ID, or a first cancellation, always passes. Step 2 skips a repeated or older report
        // number.
        if (!L)
            yes = true, step = 0;
        else if (R.IsCancel && !L->IsCanceled)
            yes = true, step = 1;
        else if (L->LastReportNo >= R.ReportNo)
            yes = false, step = 2;
        else if ((R.ReportNo > 10 && R.ReportNo % 10 == 5) ||
                 (R.ReportNo <= 10 && R.ReportNo >= L->ReportNo + 4))
            yes = true, step = 2;
        else if (R.IsFinal && !L->IsFinal)
            yes = true, step = 3;
        else if (R.IsAlert && !L->IsAlert)
            yes = true, step = 4;
        else if (secondsBetween(FLastPostTime, NowJST()) > 120)
            yes = true, step = 5;
        else if (R.ReportNo < 8 && gap > 35)
            yes = true, step = 8;
        else if (R.ReportNo < 16 && gap > 55)
            yes = true, step = 9;
        else if (R.ReportNo > 15 && gap > 110)
            yes = true, step = 10;
        else if (R.Magnitude > L->Magnitude * 1.25f)
            yes = true, step = 11;
        else if (ShindoTextToValue(R.MaxShindo) > L->MaxShindo * 1.25f)
            yes = true, step = 12;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTwitterForm.ShouldPostTweet"), QString::fromUtf8(e.what()));
        // A failed check never posts.
        yes = false;
    }
    FLastStep = yes ? step : -1;
    const QString idNo = R.ReportID + QLatin1Char(':') + QString::number(R.ReportNo);
    if (yes) {
        // The report's time, not the clock, becomes the reference for the 120 s rule.
        FLastPostTime = R.ReportTime;
        AddLog(TLogType::ltTwitter, QStringLiteral("PostTweet - passed"),
               idNo + QLatin1Char(':') + QString::number(step));
    } else {
        AddLog(TLogType::ltTwitter, QStringLiteral("PostTweet - skipped"), idNo);
        AddLog(TLogType::ltDebug, QStringLiteral("TwitterPostSkipped=") + idNo, QString());
    }
    const float shindo = ShindoTextToValue(R.MaxShindo);
    // A new ID is recorded whether or not it passed.
    if (!L) {
        TLastEEWRec rec;
        rec.ID = R.ReportID;
        rec.LastReportNo = rec.ReportNo = R.ReportNo;
        rec.ReportTime = R.ReportTime;
        rec.Magnitude = R.Magnitude;
        rec.MaxShindo = shindo;
        rec.IsFinal = R.IsFinal;
        rec.IsCanceled = R.IsCancel;
        rec.IsAlert = R.IsAlert;
        FLastEEWList.push_back(rec);
    } else {
        // LastReportNo rises even for skipped reports, so step 2 catches them if they repeat. The
        // other fields change only on a post, so gaps and growth compare against the last posted
        // report. MaxShindo only rises.
        L->LastReportNo = std::max(L->LastReportNo, R.ReportNo);
        if (yes) {
            L->ReportNo = R.ReportNo;
            L->ReportTime = R.ReportTime;
            L->Magnitude = R.Magnitude;
            L->IsFinal = R.IsFinal;
            L->IsCanceled = R.IsCancel;
            L->IsAlert = R.IsAlert;
            L->MaxShindo = std::max(L->MaxShindo, shindo);
        }
    }
    return yes;
}

// An absolute magnitude at or above its threshold passes on its own. Otherwise the user's
// condition tests magnitude and estimated shindo (setting 0) or maximum shindo. With both tests
// enabled, setting 1 needs both and any other value needs either; with neither enabled, nothing
// passes.
bool TTwitterRules::CheckEEWCondition(const TEEWRec& R) {
    bool yes = false;
    if (FSettings.EEEAbsMagnitudeEnabled && R.Magnitude >= FSettings.EEEAbsMagnitude) {
        yes = true;
    } else if (FSettings.EEWSelfCondition) {
        const float s = FSettings.EEWEstOrMaxShindo == 0 ? R.EstShindo : TextToShindo(R.MaxShindo);
        const bool m = R.Magnitude >= FSettings.EEWMagnitudeValue;
        const bool i = s >= FSettings.EEWShindoValue;
        if (FSettings.EEWMagnitudeEnabled && FSettings.EEWShindoEnabled)
            yes = FSettings.EEWConditionOrAnd == 1 ? (m && i) : (m || i);
        else if (FSettings.EEWMagnitudeEnabled)
            yes = m;
        else
            yes = FSettings.EEWShindoEnabled && i;
    }
    // A passing report records its ID, so the final report of that event passes even below the
    // thresholds, closing the series.
    if (yes)
        FLastEEW_ID = R.ReportID;
    else if (R.IsFinal && !R.ReportID.isEmpty() && R.ReportID == FLastEEW_ID)
        yes = true;
    AddLog(TLogType::ltTwitter, QStringLiteral("TTwitterForm.CheckEEWCondition"),
           yes ? QStringLiteral("true") : QStringLiteral("false"));
    return yes;
}

void TTwitterRules::AppendResponseLog(const QString& Response) const {
    // Empty responses are not written, nor any in debug mode; if the file cannot be opened the
    // response is dropped.
    if (Response.isEmpty() || DebugMode) return;
    QFile file(AppDir + QStringLiteral("/TwitterResponse.log"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) file.write((Response + CRLF).toUtf8());
}

// Training records and disabled EEW posting never reach the service. An empty text or a lost
// authorization also stops the post.
void TTwitterRules::DoPostTweet(const TTwitterRec& Rec) {
    try {
        if (!Rec.SubRec || Rec.SubRec->IsTraining || !FSettings.EEWEnabled) return;
        const TEEWRec& R = *Rec.SubRec;
        if (!CheckEEWCondition(R)) {
            AddLog(TLogType::ltTwitter, QStringLiteral("投稿条件を満たしていないため投稿しませんでした"),
                   R.ReportID + QLatin1Char('-') + QString::number(R.ReportNo));
            return;
        }
        bool wantImage = false;
        const QString text = RecToStr(FSettings.Template, R, FSettings.IsTest, wantImage);
        if (text.isEmpty() || !TwitterAuthorized) return;
        auto cmd = std::make_unique<TTwitterBotRec>();
        cmd->DateTime = NowJST();
        cmd->Command = TTwitterCommand::tcPostTweet;
        cmd->AText = text;
        // The image is attached only when the template asks for it.
        cmd->ImageFilename = wantImage ? Rec.Filename : QString();
        cmd->Response = [this](const QString& Response) { AppendResponseLog(Response); };
        // Read before the move, which leaves cmd empty.
        const QString file = cmd->ImageFilename;
        QueueTwitterPost(std::move(cmd));
        AddLog(TLogType::ltTwitter, text + CRLF + file + CRLF, QString());
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTwitterForm.DoPostTweet"), QString::fromUtf8(e.what()));
    }
}

// Posts a fixed cancellation notice for a cancelled report, only while the bot is enabled, the
// account authorized and EEW posting enabled.
void TTwitterRules::DoCancel(const TEEWRec& Rec) {
    try {
        if (!Rec.IsCancel || !FSettings.TwitterBotEnabled || !TwitterAuthorized || !FSettings.EEWEnabled)
            return;
        const QString text = Hms(Rec.ReportTime) + QStringLiteral(" 気象庁発表") + CRLF +
                             QStringLiteral("緊急地震速報（ID:") + Rec.ReportID +
                             QStringLiteral("）は *** キャンセル *** されました。");
        auto cmd = std::make_unique<TTwitterBotRec>();
        cmd->DateTime = NowJST();
        cmd->Command = TTwitterCommand::tcPostTweet;
        cmd->AText = text;
        cmd->Response = [this](const QString& Response) { AppendResponseLog(Response); };
        QueueTwitterPost(std::move(cmd));
        AddLog(TLogType::ltTwitter, text, QString());
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTwitterForm.DoCancel"), QString::fromUtf8(e.what()));
    }
}

// Writes what would have been posted to AppDir/Twitter. ID "ABC" with report 7 gives "ABC007.txt";
// Truncate makes a repeated report overwrite its file.
void TTwitterRules::DummyPost(const TTwitterRec& Rec) {
    try {
        if (!Rec.SubRec) return;
        const TEEWRec& R = *Rec.SubRec;
        const QString folder = AppDir + QStringLiteral("/Twitter");
        QDir().mkpath(folder);
        bool wantImage = false;
        const QString text = RecToStr(FSettings.Template, R, FSettings.IsTest, wantImage);
        QString content =
            FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), Rec.DateTime) + CRLF + text + CRLF;
        // The image line appears only when the template asks for an image and the record has a
        // file.
        if (wantImage && !Rec.Filename.isEmpty())
            content += QStringLiteral("Image Filename: ") + Rec.Filename + CRLF;
        QFile file(folder + QLatin1Char('/') + SafeName(R.ReportID) +
                   QStringLiteral("%1.txt").arg(R.ReportNo, 3, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            AddErrorLog(QStringLiteral("TTwitterForm.DummyPost"), file.errorString());
            return;
        }
        file.write(content.toUtf8());
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTwitterForm.DummyPost"), QString::fromUtf8(e.what()));
    }
}

// Handles one record per run, then asks for an immediate run while records remain, so a burst
// drains without waiting for further pushes.
void TTwitterRules::Timer1Pass() {
    Timer1Timer();
    if (ThreadListCount(TwitterRecList.get()) > 0) Timer1.RunWithin(0);
}

void TTwitterRules::Timer1Timer() {
    try {
        if (!TwitterRecList) return;
        // An empty queue leaves the run with nothing to do.
        std::unique_ptr<TTwitterRec> rec = TwitterRecList->Pop();
        if (!rec) return;
        // Posting is off unless the user turned it on: then nothing reaches the service.
        if (rec->TwitterType == TTwitterType::ttEEW && FSettings.TwitterBotEnabled && TwitterAuthorized &&
            FSettings.EEWEnabled && ShouldPostTweet(rec.get()))
            DoPostTweet(*rec);
        else
            DummyPost(*rec);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTwitterForm.Timer1Timer"), QString::fromUtf8(e.what()));
    }
}
