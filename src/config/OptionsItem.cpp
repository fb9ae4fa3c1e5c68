/*
 * Turns catalogue item strings into typed options, keeps each one's default and current value in a
 * TOptionValue variant, and moves values between those variants and a TMemIniFile. An item's
 * constructor runs a fixed chain: split the seven fields, set the default, start from it, read the
 * INI, parse the range, and put an out-of-range value back to the default; its destructor writes
 * the value back. TOptionsItemList owns its items in catalogue order and gives index-checked typed
 * getters and setters that go through the OptionTo* conversions. Reading, resetting and setting a
 * value advance one global count that OptionsGeneration exposes. Errors are logged rather than
 * thrown to callers.
 */
#include "OptionsItem.h"

#include "IniFile.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "core/Scramble.h"
#include "core/StrUtils.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

namespace {

// Shared by every item. A reader that stored an earlier count and now sees a different one knows
// some value was set since then.
std::atomic<std::uint64_t> Generation{1};

// The release increment pairs with the acquire load in OptionsGeneration, so a reader that sees
// the new count also sees what this thread did before the increment.
void ValueChanged() {
    Generation.fetch_add(1, std::memory_order_release);
}

// The position of each name is the TItemType value: ItemTypeFromName casts the index to the enum
// and ItemTypeName indexes by it, so this order must match the enum.
constexpr std::array<const char*, 10> ItemTypeNames = {"itString",  "itPassword", "itFolder",  "itFile",
                                                       "itInteger", "itSingle",   "itBoolean", "itStrList",
                                                       "itColor",   "itHeader"};
// Keeps the low 32 bits, so a colour is always stored as an unsigned ARGB value from 0 to
// 0xFFFFFFFF.
constexpr std::int64_t ColorMask = 0xFFFFFFFFLL;

QString ExceptionText(const std::exception& E) {
    return QString::fromLocal8Bit(E.what());
}

// Matches case-insensitively after the caller trims, so "ITINTEGER" gives itInteger. On a miss,
// Type is left untouched and false is returned.
bool ItemTypeFromName(const QString& Name, TItemType& Type) {
    for (std::size_t I = 0; I < ItemTypeNames.size(); ++I)
        if (Name.compare(QLatin1String(ItemTypeNames[I]), Qt::CaseInsensitive) == 0) {
            Type = static_cast<TItemType>(I);
            return true;
        }
    return false;
}

// The four types whose value is held as a QString; DiffersFromDefault treats them alike.
bool IsTextType(TItemType Type) {
    return Type == TItemType::itString || Type == TItemType::itPassword || Type == TItemType::itFolder ||
           Type == TItemType::itFile;
}

// Comma-separated fields; a field that starts with a double quote runs to the closing quote (a
// doubled quote inside stands for one) and may contain commas. A trailing comma ends with an
// empty field, so an empty Range at the end still counts.
QStringList SplitItemString(const QString& S) {
    // Trace of `a,"b,""c""",d`: "a", then `b,"c"` (the quoted commas stay and the doubled quotes
    // become one), then "d". An empty S gives no fields, and a leading comma gives an empty first
    // field.
    QStringList Fields;
    const qsizetype N = S.size();
    qsizetype P = 0;
    while (P < N) {
        QString Field;
        if (S[P] == QLatin1Char('"')) {
            ++P;
            while (P < N) {
                if (S[P] == QLatin1Char('"')) {
                    if (P + 1 < N && S[P + 1] == QLatin1Char('"')) {
                        Field += QLatin1Char('"');
                        P += 2;
                        continue;
                    }
                    ++P;
                    break;
                }
                Field += S[P++];
            }
        }
        // Text after a closing quote, or a whole unquoted field, is copied up to the next comma,
        // so `"a"b` gives the field "ab".
        while (P < N && S[P] != QLatin1Char(','))
            Field += S[P++];
        Fields.append(Field);
        if (P < N) { // at a comma
            ++P;
            // Without this the loop would end at N and drop the last empty field: "a,b," gives
            // three fields, not two.
            if (P == N) Fields.append(QString());
        }
    }
    return Fields;
}

// A colour as ARGB: "$AARRGGBB", "0x…" or a decimal number; negative 32-bit numbers are the same
// bit pattern (Delphi stores colours in signed integers).
bool ColorFromText(const QString& Text, std::int64_t& Color) {
    std::int64_t V = 0;
    // Accepts -2147483648 through 0xFFFFFFFF. Masking maps a negative value to its unsigned
    // pattern, e.g. -16777216 becomes 0xFF000000.
    if (!TMemIniFile::ParseInt64(Text, V) || V < std::numeric_limits<std::int32_t>::min() || V > ColorMask)
        return false;
    Color = V & ColorMask;
    return true;
}

// Pads to exactly eight upper-case hex digits, e.g. 0xFF00 becomes "$0000FF00".
QString ColorToText(std::int64_t Color) {
    return QLatin1Char('$') +
           QString::number(Color & ColorMask, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

// Ok is optional; callers that do not care pass nothing.
void SetOk(bool* Ok, bool Value) {
    if (Ok) *Ok = Value;
}

} // namespace

// at() throws std::out_of_range for a value outside the table instead of reading past it.
QString ItemTypeName(TItemType Type) {
    return QLatin1String(ItemTypeNames.at(static_cast<std::size_t>(Type)));
}

// Never fails. A double uses the shortest text that reads back to the same value (0.1 gives
// "0.1"), a bool gives "True" or "False", and an empty variant gives an empty string.
QString OptionToString(const TOptionValue& Value, bool* Ok) {
    SetOk(Ok, true);
    if (const auto* S = std::get_if<QString>(&Value)) return *S;
    if (const auto* I = std::get_if<int>(&Value)) return QString::number(*I);
    if (const auto* D = std::get_if<double>(&Value))
        return QString::number(*D, 'g', QLocale::FloatingPointShortest);
    if (const auto* B = std::get_if<bool>(&Value))
        return *B ? QStringLiteral("True") : QStringLiteral("False");
    if (const auto* L = std::get_if<std::int64_t>(&Value)) return QString::number(*L);
    return QString();
}

// Text that fails to parse gives 0 with Ok false. A double is rounded with nearbyint (2.5 gives 2
// in the default mode); NaN or out-of-int values fail, because both comparisons are false for NaN.
int OptionToInteger(const TOptionValue& Value, bool* Ok) {
    SetOk(Ok, true);
    if (const auto* S = std::get_if<QString>(&Value)) {
        int V = 0;
        const bool Parsed = TMemIniFile::ParseInteger(*S, V);
        SetOk(Ok, Parsed);
        return Parsed ? V : 0;
    }
    if (const auto* I = std::get_if<int>(&Value)) return *I;
    if (const auto* D = std::get_if<double>(&Value)) {
        const double R = std::nearbyint(*D);
        if (!(R >= std::numeric_limits<int>::min() && R <= std::numeric_limits<int>::max())) {
            SetOk(Ok, false);
            return 0;
        }
        return static_cast<int>(R);
    }
    if (const auto* B = std::get_if<bool>(&Value)) return *B ? 1 : 0;
    if (const auto* L = std::get_if<std::int64_t>(&Value))
        return static_cast<int>(static_cast<std::uint32_t>(*L)); // a colour reads as its signed pattern
    return 0;
}

// Infinite or NaN doubles give 0 with Ok false. An int64 above 2^53 may lose its lowest digits in
// the conversion.
double OptionToFloat(const TOptionValue& Value, bool* Ok) {
    SetOk(Ok, true);
    if (const auto* S = std::get_if<QString>(&Value)) {
        double V = 0;
        const bool Parsed = TMemIniFile::ParseFloat(*S, V);
        SetOk(Ok, Parsed);
        return Parsed ? V : 0;
    }
    if (const auto* I = std::get_if<int>(&Value)) return *I;
    if (const auto* D = std::get_if<double>(&Value)) {
        if (!std::isfinite(*D)) {
            SetOk(Ok, false);
            return 0;
        }
        return *D;
    }
    if (const auto* B = std::get_if<bool>(&Value)) return *B ? 1 : 0;
    if (const auto* L = std::get_if<std::int64_t>(&Value)) return static_cast<double>(*L);
    return 0;
}

// Unparsable text gives false with Ok false. Any nonzero number counts as true.
bool OptionToBoolean(const TOptionValue& Value, bool* Ok) {
    SetOk(Ok, true);
    if (const auto* S = std::get_if<QString>(&Value)) {
        bool V = false;
        const bool Parsed = TMemIniFile::ParseBool(*S, V);
        SetOk(Ok, Parsed);
        return Parsed && V;
    }
    if (const auto* I = std::get_if<int>(&Value)) return *I != 0;
    if (const auto* D = std::get_if<double>(&Value)) return *D != 0;
    if (const auto* B = std::get_if<bool>(&Value)) return *B;
    if (const auto* L = std::get_if<std::int64_t>(&Value)) return *L != 0;
    return false;
}

// The ±9.2e18 bounds lie inside the int64 range (about ±9.22e18), so the cast after them cannot
// overflow; NaN fails them and gives 0.
std::int64_t OptionToInt64(const TOptionValue& Value, bool* Ok) {
    SetOk(Ok, true);
    if (const auto* S = std::get_if<QString>(&Value)) {
        std::int64_t V = 0;
        const bool Parsed = TMemIniFile::ParseInt64(*S, V);
        SetOk(Ok, Parsed);
        return Parsed ? V : 0;
    }
    if (const auto* I = std::get_if<int>(&Value)) return *I;
    if (const auto* D = std::get_if<double>(&Value)) {
        const double R = std::nearbyint(*D);
        if (!(R >= -9.2e18 && R <= 9.2e18)) {
            SetOk(Ok, false);
            return 0;
        }
        return static_cast<std::int64_t>(R);
    }
    if (const auto* B = std::get_if<bool>(&Value)) return *B ? 1 : 0;
    if (const auto* L = std::get_if<std::int64_t>(&Value)) return *L;
    return 0;
}

// The match is case-insensitive, so "$(appdir)" is expanded too.
QString ExpandAppDirMacro(const QString& Path) {
    QString Result = Path;
    Result.replace(QStringLiteral("$(AppDir)"), AppDir, Qt::CaseInsensitive);
    return Result;
}

// Case-sensitive, so only a path that holds AppDir with the same case gets the macro back on
// writing.
QString CollapseAppDirMacro(const QString& Path) {
    if (AppDir.isEmpty()) // replacing an empty text would put the macro between every character
        return Path;
    QString Result = Path;
    Result.replace(AppDir, QStringLiteral("$(AppDir)"), Qt::CaseSensitive);
    return Result;
}

// Compare with a previously stored count to see whether any option value was set since.
std::uint64_t OptionsGeneration() {
    return Generation.load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------------------------
// TOptionsItem

TOptionsItem::TOptionsItem(const QString& ItemString, TMemIniFile* Ini, TNotifyEvent OnChange)
    : FOnChange(std::move(OnChange))
    , FIni(Ini) {
    // Order matters: Parse sets FItemType and FArrayStr, which the later steps switch on. FValue
    // starts as the default, so a missing key or failed read keeps it. ParseRange must set
    // FHasRange before CheckRange can replace an out-of-range value read from the file.
    Parse(ItemString);
    FValue = FDefaultValue;
    ReadIni();
    ParseRange();
    CheckRange();
    ValueChanged();
}

// The value is saved on destruction. Exceptions are logged because a destructor must not throw.
TOptionsItem::~TOptionsItem() {
    try {
        WriteIni();
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsItem.Destroy"), ExceptionText(E));
    }
}

// Fields are Section, Key, ItemType, Default, Caption, Hint, Range. A wrong field count or an
// unknown type is logged and returns before any member is set.
void TOptionsItem::Parse(const QString& ItemString) {
    try {
        const QStringList Fields = SplitItemString(ItemString);
        if (Fields.size() != 7) {
            AddErrorLog(QStringLiteral("TOptionsItem.Create"),
                        QStringLiteral("%1 fields instead of 7: %2").arg(Fields.size()).arg(ItemString));
            return;
        }
        TItemType Type = TItemType::itHeader;
        if (!ItemTypeFromName(Fields[2].trimmed(), Type)) {
            AddErrorLog(QStringLiteral("TOptionsItem.Create"),
                        QStringLiteral("Unknown item type \"%1\": %2").arg(Fields[2], ItemString));
            return;
        }
        FSection = Fields[0];
        FKeyName = Fields[1];
        FItemType = Type;
        FCaptionStr = Fields[4];
        FHint = Fields[5];
        FArrayStr = Fields[6];
        // A two-character \n in the Range field becomes a comma, so Choices and ParseRange treat
        // it as a separator: "A\nB" gives the choices A and B.
        FArrayStr.replace(QStringLiteral("\\n"), QStringLiteral(","));
        // Comes last because it switches on FItemType, set just above.
        SetDefaultValue(Fields[3]);
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsItem.Create"), ExceptionText(E));
    }
}

// An itStrList default is a choice index, not text. When parsing fails, V keeps what the parser
// left in it (it starts at zero or false), and the failure is logged with section, key and type.
void TOptionsItem::SetDefaultValue(const QString& DefaultText) {
    try {
        bool Ok = true;
        switch (FItemType) {
        case TItemType::itString:
        case TItemType::itPassword:
            FDefaultValue = DefaultText;
            break;
        case TItemType::itFolder:
        case TItemType::itFile:
            FDefaultValue = ExpandAppDirMacro(DefaultText);
            break;
        case TItemType::itInteger:
        case TItemType::itStrList: {
            int V = 0;
            Ok = TMemIniFile::ParseInteger(DefaultText, V);
            FDefaultValue = V;
            break;
        }
        case TItemType::itSingle: {
            double V = 0;
            Ok = TMemIniFile::ParseFloat(DefaultText, V);
            FDefaultValue = V;
            break;
        }
        case TItemType::itBoolean: {
            bool V = false;
            Ok = TMemIniFile::ParseBool(DefaultText, V);
            FDefaultValue = V;
            break;
        }
        case TItemType::itColor: {
            std::int64_t V = 0;
            Ok = ColorFromText(DefaultText, V);
            FDefaultValue = V;
            break;
        }
        case TItemType::itHeader:
            FDefaultValue = std::monostate();
            break;
        }
        if (!Ok)
            AddErrorLog(QStringLiteral("TOptionsItem.SetDefaultValue"),
                        QStringLiteral("%1/%2: \"%3\" is not a valid %4")
                            .arg(FSection, FKeyName, DefaultText, ItemTypeName(FItemType)));
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsItem.SetDefaultValue"), ExceptionText(E));
    }
}

void TOptionsItem::ReadIni() {
    // Headers hold no value and have no key to read.
    if (!FIni || FItemType == TItemType::itHeader) return;
    try {
        switch (FItemType) {
        case TItemType::itString:
            FValue = FIni->ReadString(FSection, FKeyName, OptionToString(FDefaultValue));
            break;
        case TItemType::itPassword:
            // The default is plain text; only what the file holds is scrambled.
            FValue = FIni->ValueExists(FSection, FKeyName)
                         ? Decrypt(FIni->ReadString(FSection, FKeyName, QString()))
                         : FDefaultValue;
            break;
        case TItemType::itFolder:
        case TItemType::itFile:
            // The default passes through OptionToString, which gives the already expanded path,
            // and the result is expanded again for what the file holds.
            FValue = ExpandAppDirMacro(FIni->ReadString(FSection, FKeyName, OptionToString(FDefaultValue)));
            break;
        case TItemType::itInteger:
            FValue = FIni->ReadInteger(FSection, FKeyName, OptionToInteger(FDefaultValue));
            break;
        case TItemType::itSingle:
            FValue = FIni->ReadFloat(FSection, FKeyName, OptionToFloat(FDefaultValue));
            break;
        case TItemType::itBoolean:
            FValue = FIni->ReadBool(FSection, FKeyName, OptionToBoolean(FDefaultValue));
            break;
        case TItemType::itStrList: {
            // An index without a choice would leave every reader of the list outside its table.
            const int V = FIni->ReadInteger(FSection, FKeyName, OptionToInteger(FDefaultValue));
            const qsizetype Count = Choices().size();
            FValue = Count == 0 || (V >= 0 && V < Count) ? TOptionValue(V) : FDefaultValue;
            break;
        }
        case TItemType::itColor: {
            std::int64_t V = 0;
            // Read as text so the "$AARRGGBB" form written by WriteIni parses; a missing key or
            // unparsable text keeps the default.
            FValue = FIni->ValueExists(FSection, FKeyName) &&
                             ColorFromText(FIni->ReadString(FSection, FKeyName, QString()), V)
                         ? TOptionValue(V)
                         : FDefaultValue;
            break;
        }
        case TItemType::itHeader:
            break;
        }
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsItem.ReadIni"), ExceptionText(E));
    }
    // Runs even after a logged exception, so readers always re-check after a read.
    ValueChanged();
}

// No range check and no INI write; the value reaches the file on WriteIni or destruction.
void TOptionsItem::Reset() {
    FValue = FDefaultValue;
    ValueChanged();
}

// Range is "min,max[,step[,decimals]]": "0,100,0.5,1" gives 0..100, step 0.5 and one decimal. An
// empty Range splits into one part, so no range is set.
void TOptionsItem::ParseRange() {
    if (FItemType != TItemType::itInteger && FItemType != TItemType::itSingle) return;
    const QStringList Parts = FArrayStr.split(QLatin1Char(','));
    if (Parts.size() < 2) return;
    double Min = 0, Max = 0;
    if (!TMemIniFile::ParseFloat(Parts[0], Min) || !TMemIniFile::ParseFloat(Parts[1], Max)) {
        AddErrorLog(QStringLiteral("TOptionsItem.Create"),
                    QStringLiteral("%1/%2: invalid range \"%3\"").arg(FSection, FKeyName, FArrayStr));
        return;
    }
    FMin = Min;
    FMax = Max;
    FHasRange = true;
    if (Parts.size() >= 3 && !Parts[2].trimmed().isEmpty() && !TMemIniFile::ParseFloat(Parts[2], FStep))
        AddErrorLog(QStringLiteral("TOptionsItem.Create"),
                    QStringLiteral("%1/%2: invalid step \"%3\"").arg(FSection, FKeyName, Parts[2]));
    // Four decimals when the fourth part is absent, empty or invalid.
    int Digits = 4;
    if (Parts.size() >= 4 && !Parts[3].trimmed().isEmpty() && !TMemIniFile::ParseInteger(Parts[3], Digits)) {
        AddErrorLog(QStringLiteral("TOptionsItem.Create"),
                    QStringLiteral("%1/%2: invalid decimals \"%3\"").arg(FSection, FKeyName, Parts[3]));
        Digits = 4;
    }
    // Beyond 15 decimals a double has nothing more to show; a negative count means none.
    FDigits = std::clamp(Digits, 0, 15);
}

// Out-of-range values are replaced by the default, not clamped. With range 0..100, a stored 150
// becomes the default, and the default itself is not checked.
void TOptionsItem::CheckRange() {
    if (!FHasRange) return;
    const double V = OptionToFloat(FValue);
    if (V < FMin || V > FMax) FValue = FDefaultValue;
}

// Non-itStrList items and an empty Range give no choices. "A,,B" gives three choices with an empty
// middle one.
QStringList TOptionsItem::Choices() const {
    if (FItemType != TItemType::itStrList || FArrayStr.isEmpty()) return {};
    return FArrayStr.split(QLatin1Char(','));
}

// Fixed-point with FDigits decimals: with four decimals, 1.5 gives "1.5000".
QString TOptionsItem::FormatSingle(double Value) const {
    return QString::asprintf("%.*f", FDigits, Value);
}

// A text item whose default is empty never counts as different. Other types compare the variants
// directly.
bool TOptionsItem::DiffersFromDefault() const {
    if (FItemType == TItemType::itHeader) return false;
    if (IsTextType(FItemType)) {
        const QString Default = OptionToString(FDefaultValue);
        return !Default.isEmpty() && OptionToString(FValue) != Default;
    }
    if (FItemType == TItemType::itSingle) {
        const double V = OptionToFloat(FValue), D = OptionToFloat(FDefaultValue);
        // SameFloat knows no zero decimals; compare the whole numbers then.
        return FDigits >= 1 ? !SameFloat(V, D, FDigits) : FormatSingle(V) != FormatSingle(D);
    }
    return FValue != FDefaultValue;
}

// Converts Value to the item's own type, so a string "12" sets an integer item to 12. A failed
// conversion leaves FValue unchanged and is logged. No range check, INI write or OnChange call
// happens here.
void TOptionsItem::SetValue(const TOptionValue& Value) {
    bool Ok = true;
    switch (FItemType) {
    case TItemType::itString:
    case TItemType::itPassword:
    case TItemType::itFolder:
    case TItemType::itFile: {
        const QString V = OptionToString(Value, &Ok);
        if (Ok) FValue = V;
        break;
    }
    case TItemType::itInteger:
    case TItemType::itStrList: {
        const int V = OptionToInteger(Value, &Ok);
        if (Ok) FValue = V;
        break;
    }
    case TItemType::itSingle: {
        const double V = OptionToFloat(Value, &Ok);
        if (Ok) FValue = V;
        break;
    }
    case TItemType::itBoolean: {
        const bool V = OptionToBoolean(Value, &Ok);
        if (Ok) FValue = V;
        break;
    }
    case TItemType::itColor: {
        const std::int64_t V = OptionToInt64(Value, &Ok);
        // Masking keeps the colour invariant: -1 becomes 0xFFFFFFFF.
        if (Ok) FValue = V & ColorMask;
        break;
    }
    case TItemType::itHeader:
        break;
    }
    if (Ok) ValueChanged();
    if (!Ok)
        AddErrorLog(QStringLiteral("TOptionsItem.SetValue"),
                    QStringLiteral("%1/%2: \"%3\" is not a valid %4")
                        .arg(FSection, FKeyName, OptionToString(Value), ItemTypeName(FItemType)));
}

// An exception from the handler is logged so it cannot escape into the caller that raised the
// change.
void TOptionsItem::Changed() {
    try {
        if (FOnChange) FOnChange();
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsItem.OnChange"), ExceptionText(E));
    }
}

// Mirrors ReadIni: passwords are stored scrambled, paths get the $(AppDir) macro back, and colours
// are written as "$AARRGGBB".
void TOptionsItem::WriteIni() {
    if (!FIni || FItemType == TItemType::itHeader) return;
    try {
        switch (FItemType) {
        case TItemType::itString:
            FIni->WriteString(FSection, FKeyName, OptionToString(FValue));
            break;
        case TItemType::itPassword:
            FIni->WriteString(FSection, FKeyName, Encrypt(OptionToString(FValue)));
            break;
        case TItemType::itFolder:
        case TItemType::itFile:
            FIni->WriteString(FSection, FKeyName, CollapseAppDirMacro(OptionToString(FValue)));
            break;
        case TItemType::itInteger:
        case TItemType::itStrList:
            FIni->WriteInteger(FSection, FKeyName, OptionToInteger(FValue));
            break;
        case TItemType::itSingle:
            // Stored rounded to FDigits decimals: 1.23456 with two decimals is saved as "1.23".
            FIni->WriteString(FSection, FKeyName, FormatSingle(OptionToFloat(FValue)));
            break;
        case TItemType::itBoolean:
            FIni->WriteBool(FSection, FKeyName, OptionToBoolean(FValue));
            break;
        case TItemType::itColor:
            FIni->WriteString(FSection, FKeyName, ColorToText(OptionToInt64(FValue)));
            break;
        case TItemType::itHeader:
            break;
        }
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsItem.WriteIni(") + FSection + QLatin1Char('/') + FKeyName +
                        QLatin1Char(')'),
                    ExceptionText(E));
    }
}

// ---------------------------------------------------------------------------------------------
// TOptionsItemList

TOptionsItemList::TOptionsItemList(TMemIniFile* Ini, TNotifyEvent OnChange, QString OptionsClassName)
    : FIni(Ini)
    , FOnChange(std::move(OnChange))
    , FOptionsClassName(std::move(OptionsClassName)) {}

// Clearing destroys the items, and each one writes its value in its destructor.
TOptionsItemList::~TOptionsItemList() {
    try {
        ClearOptionsItems();
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsItemList.Destroy"), ExceptionText(E));
    }
}

// Each item's index in the list is its position in ItemStrings, decoded from UTF-8.
void TOptionsItemList::AddItems(std::span<const char* const> ItemStrings) {
    for (const char* S : ItemStrings)
        AddItem(QString::fromUtf8(S));
}

TOptionsItem& TOptionsItemList::AddItem(const QString& ItemString) {
    // Each item gets the list's INI and current handler when it is made.
    FItemList.push_back(std::make_unique<TOptionsItem>(ItemString, FIni, FOnChange));
    return *FItemList.back();
}

// Gives null for an index outside 0..Count()-1 instead of throwing.
TOptionsItem* TOptionsItemList::Item(int Index) const {
    return Index >= 0 && Index < Count() ? FItemList[static_cast<std::size_t>(Index)].get() : nullptr;
}

// Stored for items added later and passed to every existing item.
void TOptionsItemList::SetOnChange(TNotifyEvent OnChange) {
    FOnChange = std::move(OnChange);
    for (auto& I : FItemList)
        I->SetOnChange(FOnChange);
}

// Puts every item back to its default without writing the INI.
void TOptionsItemList::Reset() {
    try {
        for (auto& I : FItemList)
            I->Reset();
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsItemList.Reset"), ExceptionText(E));
    }
}

void TOptionsItemList::WriteIni() {
    try {
        for (auto& I : FItemList)
            I->WriteIni();
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsItemList.WriteIni"), ExceptionText(E));
    }
}

void TOptionsItemList::ClearOptionsItems() {
    try {
        FItemList.clear(); // each item writes itself as it goes
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsItemList.ClearOptionsItems"), ExceptionText(E));
    }
}

// Logs the accessor and list class, e.g. index 7 in a five-item list gives "index 7 outside 0..4";
// an empty list shows "0..-1".
const TOptionsItem* TOptionsItemList::Checked(int Index, const char* Accessor) const {
    const TOptionsItem* I = Item(Index);
    if (!I)
        AddErrorLog(
            QStringLiteral("TOptionsItemList.") + QLatin1String(Accessor),
            QStringLiteral("%1: index %2 outside 0..%3").arg(FOptionsClassName).arg(Index).arg(Count() - 1));
    return I;
}

TOptionsItem* TOptionsItemList::Checked(int Index, const char* Accessor) {
    // Reuses the const lookup; the cast only lends back access to an item this list owns through a
    // non-const unique_ptr.
    return const_cast<TOptionsItem*>(std::as_const(*this).Checked(Index, Accessor));
}

// Each getter logs through Checked and returns an empty, zero or false value for a bad index;
// GetSingle also narrows the double to float.
QString TOptionsItemList::GetString(int Index) const {
    const TOptionsItem* I = Checked(Index, "GetString");
    return I ? OptionToString(I->Value()) : QString();
}

int TOptionsItemList::GetInteger(int Index) const {
    const TOptionsItem* I = Checked(Index, "GetInteger");
    return I ? OptionToInteger(I->Value()) : 0;
}

float TOptionsItemList::GetSingle(int Index) const {
    const TOptionsItem* I = Checked(Index, "GetSingle");
    return I ? static_cast<float>(OptionToFloat(I->Value())) : 0.0f;
}

bool TOptionsItemList::GetBoolean(int Index) const {
    const TOptionsItem* I = Checked(Index, "GetBoolean");
    return I && OptionToBoolean(I->Value());
}

std::int64_t TOptionsItemList::GetInt64(int Index) const {
    const TOptionsItem* I = Checked(Index, "GetInt64");
    return I ? OptionToInt64(I->Value()) : 0;
}

// Reads the parsed catalogue default, not the value loaded from the INI.
QString TOptionsItemList::GetDefaultString(int Index) const {
    const TOptionsItem* I = Checked(Index, "GetDefaultString");
    return I ? OptionToString(I->DefaultValue()) : QString();
}

int TOptionsItemList::GetDefaultInteger(int Index) const {
    const TOptionsItem* I = Checked(Index, "GetDefaultInteger");
    return I ? OptionToInteger(I->DefaultValue()) : 0;
}

float TOptionsItemList::GetDefaultSingle(int Index) const {
    const TOptionsItem* I = Checked(Index, "GetDefaultSingle");
    return I ? static_cast<float>(OptionToFloat(I->DefaultValue())) : 0.0f;
}

bool TOptionsItemList::GetDefaultBoolean(int Index) const {
    const TOptionsItem* I = Checked(Index, "GetDefaultBoolean");
    return I && OptionToBoolean(I->DefaultValue());
}

std::int64_t TOptionsItemList::GetDefaultInt64(int Index) const {
    const TOptionsItem* I = Checked(Index, "GetDefaultInt64");
    return I ? OptionToInt64(I->DefaultValue()) : 0;
}

// Each setter goes through SetValue, so the value is converted to the item's own type; a bad index
// is only logged.
void TOptionsItemList::SetString(int Index, const QString& Value) {
    if (TOptionsItem* I = Checked(Index, "SetString")) I->SetValue(Value);
}

void TOptionsItemList::SetInteger(int Index, int Value) {
    if (TOptionsItem* I = Checked(Index, "SetInteger")) I->SetValue(Value);
}

void TOptionsItemList::SetSingle(int Index, double Value) {
    if (TOptionsItem* I = Checked(Index, "SetSingle")) I->SetValue(Value);
}

void TOptionsItemList::SetBoolean(int Index, bool Value) {
    if (TOptionsItem* I = Checked(Index, "SetBoolean")) I->SetValue(Value);
}

void TOptionsItemList::SetColor(int Index, std::int64_t Value) {
    // Masked here as well as in SetValue, so a negative 32-bit colour arrives as its unsigned
    // pattern.
    if (TOptionsItem* I = Checked(Index, "SetColor")) I->SetValue(Value & ColorMask);
}
