#include "AppVersion.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateParse.h"
#include "core/HttpClient.h"
#include "core/Log.h"
#include "core/MainThread.h"
#include "core/StrUtils.h"

#include <QRegularExpression>
#include <QThread>

#include <exception>

namespace {

constexpr double Second = 1.0 / 86400.0;

QString ErrorText(const std::exception& E) {
    return QString::fromUtf8(E.what());
}

} // namespace

QString ParseAnnouncedVersion(const QString& Page) {
    const QString Marker = QStringLiteral("id=\"lastversion\">");
    const qsizetype Start = Page.indexOf(Marker);
    if (Start < 0) return {};
    const qsizetype From = Start + Marker.size();
    const qsizetype End = Page.indexOf(QStringLiteral("</span>"), From);
    return (End < 0 ? Page.mid(From) : Page.mid(From, End - From)).trimmed();
}

TVersionState CompareBuild(const QString& Announced, int RunningBuild) {
    const QStringList Parts = Announced.split(u'.');
    if (Parts.size() != 4) return TVersionState::vsUnknown;
    bool Ok = false;
    const int SiteBuild = Parts[3].trimmed().toInt(&Ok);
    if (!Ok) {
        AddErrorLog(QStringLiteral("TGetAppVersion.CheckVersion_2"),
                    QStringLiteral("not a build number: ") + Parts[3]);
        return TVersionState::vsUnknown;
    }
    if (SiteBuild <= 0 || RunningBuild <= 0) return TVersionState::vsUnknown;
    if (SiteBuild == RunningBuild) return TVersionState::vsLatest;
    return RunningBuild < SiteBuild ? TVersionState::vsUpdate : TVersionState::vsTest;
}

QString VersionStateText(TVersionState State) {
    switch (State) {
    case TVersionState::vsLatest:
        return QStringLiteral("最新バージョンを使用中");
    case TVersionState::vsUpdate:
        return QStringLiteral("アップデートできます");
    case TVersionState::vsTest:
        return QStringLiteral("テストバージョン使用中");
    case TVersionState::vsUnknown:
        break;
    }
    return {};
}

// A line must have exactly four tab-separated fields, or it is rejected. The text field's "<br>"
// in any case becomes CRLF.
bool ParseTopicsLine(const QString& Line, TTopicsRec& Rec) {
    const QStringList Fields = Line.split(u'\t');
    if (Fields.size() != 4) return false;
    Rec.DateTime = StrToDateTimeEx(Fields[0].trimmed());
    Rec.Subject = Fields[1];
    Rec.Link = Fields[2].trimmed();
    static const QRegularExpression Break(QStringLiteral("<br>"), QRegularExpression::CaseInsensitiveOption);
    Rec.Text = QString(Fields[3]).replace(Break, QStringLiteral("\r\n"));
    return true;
}

// The first line must be a 14-character stamp that parses above zero, followed by at least one
// more line. Topic lines that fail to parse are skipped, so true can come with an empty list.
bool ParseTopics(const QString& Document, TDateTime& Stamp, std::vector<TTopicsRec>& Topics) {
    QStringList Lines = Document.split(u'\n');
    for (QString& Line : Lines)
        if (Line.endsWith(u'\r')) Line.chop(1);
    while (!Lines.isEmpty() && Lines.last().isEmpty())
        Lines.removeLast();
    if (Lines.size() <= 1) return false;
    const QString StampText = Lines.first().trimmed();
    if (StampText.size() != 14) return false;
    Stamp = StrToDateTimeEx(StampText);
    if (Stamp <= 0) return false;
    Topics.clear();
    for (qsizetype I = 1; I < Lines.size(); ++I) {
        TTopicsRec Rec;
        if (ParseTopicsLine(Lines[I], Rec)) Topics.push_back(std::move(Rec));
    }
    return true;
}

TGetAppVersion::TGetAppVersion(TAppVersionHost& Host, QString SiteURL, int RunningBuild, QString VersionText,
                               TFetch Fetch)
    : FHost(Host)
    , FSiteURL(std::move(SiteURL))
    , FRunningBuild(RunningBuild)
    , FVersionText(std::move(VersionText))
    , FFetch(Fetch ? std::move(Fetch)
                   : TFetch([](const QString& URL) { return GetDataFromSiteNormal(URL); })) {
    // The first check is due ten seconds after construction.
    FNextTime = NowJST() + 10 * Second;
}

TGetAppVersion::~TGetAppVersion() {
    FThread.Stop();
}

void TGetAppVersion::Start() {
    FNextTime = NowJST() + 10 * Second;
    FThread.Start([this] { Execute(); }, "AppVersion");
}

void TGetAppVersion::Execute() {
    // Wakes at FNextTime or when FSignal is set, and stops when the thread or the application is
    // ending. An exception from a round is only logged, and the loop goes on.
    while (!FThread.Terminated() && !AppTerminating) {
        try {
            if (NowJST() >= FNextTime) Round();
        } catch (const std::exception& E) {
            AddErrorLog(QStringLiteral("TGetAppVersion.Execute"), ErrorText(E));
        }
        WaitUntilJST(FSignal, FNextTime, IdleSafetyWait);
    }
}

void TGetAppVersion::Round() {
    // The next round is set an hour ahead before any check runs, so a failing check waits a full
    // hour and does not retry at once.
    FNextTime = NowJST() + 3600 * Second;
    CheckVersion();
    GetTopics();
    // The camera catalogue changes rarely: it is checked from the second round on.
    if (!FTheFirst) GetVideoData();
    FTheFirst = false;
}

void TGetAppVersion::GetVideoData() {
    try {
        // Runs only when the callback is set, and passes the thread's stop flag along.
        if (FVideoDataCheck) FVideoDataCheck(FThread.TerminatedFlag());
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TGetAppVersion.GetVideoData"), ErrorText(E));
    }
}

void TGetAppVersion::OnMain(const std::function<void()>& Work) {
    SyncToMainThread(Work, FThread.TerminatedFlag());
}

void TGetAppVersion::CheckVersion() {
    QString Announced;
    try {
        const QString Page = FFetch(FSiteURL + QStringLiteral("tolvo/index.html"));
        if (!Page.isEmpty()) Announced = ParseAnnouncedVersion(Page);
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TGetAppVersion.CheckVersion"), ErrorText(E));
        return;
    }
    // No page, an empty page or no marker means nothing is shown; a failed fetch is logged and
    // also shows nothing.
    if (Announced.isEmpty()) return;
    const TVersionState State = CompareBuild(Announced, FRunningBuild);
    if (State == TVersionState::vsUnknown) return;
    OnMain([this, State] { FHost.ShowVersionState(FVersionText, State); });
}

void TGetAppVersion::GetTopics() {
    try {
        const QString Document = FFetch(FSiteURL + QStringLiteral("tolvo/Topics.dat"));
        TDateTime Stamp = 0;
        std::vector<TTopicsRec> Topics;
        // The list goes to the host only when the stamp differs from the last one shown.
        // FTopicsDateTime is stored only after a successful parse, so a bad document leaves the
        // last stamp in place.
        if (!ParseTopics(Document, Stamp, Topics) || Stamp == FTopicsDateTime) return;
        FTopicsDateTime = Stamp;
        OnMain([this, &Topics] { FHost.SetTopicsToLV(Topics); });
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TGetAppVersion.GetTopics"), ErrorText(E));
    }
}
