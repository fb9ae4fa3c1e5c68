/*
 * Holds the shared JMA lookup data and the state that the info threads share. This includes
 * report-type titles and identifiers indexed by TReportType, prefecture names, tsunami kind
 * values, and the tsunami area and block tables with linear lookups over them. It also holds the
 * atomic flags and the three thread lists. CreateJmaLists and FreeJmaLists allocate and release
 * the lists. ResetJmaState restores every flag, frees the lists and empties both tsunami tables.
 */
#include "JmaTypes.h"

#include "core/Log.h"
#include "core/ReferenceData.h"

// The index of each title is its TReportType value, so the order must match the enum. The empty
// entry at rtOthers's place is skipped by the title lookups.
const std::array<QString, ReportTypeCount> ReportTypeNames = {
    QStringLiteral("震源・震度情報"),
    QStringLiteral("震源速報"),
    QStringLiteral("震度速報"),
    QStringLiteral("遠地地震に関する情報"),
    QStringLiteral("顕著な地震の震源要素更新のお知らせ"),
    QString(),
    QStringLiteral("津波予報"),
    QStringLiteral("津波注意報"),
    QStringLiteral("津波警報"),
    QStringLiteral("大津波警報"),
    QStringLiteral("各地の満潮時刻・津波到達予想時刻に関する情報"),
    QStringLiteral("津波観測に関する情報"),
};

QString ReportTypeIdent(TReportType Type) {
    // A value outside 0 to ReportTypeCount-1 gives an empty string instead of reading past the
    // array.
    static const char* const Names[ReportTypeCount] = {
        "rtNormal",           "rtEpicenterOnly",  "rtIntensityOnly",   "rtTeleseism",
        "rtEpicenterChanged", "rtOthers",         "rtTsunamiYoho",     "rtTsunamiChuiho",
        "rtTsunamiKeiho",     "rtOoTsunamiKeiho", "rtTsunamiForecast", "rtTsunamiObservation"};
    const int i = static_cast<int>(Type);
    return i >= 0 && i < ReportTypeCount ? QString::fromLatin1(Names[i]) : QString();
}

const std::array<QString, 47> PrefectureNames = {
    QStringLiteral("北海道"), QStringLiteral("青森県"),   QStringLiteral("岩手県"), QStringLiteral("宮城県"),
    QStringLiteral("秋田県"), QStringLiteral("山形県"),   QStringLiteral("福島県"), QStringLiteral("茨城県"),
    QStringLiteral("栃木県"), QStringLiteral("群馬県"),   QStringLiteral("埼玉県"), QStringLiteral("千葉県"),
    QStringLiteral("東京都"), QStringLiteral("神奈川県"), QStringLiteral("新潟県"), QStringLiteral("富山県"),
    QStringLiteral("石川県"), QStringLiteral("福井県"),   QStringLiteral("山梨県"), QStringLiteral("長野県"),
    QStringLiteral("岐阜県"), QStringLiteral("静岡県"),   QStringLiteral("愛知県"), QStringLiteral("三重県"),
    QStringLiteral("滋賀県"), QStringLiteral("京都府"),   QStringLiteral("大阪府"), QStringLiteral("兵庫県"),
    QStringLiteral("奈良県"), QStringLiteral("和歌山県"), QStringLiteral("鳥取県"), QStringLiteral("島根県"),
    QStringLiteral("岡山県"), QStringLiteral("広島県"),   QStringLiteral("山口県"), QStringLiteral("徳島県"),
    QStringLiteral("香川県"), QStringLiteral("愛媛県"),   QStringLiteral("高知県"), QStringLiteral("福岡県"),
    QStringLiteral("佐賀県"), QStringLiteral("長崎県"),   QStringLiteral("熊本県"), QStringLiteral("大分県"),
    QStringLiteral("宮崎県"), QStringLiteral("鹿児島県"), QStringLiteral("沖縄県"),
};

std::vector<TTsunamiArea> TsunamiAreaTable;
std::vector<TTsunamiBlock> TsunamiBlockTable;

// Each entry pairs a kind code with a label and a severity value. SortTsunamiItems orders items by
// these values.
const std::array<TKindType, 10> KindTypeTable = {{
    {0, QStringLiteral("津波なし"), 0},
    {50, QStringLiteral("警報解除"), 70},
    {51, QStringLiteral("津波警報"), 71},
    {52, QStringLiteral("大津波警報"), 91},
    {53, QStringLiteral("大津波警報：発表"), 90},
    {60, QStringLiteral("津波注意報解除"), 50},
    {62, QStringLiteral("津波注意報"), 51},
    {71, QStringLiteral("津波予報（若干の海面変動）"), 30},
    {72, QStringLiteral("津波予報（若干の海面変動）"), 31},
    {73, QStringLiteral("津波予報（若干の海面変動）"), 32},
}};

void LoadTsunamiAreaTable() {
    LoadTsunamiAreaTable(TableLines(QStringLiteral("TsunamiArea"), QStringLiteral("LoadTsunamiAreaTable")));
}

// Any earlier contents are dropped first, so loading again replaces the table instead of adding to
// it.
void LoadTsunamiAreaTable(const QStringList& Lines) {
    TsunamiAreaTable.clear();
    ForEachTableLine(
        Lines, QStringLiteral("LoadTsunamiAreaTable"),
        [](const QString& Line) {
            const QString line = Line.trimmed();
            if (line.isEmpty()) return;
            const QStringList f = line.split(u',');
            // Blank lines and lines without exactly four comma-separated fields are skipped
            // without being logged here.
            if (f.size() != 4) return;
            TTsunamiArea area;
            area.AreaCode = TableInt(f[0]);
            area.BlockCode = TableInt(f[1]);
            area.BlockName = f[2];
            area.AreaName = f[3];
            TsunamiAreaTable.push_back(std::move(area));
        },
        1);
}

void CreateTsunamiBlockTable() {
    // Every block starts with value 0. SortTsunamiItems overwrites these values on each sort.
    TsunamiBlockTable = {
        {100, QStringLiteral("北海道"), 0}, {200, QStringLiteral("東北"), 0},
        {300, QStringLiteral("関東"), 0},   {400, QStringLiteral("北陸"), 0},
        {500, QStringLiteral("東海"), 0},   {600, QStringLiteral("近畿"), 0},
        {700, QStringLiteral("中国"), 0},   {800, QStringLiteral("四国"), 0},
        {900, QStringLiteral("九州"), 0},   {950, QStringLiteral("奄美沖縄"), 0},
    };
}

void FreeTsunamiTables() {
    TsunamiAreaTable.clear();
    TsunamiBlockTable.clear();
}

// The lookup is linear and returns the first match, or null. The returned pointer points into the
// vector and stays valid only until the table is cleared or reloaded.
TTsunamiArea* FindTsunamiAreaForUpdate(int AreaCode) {
    for (TTsunamiArea& a : TsunamiAreaTable)
        if (a.AreaCode == AreaCode) return &a;
    return nullptr;
}

const TTsunamiArea* FindTsunamiArea(int AreaCode) {
    return FindTsunamiAreaForUpdate(AreaCode);
}

TTsunamiBlock* FindTsunamiBlock(int BlockCode) {
    for (TTsunamiBlock& b : TsunamiBlockTable)
        if (b.Code == BlockCode) return &b;
    return nullptr;
}

int TsunamiBlockValue(int BlockCode) {
    const TTsunamiBlock* b = FindTsunamiBlock(BlockCode);
    // A block code with no entry, including 0 for unknown areas, counts as value 0.
    return b ? b->Value : 0;
}

int GetKindValue(int KindCode) {
    for (const TKindType& k : KindTypeTable)
        if (k.Code == KindCode) return k.Value;
    // Unknown kind codes count as 0, the same as "津波なし".
    return 0;
}

std::atomic<bool> JmaRefreshNow{false};
std::atomic<bool> JmaTestReport{false};
std::atomic<bool> JmaFirstLoad{true};
std::atomic<bool> ShowTsunamiDetails{false};
std::atomic<TReportType> JmaLastReportType{TReportType::rtOthers};
std::atomic<int> AccessCounter{0};

std::unique_ptr<TThreadList<TEqHistRec>> EqHistList;
std::unique_ptr<TThreadList<TJmaRecRef>> DetailRequestList;
std::unique_ptr<TThreadList<TJmaRecRef>> DetailResultList;

void CreateJmaLists() {
    EqHistList = std::make_unique<TThreadList<TEqHistRec>>();
    DetailRequestList = std::make_unique<TThreadList<TJmaRecRef>>();
    DetailResultList = std::make_unique<TThreadList<TJmaRecRef>>();
}

void FreeJmaLists() {
    EqHistList.reset();
    DetailRequestList.reset();
    DetailResultList.reset();
}

void ResetJmaState() {
    JmaRefreshNow = false;
    JmaTestReport = false;
    JmaFirstLoad = true;
    ShowTsunamiDetails = false;
    JmaLastReportType = TReportType::rtOthers;
    AccessCounter = 0;
    // After this the three lists are null and both tsunami tables are empty until they are created
    // or loaded again.
    FreeJmaLists();
    FreeTsunamiTables();
}
