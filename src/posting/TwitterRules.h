#pragma once

#include "TwitterTypes.h"

#include "core/DemandTimer.h"
#include "core/EEWTypes.h"
#include "core/ThreadList.h"
#include "core/Types.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

class TOptionsTwitter;

enum class TTwitterType : std::uint8_t { ttEEW, ttGif, ttMonitor, ttVolCam, ttJma };

// A post candidate: a report with the picture captured for it. The candidate owns its copy of the report.
struct TTwitterRec {
    TTwitterType TwitterType = TTwitterType::ttEEW;
    TDateTime DateTime = 0;
    std::unique_ptr<TEEWRec> SubRec;
    QString Filename;
};

inline constexpr std::uint8_t TwitterRecListTag = 30;
// Candidates from the automatic capture; created and drained by the posting rules.
extern std::unique_ptr<TThreadList<TTwitterRec>> TwitterRecList;
// The OAuth 2.0 state of the posting client is osAuthorized (kept by the authorisation window).
extern std::atomic<bool> TwitterAuthorized;

// What was last seen and posted of one event.
struct TLastEEWRec {
    QString ID;
    int LastReportNo = 0;
    int ReportNo = 0;
    TDateTime ReportTime = 0;
    float Magnitude = 0;
    float MaxShindo = 0;
    bool IsFinal = false;
    bool IsCanceled = false;
    bool IsAlert = false;
};

// The options of the posting rules, copied on the main thread.
struct TTwitterRuleSettings {
    bool TwitterBotEnabled = false;
    bool EEWEnabled = false;
    QStringList Template;
    bool EEWSelfCondition = true;
    bool EEWMagnitudeEnabled = true;
    float EEWMagnitudeValue = 3.0f;
    bool EEWShindoEnabled = true;
    float EEWShindoValue = 3.0f;
    int EEWConditionOrAnd = 0; // 0 OR, 1 AND
    int URLCount = 23;
    bool IsTest = false;
    bool CheckTweetCount = true;
    int EEWEstOrMaxShindo = 0; // 0 estimated, 1 maximum intensity
    bool EEEAbsMagnitudeEnabled = false;
    float EEEAbsMagnitude = 5.0f;

    static TTwitterRuleSettings FromOptions(const TOptionsTwitter& Twitter);
};

// The engine of the EEW posting settings: takes the candidates, applies the user's conditions and the
// per-event de-duplication and throttling, builds the text from the template and queues the post for
// the client. Candidates not posted become text files. Main thread only (its timer included).
class TTwitterRules final : public QObject {
    Q_OBJECT
public:
    // Creates TwitterRecList and TwitterBotQueue when they do not exist yet.
    explicit TTwitterRules(QObject* Parent = nullptr);
    // Frees what still waits in both lists.
    ~TTwitterRules() override;

    // An empty template means the default one, as at the first start.
    void SetSettings(const TTwitterRuleSettings& Settings);
    const TTwitterRuleSettings& Settings() const { return FSettings; }
    // Starts taking candidates.
    void Start();

    // One candidate from TwitterRecList, if any.
    void Timer1Timer();
    bool ShouldPostTweet(const TTwitterRec* Rec);
    bool CheckEEWCondition(const TEEWRec& Rec);
    void DoPostTweet(const TTwitterRec& Rec);
    // A cancel report: its post, without any condition.
    void DoCancel(const TEEWRec& Rec);
    void DummyPost(const TTwitterRec& Rec);

    const TLastEEWRec* GetLastEEWbyID(const QString& ID) const;
    // Step code of the last ShouldPostTweet decision (-1: refused without a code).
    int LastStep() const { return FLastStep; }

    // The post text of Rec by Template; WantImage tells whether the template asks for the picture.
    static QString RecToStr(const QStringList& Template, const TEEWRec& Rec, bool IsTest, bool& WantImage);
    static int CountEEWChar(const QStringList& Template, int URLCount);
    static int WeightedLength(const QString& Text);
    static QStringList DefaultTemplate();
    // The stored form of a template (each item after a backslash-t pair) and back.
    static QString WriteTemplate(const QStringList& Items);
    static QStringList ReadTemplate(const QString& Stored);

private:
    void AppendResponseLog(const QString& Response) const;
    // Timer1Timer, and another pass while candidates wait.
    void Timer1Pass();

    TTwitterRuleSettings FSettings;
    std::vector<TLastEEWRec> FLastEEWList;
    TDateTime FLastPostTime = 0;
    QString FLastEEW_ID;
    int FLastStep = -1;
    // Takes one candidate per pass, at most every 250 ms, when one was pushed.
    TDemandTimer Timer1{[this] { Timer1Pass(); }};
};
