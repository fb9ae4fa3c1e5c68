/*
 * Drives TNotifyAudio one request at a time: a TNotifyInfo is pushed onto NotifyQueue, Step takes
 * it and queues one TAudioRec per sound file on AudioQueue, and TakeAudio returns those files with
 * the sound folder cut off. The tests cover which files each named item gives, a level's default
 * item list, the rules that decide whether a report is spoken while audio plays or while another
 * event has priority, cancels, single-item test requests, forced requests, and how the reach-time
 * placeholder becomes a countdown file. Playback is modelled by setting AudioPlaying and reading
 * AudioStopRequest directly.
 */
#include "EEWTestSupport.h"

#include "eew/EEWState.h"
#include "eew/NotifyAudio.h"

#include "core/DateTimeUtils.h"
#include "monitor/MonitorShared.h"

#include <QFile>

#include <functional>
#include <map>

namespace {

// The prefix TakeAudio strips: SetUp's folder with a trailing slash, as the full path in
// QueuedSoundsCarryTheVolume shows.
const QString Folder = QStringLiteral("/snd/");

class NotifyAudioTest : public TEEWTest {
protected:
    void SetUp() override {
        TEEWTest::SetUp();
        // A fresh queue for each test, so sounds queued by an earlier test are never taken here.
        AudioQueue = std::make_unique<TThreadList<TAudioRec>>();
        FNotify = std::make_unique<TNotifyAudio>();
        FNotify->SetSoundFolder(QStringLiteral("/snd"));
    }
    void TearDown() override {
        FNotify.reset();
        TEEWTest::TearDown();
    }
    // A notification of event ID at Level with the items Items ("\n"-separated names).
    std::unique_ptr<TNotifyInfo> Info(TNotifyLevel Level, const QString& Items = QString(),
                                      const QString& ID = QStringLiteral("20261213115950")) const {
        std::unique_ptr<TNotifyInfo> info = InitNotifyInfo(Level);
        // Test -1 makes this an ordinary report; the values 0 to 11 ask for one item only (see
        // SingleItemTests).
        info->Test = -1;
        info->EqID = ID;
        info->StrList = Items;
        info->ReportNo = 3;
        info->EpicenterCode = 379;
        // These fields give the worked files below: report 3 gives ReportNo/3, EstShindo 4.26
        // gives DecimalNumbers/43, magnitude 6.8 gives DecimalNumbers/68, depth 70 gives Depth/70
        // and 5弱 gives MaxShindo/5-.
        info->EstShindo = 4.26f;
        info->Magnitude = 6.8f;
        info->Depth = 70;
        info->MaxShindo = QStringLiteral("5弱");
        // The reach time goes into a placeholder name, SecondsShorter/ReachTime followed by these
        // fourteen digits, which ConvertFilename turns into a countdown file only when it plays.
        info->ReachTime = EncodeDateTime(2026, 12, 13, 12, 0, 37);
        info->Volume = 0.75f;
        return info;
    }
    // Pushes Info through NotifyQueue and runs one step; the sounds it queued.
    QStringList Announce(std::unique_ptr<TNotifyInfo> Info) {
        // Info is passed by name as a unique_ptr, so PushNotifyInfo takes it by reference.
        EXPECT_TRUE(PushNotifyInfo(Info));
        // Exactly one Step is run per push, so the files TakeAudio returns belong to this report.
        FNotify->Step();
        return TakeAudio(Folder);
    }

    std::unique_ptr<TNotifyAudio> FNotify;
};

TEST_F(NotifyAudioTest, ItemNamesAreTheTwelveOfTheTable) {
    const char* names[] = {"警報音",         "通知音",   "報番号",           "震央名",
                           "マグニチュード", "最大震度", "現在地の予想震度", "深さ",
                           "猶予時間",       "状況情報", "ユーザー音源1",    "ユーザー音源2"};
    // Names and indices map both ways over all NotifyItemCount items; this index order is the one
    // the Test field uses.
    for (int i = 0; i < NotifyItemCount; ++i) {
        EXPECT_EQ(NotifyItemName(i), QString::fromUtf8(names[i]));
        EXPECT_EQ(NotifyItemIndex(QString::fromUtf8(names[i])), i);
    }
    // A name outside the table gives -1.
    EXPECT_EQ(NotifyItemIndex(QStringLiteral("天気")), -1);
}

TEST_F(NotifyAudioTest, EachItemQueuesItsFiles) {
    // Each case lists the files one item alone gives for the Info defaults, after Change has
    // edited the record. Worked rules: epicentre code 11 is padded to 011; magnitude 0.5 is
    // DecimalNumbers/05; an estimate of -0.4 is spoken as 00 while 10.0 gives nothing; depth 5 is
    // raised to 10 and 149 drops to 140, and from 150 the bands 150+, 200+, 300+, 400+ and 500+
    // apply (700 is 500+); a maximum of 不明, or crDepthNG on the reach-time item, gives nothing.
    struct TCase {
        const char* Item;
        std::function<void(TNotifyInfo&)> Change;
        QStringList Files;
    } cases[] = {
        {"警報音", {}, {QStringLiteral("!Infos/NHK+Intro.mp3")}},
        {"警報音",
         [](TNotifyInfo& r) { r.AlertAreaCode = 350; },
         {QStringLiteral("!Infos/NHK+Intro.mp3"), QStringLiteral("AreaNames/350.mp3"),
          QStringLiteral("Infos/AlarmAt.mp3")}},
        {"通知音", {}, {QStringLiteral("Infos/Notification2.mp3"), QStringLiteral("Infos/EEW_Intro.mp3")}},
        {"通知音",
         [](TNotifyInfo& r) { r.NotifyLevel = TNotifyLevel::nlOthersm; },
         {QStringLiteral("Infos/Notification.mp3"), QStringLiteral("Infos/EEW_Intro.mp3")}},
        {"報番号", {}, {QStringLiteral("ReportNo/3.mp3")}},
        {"震央名", {}, {QStringLiteral("Infos/EpiCenter.mp3"), QStringLiteral("AreaNames/379.mp3")}},
        {"震央名",
         [](TNotifyInfo& r) { r.EpicenterCode = 11; },
         {QStringLiteral("Infos/EpiCenter.mp3"), QStringLiteral("AreaNames/011.mp3")}},
        {"マグニチュード",
         {},
         {QStringLiteral("Infos/Magnitude.mp3"), QStringLiteral("DecimalNumbers/68.mp3")}},
        {"マグニチュード",
         [](TNotifyInfo& r) { r.Magnitude = 0.5f; },
         {QStringLiteral("Infos/Magnitude.mp3"), QStringLiteral("DecimalNumbers/05.mp3")}},
        {"最大震度", {}, {QStringLiteral("Infos/MaxShindo.mp3"), QStringLiteral("MaxShindo/5-.mp3")}},
        {"最大震度", [](TNotifyInfo& r) { r.MaxShindo = QStringLiteral("不明"); }, {}},
        {"現在地の予想震度",
         {},
         {QStringLiteral("Infos/CP_Yoso_Shindo.mp3"), QStringLiteral("DecimalNumbers/43.mp3")}},
        {"現在地の予想震度",
         [](TNotifyInfo& r) { r.EstShindo = -0.4f; },
         {QStringLiteral("Infos/CP_Yoso_Shindo.mp3"), QStringLiteral("DecimalNumbers/00.mp3")}},
        {"現在地の予想震度", [](TNotifyInfo& r) { r.EstShindo = 10.0f; }, {}},
        {"深さ", {}, {QStringLiteral("Depth/70.mp3")}},
        {"深さ", [](TNotifyInfo& r) { r.Depth = 5; }, {QStringLiteral("Depth/10.mp3")}},
        {"深さ", [](TNotifyInfo& r) { r.Depth = 149; }, {QStringLiteral("Depth/140.mp3")}},
        {"深さ", [](TNotifyInfo& r) { r.Depth = 150; }, {QStringLiteral("Depth/150+.mp3")}},
        {"深さ", [](TNotifyInfo& r) { r.Depth = 250; }, {QStringLiteral("Depth/200+.mp3")}},
        {"深さ", [](TNotifyInfo& r) { r.Depth = 350; }, {QStringLiteral("Depth/300+.mp3")}},
        {"深さ", [](TNotifyInfo& r) { r.Depth = 400; }, {QStringLiteral("Depth/400+.mp3")}},
        {"深さ", [](TNotifyInfo& r) { r.Depth = 700; }, {QStringLiteral("Depth/500+.mp3")}},
        {"猶予時間", {}, {QStringLiteral("SecondsShorter/ReachTime20261213120037.mp3")}},
        {"猶予時間", [](TNotifyInfo& r) { r.CalcResult = TCalcResult::crDepthNG; }, {}},
        {"状況情報", {}, {QStringLiteral("Shindo/Info_Middle.mp3")}},
        {"状況情報", [](TNotifyInfo& r) { r.EstShindo = 5.0f; }, {QStringLiteral("Shindo/Info_High.mp3")}},
        {"状況情報",
         [](TNotifyInfo& r) {
             // For the status item, 4.26 gives Info_Middle and 5.0 gives Info_High; at 3.9 with
             // crOK nothing is said, but crDepthNG speaks its own file instead.
             r.EstShindo = 3.9f;
             r.CalcResult = TCalcResult::crDepthNG;
         },
         {QStringLiteral("Infos/crDepthNG.mp3")}},
        {"状況情報",
         [](TNotifyInfo& r) {
             // An estimate of 0 with crDistanceNG speaks the crDistanceNG file.
             r.EstShindo = 0;
             r.CalcResult = TCalcResult::crDistanceNG;
         },
         {QStringLiteral("Infos/crDistanceNG.mp3")}},
        {"状況情報", [](TNotifyInfo& r) { r.EstShindo = 3.9f; }, {}},
        {"ユーザー音源1", {}, {QStringLiteral("UserSound1.mp3")}},
        {"ユーザー音源2", {}, {QStringLiteral("UserSound2.mp3")}},
        {"天気", {}, {}},
    };
    // Each case gets its own event ID, so every case is an event's first report; with a repeated
    // ID the second 警報音 case would get the beep instead of the chime.
    int event = 0;
    for (const TCase& c : cases) {
        std::unique_ptr<TNotifyInfo> info = Info(TNotifyLevel::nlMaxShindo, QString::fromUtf8(c.Item),
                                                 QStringLiteral("event%1").arg(event++));
        if (c.Change) c.Change(*info);
        // The trace adds the expected files, because the item names alone repeat across cases.
        SCOPED_TRACE(testing::Message() << c.Item << " " << c.Files.join(u' ').toStdString());
        EXPECT_EQ(Announce(std::move(info)), c.Files);
    }
}

TEST_F(NotifyAudioTest, QueuedSoundsCarryTheVolume) {
    std::unique_ptr<TNotifyInfo> info = Info(TNotifyLevel::nlMaxShindo, QStringLiteral("報番号"));
    EXPECT_TRUE(PushNotifyInfo(info));
    FNotify->Step();
    // The record keeps the full path under /snd, the normal priority and the info's volume of
    // 0.75.
    const std::unique_ptr<TAudioRec> rec = PopThreadList(AudioQueue.get());
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->Filename, QStringLiteral("/snd/ReportNo/3.mp3"));
    EXPECT_EQ(rec->Priority, TPlaybackPriority::ppNormal);
    EXPECT_FLOAT_EQ(rec->Volume, 0.75f);
}

// With no item names in StrList, the level's default list is spoken.
TEST_F(NotifyAudioTest, DefaultListOfALevelIsSpokenInOrder) {
    // Level 4 (nlMaxShindo) of the catalogue: 通知音, 報番号, 現在地の予想震度, 猶予時間, 震央名,
    // マグニチュード, 深さ, 最大震度, 状況情報.
    EXPECT_EQ(Announce(Info(TNotifyLevel::nlMaxShindo)),
              (QStringList{QStringLiteral("Infos/Notification2.mp3"), QStringLiteral("Infos/EEW_Intro.mp3"),
                           QStringLiteral("ReportNo/3.mp3"), QStringLiteral("Infos/CP_Yoso_Shindo.mp3"),
                           QStringLiteral("DecimalNumbers/43.mp3"),
                           QStringLiteral("SecondsShorter/ReachTime20261213120037.mp3"),
                           QStringLiteral("Infos/EpiCenter.mp3"), QStringLiteral("AreaNames/379.mp3"),
                           QStringLiteral("Infos/Magnitude.mp3"), QStringLiteral("DecimalNumbers/68.mp3"),
                           QStringLiteral("Depth/70.mp3"), QStringLiteral("Infos/MaxShindo.mp3"),
                           QStringLiteral("MaxShindo/5-.mp3"), QStringLiteral("Shindo/Info_Middle.mp3")}));
}

TEST_F(NotifyAudioTest, AlertChimeOncePerEventThenTheBeep) {
    // Item names are separated by the two characters backslash and n, not by a newline.
    const QString items = QStringLiteral("警報音\\n報番号");
    // The first report of an event at this level plays the intro chime.
    EXPECT_EQ(Announce(Info(TNotifyLevel::nlAlertInOtherArea, items)),
              (QStringList{QStringLiteral("!Infos/NHK+Intro.mp3"), QStringLiteral("ReportNo/3.mp3")}));
    // A second report of the same event and level gets Effects/Beep in place of the chime.
    EXPECT_EQ(Announce(Info(TNotifyLevel::nlAlertInOtherArea, items)),
              (QStringList{QStringLiteral("Effects/Beep.mp3"), QStringLiteral("ReportNo/3.mp3")}));
    // The notification chime of a later report of the same level is the beep as well.
    EXPECT_EQ(Announce(Info(TNotifyLevel::nlAlertInOtherArea, QStringLiteral("通知音"))),
              QStringList{QStringLiteral("Effects/Beep.mp3")});
    // Another event has its own chime.
    EXPECT_EQ(Announce(Info(TNotifyLevel::nlAlertInOtherArea, items, QStringLiteral("other"))).first(),
              QStringLiteral("!Infos/NHK+Intro.mp3"));
}

TEST_F(NotifyAudioTest, WhilePlayingOnlyAnEscalationCutsIn) {
    const QString items = QStringLiteral("通知音");
    // Announced while nothing plays, so the event becomes known at level nlOthersm.
    Announce(Info(TNotifyLevel::nlOthersm, items));
    // Playback is now in progress; from here a report is queued only if it raises its event's
    // level in the ways below.
    AudioPlaying = true;
    // Same or lower level: not announced.
    EXPECT_TRUE(Announce(Info(TNotifyLevel::nlOthersm, items)).isEmpty());
    EXPECT_FALSE(AudioStopRequest);
    // Rising out of "other": the current sound stops and the report is announced at once.
    EXPECT_EQ(
        Announce(Info(TNotifyLevel::nlMaxShindo, items)),
        (QStringList{QStringLiteral("Infos/Notification2.mp3"), QStringLiteral("Infos/EEW_Intro.mp3")}));
    EXPECT_TRUE(AudioStopRequest);
    // Cleared so the next check sees only a stop asked for by the next report.
    AudioStopRequest = false;
    // From an estimate-based level to a warning.
    AudioPlaying = false;
    Announce(Info(TNotifyLevel::nlEstShindo, items, QStringLiteral("second")));
    AudioPlaying = true;
    // nlMagnitude after nlEstShindo does not count as a rise, while nlAlertInOtherArea does, and
    // it also asks for a stop.
    EXPECT_TRUE(Announce(Info(TNotifyLevel::nlMagnitude, items, QStringLiteral("second"))).isEmpty());
    EXPECT_FALSE(Announce(Info(TNotifyLevel::nlAlertInOtherArea, items, QStringLiteral("second"))).isEmpty());
    EXPECT_TRUE(AudioStopRequest);
    // A test request while playing is dropped; an unknown event never escalates.
    std::unique_ptr<TNotifyInfo> test = Info(TNotifyLevel::nlMaxShindo);
    // Test 2 asks for one item; while audio plays the request is dropped.
    test->Test = 2;
    EXPECT_TRUE(Announce(std::move(test)).isEmpty());
    // An ID never announced before has no level to rise from, so it stays silent while audio
    // plays.
    EXPECT_TRUE(Announce(Info(TNotifyLevel::nlAlertInOtherArea, items, QStringLiteral("unknown"))).isEmpty());
}

TEST_F(NotifyAudioTest, OnlyThePanelsEventIsAnnounced) {
    const QString items = QStringLiteral("報番号");
    // The panel has chosen an event other than Info's default ID.
    SetPriorityReportID(QStringLiteral("other"));
    // A new event's first report is announced whatever the panel has chosen (it decides on the new
    // event only at its next pass); its later reports only while it has priority.
    EXPECT_EQ(Announce(Info(TNotifyLevel::nlMaxShindo, items)).size(), 1);
    // The second report of the same event is dropped while another event has priority.
    EXPECT_TRUE(Announce(Info(TNotifyLevel::nlMaxShindo, items)).isEmpty());
    SetPriorityReportID(QStringLiteral("20261213115950"));
    // Once the panel chooses this event, its later reports are spoken again.
    EXPECT_EQ(Announce(Info(TNotifyLevel::nlMaxShindo, items)).size(), 1);
    // No event chosen yet (the panel has not seen the new event): the first report still speaks.
    SetPriorityReportID(QString());
    EXPECT_EQ(Announce(Info(TNotifyLevel::nlMaxShindo, items, QStringLiteral("new"))).size(), 1);
}

TEST_F(NotifyAudioTest, CancelInterruptsThenSaysCancelled) {
    Announce(Info(TNotifyLevel::nlMaxShindo));
    // A cancel of an event already announced gives the beep and Canceled, both queued by one Step.
    EXPECT_EQ(Announce(Info(TNotifyLevel::nlCancel)),
              (QStringList{QStringLiteral("!Effects/Beep.mp3"), QStringLiteral("Infos/Canceled.mp3")}));
    // While a warning's announcement plays, its cancel cuts in, once.
    const QString warned = QStringLiteral("warned");
    Announce(Info(TNotifyLevel::nlAlertInOtherArea, QString(), warned));
    AudioPlaying = true;
    // While audio plays, the cancel of an event that reached nlAlertInOtherArea is spoken and asks
    // the current sound to stop.
    EXPECT_EQ(Announce(Info(TNotifyLevel::nlCancel, QString(), warned)),
              (QStringList{QStringLiteral("!Effects/Beep.mp3"), QStringLiteral("Infos/Canceled.mp3")}));
    EXPECT_TRUE(AudioStopRequest);
    AudioStopRequest = false;
    // A second cancel of the same event is not spoken again.
    EXPECT_TRUE(Announce(Info(TNotifyLevel::nlCancel, QString(), warned)).isEmpty());
    AudioPlaying = false;
}

TEST_F(NotifyAudioTest, SingleItemTests) {
    std::unique_ptr<TNotifyInfo> test = Info(TNotifyLevel::nlMaxShindo);
    // Test 4 speaks item 4 (マグニチュード) only, Test 0 item 0 (警報音), and 12, one past the last index,
    // nothing.
    test->Test = 4;
    EXPECT_EQ(Announce(std::move(test)),
              (QStringList{QStringLiteral("Infos/Magnitude.mp3"), QStringLiteral("DecimalNumbers/68.mp3")}));
    test = Info(TNotifyLevel::nlMaxShindo);
    test->Test = 0;
    EXPECT_EQ(Announce(std::move(test)), QStringList{QStringLiteral("!Infos/NHK+Intro.mp3")});
    test = Info(TNotifyLevel::nlMaxShindo);
    test->Test = 12;
    EXPECT_TRUE(Announce(std::move(test)).isEmpty());
}

TEST_F(NotifyAudioTest, WithoutASoundFolderNothingIsSpoken) {
    // An empty folder silences every report.
    FNotify->SetSoundFolder(QString());
    EXPECT_TRUE(Announce(Info(TNotifyLevel::nlMaxShindo)).isEmpty());
}

TEST_F(NotifyAudioTest, ForcedRequestGoesFirstAndForgetsTheEvents) {
    Announce(Info(TNotifyLevel::nlAlertInOtherArea, QStringLiteral("警報音")));
    std::unique_ptr<TNotifyInfo> waiting = Info(TNotifyLevel::nlMaxShindo, QStringLiteral("報番号"));
    // Queued but not yet stepped; the forced request set next is handled first.
    PushNotifyInfo(waiting);
    FNotify->SetForcedRec(Info(TNotifyLevel::nlAlertInOtherArea, QStringLiteral("警報音")));
    // This single Step speaks the forced request; afterwards NotifyQueue is empty and the event
    // counts as new again.
    FNotify->Step();
    // The event is new again, so its chime plays; the waiting request is gone.
    EXPECT_EQ(TakeAudio(Folder), QStringList{QStringLiteral("!Infos/NHK+Intro.mp3")});
    EXPECT_EQ(ThreadListCount(NotifyQueue.get()), 0);
}

TEST_F(NotifyAudioTest, CountdownIsChosenWhenItPlays) {
    const QString placeholder = QStringLiteral("/snd/SecondsShorter/ReachTime20261213120037.mp3");
    struct TCase {
        double SecondsBefore; // the clock stands this long before 12:00:37
        const char* File;
    } cases[] = {{37, "30-.mp3"},   {9.5, "0-.mp3"}, {120.5, "120-.mp3"}, {121, "120+.mp3"},
                 {130, "120+.mp3"}, {0, "0-.mp3"},   {-1, "0-.mp3"}};
    // The countdown is chosen from the seconds left until the reach time: 37 s gives 30-, 9.5 s
    // gives 0-, 120.5 s is still 120-, 121 s and 130 s give 120+, and no time left or a time
    // already past gives 0-.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.SecondsBefore);
        const TDateTime now = EncodeDateTime(2026, 12, 13, 12, 0, 37) - c.SecondsBefore * OneSecond;
        EXPECT_EQ(ConvertFilename(placeholder, now),
                  QStringLiteral("/snd/SecondsShorter/") + QString::fromUtf8(c.File));
    }
    // Names without the placeholder pass through unchanged, and so does the placeholder in the
    // last check.
    EXPECT_EQ(ConvertFilename(QStringLiteral("/snd/Infos/Magnitude.mp3"), Now()),
              QStringLiteral("/snd/Infos/Magnitude.mp3"));
    EXPECT_EQ(ConvertFilename(QStringLiteral("/snd/SecondsShorter/ReachTime18991230000000.mp3"), Now()),
              QStringLiteral("/snd/SecondsShorter/ReachTime18991230000000.mp3"));
}

// The recipe's table of maximum-intensity classes: each class has its own file in MaxShindo, spoken as
// the class is read aloud, and DoMaxShindo queues that file (never a magnitude's DecimalNumbers file).
TEST_F(NotifyAudioTest, MaxShindoClassesHaveTheirOwnSpokenFiles) {
    // TOLVO_SOUND_RECIPE_DIR is a compile-time definition; every line of maxshindo.tsv other than
    // blank and '#' lines must hold class, file name and reading separated by tabs.
    QFile recipe(QStringLiteral(TOLVO_SOUND_RECIPE_DIR "/maxshindo.tsv"));
    ASSERT_TRUE(recipe.open(QIODevice::ReadOnly | QIODevice::Text));
    struct TRow {
        QString File, Reading;
    };
    std::map<QString, TRow> rows;
    for (const QString& line : QString::fromUtf8(recipe.readAll()).split(u'\n')) {
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QStringList f = line.split(u'\t');
        ASSERT_EQ(f.size(), 3) << line.toStdString();
        rows[f[0]] = {f[1], f[2]};
    }
    struct TCase {
        const char* Class;
        const char* Reading;
        std::vector<const char*> OtherTexts; // texts of the same class
    } cases[] = {
        {"1", "いち", {"01"}},
        {"2", "に", {}},
        {"3", "さん", {}},
        {"4", "よん", {"04", "4.0"}},
        {"5弱", "ごじゃく", {"5-"}},
        {"5強", "ごきょう", {"5+"}},
        {"6弱", "ろくじゃく", {"6-"}},
        {"6強", "ろくきょう", {"6+"}},
        {"7", "なな", {}},
    };
    // The recipe holds exactly one row per class in the case table.
    EXPECT_EQ(rows.size(), std::size(cases));
    QStringList files;
    for (const TCase& c : cases) {
        const QString shindo = QString::fromUtf8(c.Class);
        SCOPED_TRACE(c.Class);
        ASSERT_TRUE(rows.count(shindo));
        const TRow& row = rows[shindo];
        EXPECT_EQ(row.Reading, QString::fromUtf8(c.Reading));
        // No two classes may share a spoken file.
        EXPECT_FALSE(files.contains(row.File)) << "two classes share a file";
        files << row.File;
        EXPECT_EQ(MaxShindoFile(shindo), row.File);
        // Other spellings of a class, such as 5- or 4.0, resolve to the same file.
        for (const char* other : c.OtherTexts)
            EXPECT_EQ(MaxShindoFile(QString::fromUtf8(other)), row.File) << other;
        std::unique_ptr<TNotifyInfo> info =
            Info(TNotifyLevel::nlMaxShindo, QStringLiteral("最大震度"), QStringLiteral("event ") + shindo);
        info->MaxShindo = shindo;
        EXPECT_EQ(Announce(std::move(info)),
                  (QStringList{QStringLiteral("Infos/MaxShindo.mp3"),
                               QStringLiteral("MaxShindo/") + row.File + QStringLiteral(".mp3")}));
    }
    // No class, nothing said: not even "最大震度は".
    for (const char* text : {"0", "", "不明", "-"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(MaxShindoFile(QString::fromUtf8(text)), QString());
    }
}

} // namespace
