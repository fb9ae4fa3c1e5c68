/*
 * Defines the option list classes and the store that owns them. Most list constructors come from
 * one macro: each passes its catalogue page caption to the base and loads that id's catalogue
 * items. TOptions opens the INI object, creates every list in ForEachListField order and records
 * them in FClassList. WriteAll and ClearAll walk FClassList in that order. The destructor frees
 * the lists before the INI object they were given.
 */
#include "config/Options.h"

#include "config/IniFile.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "core/Platform.h"
#include "core/Scramble.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <exception>
#include <type_traits>

// The destructor clears this only when it points to the store being destroyed.
TOptions* Options = nullptr;

namespace {

QString ExceptionText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// Builds the log source as ClassName, a dot, then Method, for example "Create" or "GetCityPos".
QString ListSource(TOptionsListId Id, const char* Method) {
    return QString::fromUtf8(OptionsListInfo(Id).ClassName) + u'.' + QString::fromUtf8(Method);
}

QString PageCaption(TOptionsListId Id) {
    return QString::fromUtf8(OptionsListInfo(Id).PageCaption);
}

// A list that fails half-way keeps the items added so far.
void AddCatalogueItems(TOptionsItemList& List, TOptionsListId Id) {
    // The exception is logged and swallowed, so the constructor still finishes and the store goes
    // on creating the remaining lists.
    try {
        List.AddItems(OptionsListInfo(Id).ItemStrings);
    } catch (const std::exception& e) {
        AddErrorLog(ListSource(Id, "Create"), ExceptionText(e));
    }
}

// A number of a city hint; text that is not a number gives 0.
float HintNumber(const QString& Text) {
    double value = 0;
    // The parsed double is narrowed to float, the type of TPointF's fields.
    return TMemIniFile::ParseFloat(Text, value) ? static_cast<float>(value) : 0.0f;
}

} // namespace

// The Id chooses both the page caption and the items. Pairing a class with the wrong id would load
// another section's items under that class's fixed-index accessors.
#define TOLVO_OPTIONS_LIST_CONSTRUCTOR(Class, Id)                                                            \
    Class::Class(TMemIniFile* Ini, TNotifyEvent OnChange)                                                    \
        : TOptionsItemList(Ini, std::move(OnChange), PageCaption(TOptionsListId::Id)) {                      \
        AddCatalogueItems(*this, TOptionsListId::Id);                                                        \
    }

TOLVO_OPTIONS_LIST_CONSTRUCTOR(TOptionsNonUI, olNonUI)
TOLVO_OPTIONS_LIST_CONSTRUCTOR(TOptionsBasic, olBasic)
TOLVO_OPTIONS_LIST_CONSTRUCTOR(TOptionsCtrls, olCtrls)
TOLVO_OPTIONS_LIST_CONSTRUCTOR(TOptionsLocation, olLocation)
TOLVO_OPTIONS_LIST_CONSTRUCTOR(TOptionsNetAccess, olNetAccess)
TOLVO_OPTIONS_LIST_CONSTRUCTOR(TOptionsEEW, olEEW)
TOLVO_OPTIONS_LIST_CONSTRUCTOR(TOptionsEEWPanel, olEEWPanel)
TOLVO_OPTIONS_LIST_CONSTRUCTOR(TOptionsMonitorPref, olMonitorPref)
TOLVO_OPTIONS_LIST_CONSTRUCTOR(TOptionsNotification, olNotification)
TOLVO_OPTIONS_LIST_CONSTRUCTOR(TOptionsKyoshinAccess, olKyoshinAccess)

QString TOptionsKyoshinAccess::WithMonitorScheme(const QString& URL) const {
    const QString scheme = KyoshinSSL() ? QStringLiteral("https://") : QStringLiteral("http://");
    for (const QString& old : {QStringLiteral("https://"), QStringLiteral("http://")})
        if (URL.startsWith(old, Qt::CaseInsensitive)) return scheme + URL.mid(old.size());
    return URL;
}
TOLVO_OPTIONS_LIST_CONSTRUCTOR(TOptionsKyoshinBasic, olKyoshinBasic)
TOLVO_OPTIONS_LIST_CONSTRUCTOR(TOptionsKyoshinAdvanced, olKyoshinAdvanced)
TOLVO_OPTIONS_LIST_CONSTRUCTOR(TOptionsShindo, olShindo)
TOLVO_OPTIONS_LIST_CONSTRUCTOR(TOptionsJma, olJma)
TOLVO_OPTIONS_LIST_CONSTRUCTOR(TOptionsTsunami, olTsunami)
#define TOLVO_MAP_COLOR_LIST_CONSTRUCTOR(Class, Id)                                                         \
    Class::Class(TMemIniFile* Ini, TNotifyEvent OnChange)                                                    \
        : TOptionsMapColorList(Ini, std::move(OnChange), PageCaption(TOptionsListId::Id)) {                  \
        AddCatalogueItems(*this, TOptionsListId::Id);                                                        \
    }
TOLVO_MAP_COLOR_LIST_CONSTRUCTOR(TOptionsJapanMap, olJapanMap)
TOLVO_MAP_COLOR_LIST_CONSTRUCTOR(TOptionsIntJapanMap, olIntJapanMap)
#undef TOLVO_MAP_COLOR_LIST_CONSTRUCTOR
TOLVO_OPTIONS_LIST_CONSTRUCTOR(TOptionsWorldMap, olWorldMap)
TOLVO_OPTIONS_LIST_CONSTRUCTOR(TOptionsMapPos, olMapPos)
TOLVO_OPTIONS_LIST_CONSTRUCTOR(TOptionsTimeSlider, olTimeSlider)
TOLVO_OPTIONS_LIST_CONSTRUCTOR(TOptionsEqHistory, olEqHistory)
TOLVO_OPTIONS_LIST_CONSTRUCTOR(TOptionsVideo, olVideo)
TOLVO_OPTIONS_LIST_CONSTRUCTOR(TOptionsTwitter, olTwitter)

#undef TOLVO_OPTIONS_LIST_CONSTRUCTOR

// ---- TOptionsMonitorPref

float TOptionsMonitorPref::Sensitivity(int I) const {
    return I >= 0 && I < RegionCount ? GetSingle(I) : 0.0f;
}

float TOptionsMonitorPref::DefaultSensitivity(int I) const {
    return I >= 0 && I < RegionCount ? GetDefaultSingle(I) : 0.0f;
}

void TOptionsMonitorPref::SetSensitivity(int I, float Value) {
    if (I >= 0 && I < RegionCount) SetSingle(I, Value);
}

// ---- TOptionsNotification: six consecutive runs of SlotCount items (List, Value, Volume, Popup,
// Audio, Youtube).

namespace {
// Each run starts at a multiple of SlotCount, so slot 2's volume is item 12 + 2 = 14, which is
// Volume2. These offsets must match the item order in the header.
constexpr int NotifyList = 0;
constexpr int NotifyValue = 6;
constexpr int NotifyVolume = 12;
constexpr int NotifyPopup = 18;
constexpr int NotifyAudio = 24;
constexpr int NotifyYoutube = 30;
} // namespace

QString TOptionsNotification::List(int I) const {
    return ValidSlot(I) ? GetString(NotifyList + I) : QString();
}

QString TOptionsNotification::DefaultList(int I) const {
    return ValidSlot(I) ? GetDefaultString(NotifyList + I) : QString();
}

void TOptionsNotification::SetList(int I, const QString& Value) {
    if (ValidSlot(I)) SetString(NotifyList + I, Value);
}

float TOptionsNotification::Threshold(int I) const {
    return ValidSlot(I) ? GetSingle(NotifyValue + I) : 0.0f;
}

float TOptionsNotification::DefaultThreshold(int I) const {
    return ValidSlot(I) ? GetDefaultSingle(NotifyValue + I) : 0.0f;
}

void TOptionsNotification::SetThreshold(int I, float Value) {
    if (ValidSlot(I)) SetSingle(NotifyValue + I, Value);
}

float TOptionsNotification::Volume(int I) const {
    return ValidSlot(I) ? GetSingle(NotifyVolume + I) : 0.0f;
}

float TOptionsNotification::DefaultVolume(int I) const {
    return ValidSlot(I) ? GetDefaultSingle(NotifyVolume + I) : 0.0f;
}

void TOptionsNotification::SetVolume(int I, float Value) {
    if (ValidSlot(I)) SetSingle(NotifyVolume + I, Value);
}

bool TOptionsNotification::Popup(int I) const {
    // The && short-circuits, so an invalid slot never reaches GetBoolean.
    return ValidSlot(I) && GetBoolean(NotifyPopup + I);
}

bool TOptionsNotification::DefaultPopup(int I) const {
    return ValidSlot(I) && GetDefaultBoolean(NotifyPopup + I);
}

void TOptionsNotification::SetPopup(int I, bool Value) {
    if (ValidSlot(I)) SetBoolean(NotifyPopup + I, Value);
}

bool TOptionsNotification::Audio(int I) const {
    return ValidSlot(I) && GetBoolean(NotifyAudio + I);
}

bool TOptionsNotification::DefaultAudio(int I) const {
    return ValidSlot(I) && GetDefaultBoolean(NotifyAudio + I);
}

void TOptionsNotification::SetAudio(int I, bool Value) {
    if (ValidSlot(I)) SetBoolean(NotifyAudio + I, Value);
}

bool TOptionsNotification::Youtube(int I) const {
    return ValidSlot(I) && GetBoolean(NotifyYoutube + I);
}

bool TOptionsNotification::DefaultYoutube(int I) const {
    return ValidSlot(I) && GetDefaultBoolean(NotifyYoutube + I);
}

void TOptionsNotification::SetYoutube(int I, bool Value) {
    if (ValidSlot(I)) SetBoolean(NotifyYoutube + I, Value);
}

// ---- City labels: city I is item I + 3 (after Enabled, FontColor, FontSize and the header).

bool ParseCityPosHint(const QString& Hint, TPointF& Pos) {
    // Pos is reset first so that a false result always leaves (0, 0).
    Pos = {};
    const qsizetype open = Hint.indexOf(u'［');
    const qsizetype separator = open < 0 ? -1 : Hint.indexOf(u'_', open + 1);
    // A -1 from any earlier search carries forward, so the single close < 0 test covers every
    // missing marker. For "A［35.5_139.25］", open = 1, separator = 6 and close = 13, which gives Y
    // = "35.5" and X = "139.25".
    const qsizetype close = separator < 0 ? -1 : Hint.indexOf(u'］', separator + 1);
    if (close < 0) return false;
    Pos.Y = HintNumber(Hint.mid(open + 1, separator - open - 1));
    Pos.X = HintNumber(Hint.mid(separator + 1, close - separator - 1));
    return true;
}

namespace {
constexpr int CityItemOffset = 3;
} // namespace

TOptionsCityLabelList::TOptionsCityLabelList(TMemIniFile* Ini, TNotifyEvent OnChange, TOptionsListId Id)
    : TOptionsItemList(Ini, std::move(OnChange), PageCaption(Id))
    , FId(Id) {
    AddCatalogueItems(*this, Id);
}

bool TOptionsCityLabelList::CityEnabled(int I) const {
    return ValidCity(I) && GetBoolean(I + CityItemOffset);
}

bool TOptionsCityLabelList::DefaultCityEnabled(int I) const {
    return ValidCity(I) && GetDefaultBoolean(I + CityItemOffset);
}

void TOptionsCityLabelList::SetCityEnabled(int I, bool Value) {
    if (ValidCity(I)) SetBoolean(I + CityItemOffset, Value);
}

QString TOptionsCityLabelList::CityLabel(int I) const {
    // An invalid city, or no item at that index, gives an empty caption.
    const TOptionsItem* item = ValidCity(I) ? Item(I + CityItemOffset) : nullptr;
    return item ? item->Caption() : QString();
}

TPointF TOptionsCityLabelList::CityPos(int I) const {
    const TOptionsItem* item = ValidCity(I) ? Item(I + CityItemOffset) : nullptr;
    if (!item) return {};
    try {
        TPointF pos;
        // A hint without the brackets is logged, and the (0, 0) the parser left in pos is
        // returned.
        if (!ParseCityPosHint(item->HintText(), pos))
            AddErrorLog(ListSource(FId, "GetCityPos"),
                        QStringLiteral("no position in the hint of %1").arg(item->KeyName()));
        return pos;
    } catch (const std::exception& e) {
        AddErrorLog(ListSource(FId, "GetCityPos"), ExceptionText(e));
        return {};
    }
}

TOptionsLabelOnMap::TOptionsLabelOnMap(TMemIniFile* Ini, TNotifyEvent OnChange)
    : TOptionsCityLabelList(Ini, std::move(OnChange), TOptionsListId::olLabelOnMap) {}

TOptionsLabelOnIntMap::TOptionsLabelOnIntMap(TMemIniFile* Ini, TNotifyEvent OnChange)
    : TOptionsCityLabelList(Ini, std::move(OnChange), TOptionsListId::olLabelOnIntMap) {}

TOptionsLabelOnTsunamiMap::TOptionsLabelOnTsunamiMap(TMemIniFile* Ini, TNotifyEvent OnChange)
    : TOptionsCityLabelList(Ini, std::move(OnChange), TOptionsListId::olLabelOnTsunamiMap) {}

// ---- TOptionsTwitter: posting credentials never appear in the file as plain text.

QString TOptionsTwitter::ScrambledString(int Index) const {
    // Only scrambled text is held: getters decrypt, and the setter encrypts before storing. So the
    // catalogue defaults are expected in scrambled form too.
    return Decrypt(GetString(Index));
}

QString TOptionsTwitter::DefaultScrambledString(int Index) const {
    return Decrypt(GetDefaultString(Index));
}

void TOptionsTwitter::SetScrambledString(int Index, const QString& Value) {
    SetString(Index, Encrypt(Value));
}

// ---- TOptions

template <typename TFn> void TOptions::ForEachListField(TFn&& Fn) {
    // This order is the creation order and therefore FClassList's order, which WriteAll and
    // ClearAll follow.
    Fn(FOptionsNonUI);
    Fn(FOptionsBasic);
    Fn(FOptionsCtrls);
    Fn(FOptionsLocation);
    Fn(FOptionsNetAccess);
    Fn(FOptionsEEW);
    Fn(FOptionsEEWPanel);
    Fn(FOptionsMonitorPref);
    Fn(FOptionsNotification);
    Fn(FOptionsKyoshinAccess);
    Fn(FOptionsKyoshinBasic);
    Fn(FOptionsKyoshinAdvanced);
    Fn(FOptionsShindo);
    Fn(FOptionsJma);
    Fn(FOptionsTsunami);
    Fn(FOptionsJapanMap);
    Fn(FOptionsLabelOnMap);
    Fn(FOptionsIntJapanMap);
    Fn(FOptionsLabelOnIntMap);
    Fn(FOptionsLabelOnTsunamiMap);
    Fn(FOptionsWorldMap);
    Fn(FOptionsMapPos);
    Fn(FOptionsTimeSlider);
    Fn(FOptionsEqHistory);
    Fn(FOptionsVideo);
    Fn(FOptionsTwitter);
}

TOptions::TOptions() {
    try {
        // An empty ConfigDir falls back to AppDir.
        FIniFilePath = QDir(ConfigDir.isEmpty() ? AppDir : ConfigDir).filePath(QStringLiteral("Tolvo.ini"));
        FIni = std::make_unique<TMemIniFile>(FIniFilePath);
        FIni->SetAutoSave(true);
        // The debug flag is read straight from the INI object, before any list exists.
        FDebug = FIni->ReadBool(QStringLiteral("NonUI"), QStringLiteral("IsDebug"), false);
        ForEachListField([this](auto& Field) {
            using TList = typename std::decay_t<decltype(Field)>::element_type;
            Field = std::make_unique<TList>(FIni.get());
            FClassList.push_back(Field.get());
        });
        // Font names come from the desktop; without a GUI application (tolvo-cli) there are none.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) CollectFonts(FontList);
    } catch (const std::exception& e) {
        // A failure stops creation at that point. Later fields stay empty, and FClassList holds
        // only the lists already made.
        AddErrorLog(QStringLiteral("TOptions.Create"), ExceptionText(e));
    }
}

TOptions::~TOptions() {
    // Destroying a store that is not the registered one leaves Options alone.
    if (Options == this) Options = nullptr;
    try {
        // The non-owning pointers are dropped before the lists they point to are freed.
        FClassList.clear();
        // The lists go before FIni is reset below, because each holds FIni.get().
        ForEachListField([](auto& Field) { Field.reset(); });
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TOptions.Destroy(ClassList)"), ExceptionText(e));
    }
    // Each step has its own try, so a failure in an earlier step still lets FIni be reset and
    // saved.
    try {
        FontList.clear();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TOptions.Destroy(Font)"), ExceptionText(e));
    }
    try {
        FIni.reset(); // saves what the lists wrote
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TOptions.Destroy(FIni)"), ExceptionText(e));
    }
}

void TOptions::WriteAll() {
    try {
        for (TOptionsItemList* list : FClassList)
            list->WriteIni();
        // FIni can be empty when construction failed before creating it.
        if (FIni) FIni->UpdateFile();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TOptions.WriteAll"), ExceptionText(e));
    }
}

// The stored values go at once, not only at the next WriteAll: otherwise the old values would still be
// in the INI object and a crash before exit would bring them back.
void TOptions::ClearAll() {
    try {
        // A missing file is not an error. A file that cannot be removed is logged, and the
        // defaults are still written below.
        if (QFile::exists(FIniFilePath) && !QFile::remove(FIniFilePath))
            AddErrorLog(QStringLiteral("TOptions.ClearAll"),
                        QStringLiteral("cannot delete %1").arg(QDir::toNativeSeparators(FIniFilePath)));
        // Without an INI object only the file deletion happens.
        if (!FIni) return;
        // Emptying the INI object first means keys no list owns do not survive into the rewritten
        // file.
        FIni->Clear();
        // Every list is reset before any list writes, and then the file is saved once with the
        // defaults.
        for (TOptionsItemList* list : FClassList)
            list->Reset();
        for (TOptionsItemList* list : FClassList)
            list->WriteIni();
        FIni->UpdateFile();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TOptions.ClearAll"), ExceptionText(e));
    }
}
