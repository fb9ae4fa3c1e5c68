#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <variant>
#include <vector>

class TMemIniFile;

// Counts changes of any option value (set, reset, read from the file, a new item). Worker threads
// keep a copy of the options they use and take a fresh one from the main thread only when this
// has moved, instead of stopping at the main thread for every image. Any thread.
std::uint64_t OptionsGeneration();

// Kinds of option items; item strings name them exactly like this.
enum class TItemType : std::uint8_t {
    itString,
    itPassword,
    itFolder,
    itFile,
    itInteger,
    itSingle,
    itBoolean,
    itStrList,
    itColor,
    itHeader
};

QString ItemTypeName(TItemType Type);

// The value of an item. Each type keeps one alternative: text types QString, itInteger and
// itStrList int, itSingle double, itBoolean bool, itColor std::int64_t (0..$FFFFFFFF, ARGB),
// itHeader none.
using TOptionValue = std::variant<std::monostate, QString, int, double, bool, std::int64_t>;

// Conversions between the alternatives, for readers that ask for another type than the item keeps.
// Ok (when given) tells whether the value could be converted; a failed conversion gives 0/empty/false.
QString OptionToString(const TOptionValue& Value, bool* Ok = nullptr);
int OptionToInteger(const TOptionValue& Value, bool* Ok = nullptr);
double OptionToFloat(const TOptionValue& Value, bool* Ok = nullptr);
bool OptionToBoolean(const TOptionValue& Value, bool* Ok = nullptr);
std::int64_t OptionToInt64(const TOptionValue& Value, bool* Ok = nullptr);

// "$(AppDir)" (any case, every occurrence) replaced by AppDir, and back. Writing matches AppDir
// with case: on Linux two folders that differ only in case are different folders.
QString ExpandAppDirMacro(const QString& Path);
QString CollapseAppDirMacro(const QString& Path);

// One setting: a typed value bound to one INI key, with a default, a range or list of choices, a
// caption and a hint. Declared by an item string of seven comma-separated fields:
//   Section,Key,ItemType,Default,Caption,Hint,Range
// (a field starting with a double quote runs to the closing quote and may hold commas; Range parts
// are separated by the two characters "\n"). Main thread only.
class TOptionsItem final {
public:
    using TNotifyEvent = std::function<void()>;

    // Ini is shared and must outlive the item (the item writes itself to it when destroyed); it may
    // be null for an item that is never stored.
    TOptionsItem(const QString& ItemString, TMemIniFile* Ini, TNotifyEvent OnChange = {});
    ~TOptionsItem();

    TOptionsItem(const TOptionsItem&) = delete;
    TOptionsItem& operator=(const TOptionsItem&) = delete;

    TItemType ItemType() const { return FItemType; }
    const TOptionValue& Value() const { return FValue; }
    // Converts Value to the item's type; a value that does not convert is logged and ignored.
    void SetValue(const TOptionValue& Value);
    const TOptionValue& DefaultValue() const { return FDefaultValue; }

    const QString& Section() const { return FSection; }
    const QString& KeyName() const { return FKeyName; }
    const QString& Caption() const { return FCaptionStr; }
    const QString& HintText() const { return FHint; }
    // The Range field with every "\n" replaced by ",".
    const QString& ArrayStr() const { return FArrayStr; }
    // The choice texts of an itStrList.
    QStringList Choices() const;

    // Range of number items; HasRange is false when the Range field gave no minimum and maximum.
    bool HasRange() const { return FHasRange; }
    double Min() const { return FMin; }
    double Max() const { return FMax; }
    double Step() const { return FStep; }
    int Digits() const { return FDigits; }

    // Whether the stored value differs from the default the way the options page shows it: itSingle
    // compares the texts with Digits decimals; text types count only when the default is not empty.
    bool DiffersFromDefault() const;
    // Format("%.<Digits>f") of an itSingle value, as written to the INI file.
    QString FormatSingle(double Value) const;

    void SetOnChange(TNotifyEvent OnChange) { FOnChange = std::move(OnChange); }
    // Called by the editor on every user change.
    void Changed();

    void ReadIni();
    void WriteIni();
    void Reset();

private:
    void Parse(const QString& ItemString);
    void SetDefaultValue(const QString& DefaultText);
    void ParseRange();
    void CheckRange();

    TItemType FItemType = TItemType::itHeader; // nothing to read or write until parsed
    TOptionValue FValue;
    TOptionValue FDefaultValue;
    TNotifyEvent FOnChange;
    double FMin = 0;
    double FMax = 0;
    double FStep = 0;
    int FDigits = 4;
    bool FHasRange = false;
    TMemIniFile* FIni = nullptr;
    QString FSection;
    QString FKeyName;
    QString FCaptionStr;
    QString FHint;
    QString FArrayStr;
};

// A list of items: the base of every option list. The item's position is its index for the typed
// accessors. Main thread only.
class TOptionsItemList {
public:
    using TNotifyEvent = TOptionsItem::TNotifyEvent;

    // Ini must outlive the list. OptionsClassName is the list's caption in the options window,
    // empty for lists without a page.
    explicit TOptionsItemList(TMemIniFile* Ini, TNotifyEvent OnChange = {}, QString OptionsClassName = {});
    // Every item writes itself to the INI object as it is freed.
    virtual ~TOptionsItemList();

    TOptionsItemList(const TOptionsItemList&) = delete;
    TOptionsItemList& operator=(const TOptionsItemList&) = delete;

    // Adds one item per string (UTF-8), in order: a list is built from its slice of the catalogue.
    void AddItems(std::span<const char* const> ItemStrings);
    TOptionsItem& AddItem(const QString& ItemString);

    int Count() const { return static_cast<int>(FItemList.size()); }
    // nullptr outside 0..Count-1.
    TOptionsItem* Item(int Index) const;

    TMemIniFile* Ini() const { return FIni; }
    const QString& OptionsClassName() const { return FOptionsClassName; }
    // Given to every item (also those added later); the options window enables apply/cancel with it.
    void SetOnChange(TNotifyEvent OnChange);

    void Reset();
    void WriteIni();
    void ClearOptionsItems();

    // Typed access by index. An index outside the list is logged and reads as empty/0/False.
    QString GetString(int Index) const;
    int GetInteger(int Index) const;
    float GetSingle(int Index) const;
    bool GetBoolean(int Index) const;
    std::int64_t GetInt64(int Index) const;
    QString GetDefaultString(int Index) const;
    int GetDefaultInteger(int Index) const;
    float GetDefaultSingle(int Index) const;
    bool GetDefaultBoolean(int Index) const;
    std::int64_t GetDefaultInt64(int Index) const;

    // Change the value in memory only; the INI object sees it with the next WriteIni.
    void SetString(int Index, const QString& Value);
    void SetInteger(int Index, int Value);
    void SetSingle(int Index, double Value);
    void SetBoolean(int Index, bool Value);
    // Any integer: its low 32 bits are the ARGB colour (so a signed -1 is $FFFFFFFF).
    void SetColor(int Index, std::int64_t Value);

private:
    const TOptionsItem* Checked(int Index, const char* Accessor) const;
    TOptionsItem* Checked(int Index, const char* Accessor);

    TMemIniFile* FIni = nullptr;
    std::vector<std::unique_ptr<TOptionsItem>> FItemList;
    TNotifyEvent FOnChange;
    QString FOptionsClassName;
};
