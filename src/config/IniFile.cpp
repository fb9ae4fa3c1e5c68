/*
 * Holds a settings file in memory as an ordered list of sections, each an ordered list of
 * key/value entries, and turns it back into text. Load reads the file and hands its text to
 * SetText, which parses it. The Read methods look entries up by a case-insensitive linear scan and
 * fall back to the caller's default; the Write methods change or append entries and set FModified
 * only when something changes. Text serialises the store, UpdateFile writes it through QSaveFile,
 * and the destructor saves on its own when autosave is on and the store was modified. The static
 * Parse helpers turn entry text into numbers and Booleans.
 */
#include "IniFile.h"

#include "core/Log.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace {

// Used for every section and key lookup, so "Main" and "MAIN" name the same section.
bool SameName(const QString& A, const QString& B) {
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// CRLF is replaced first so that a Windows line break becomes one space, not two: "a\r\nb" gives
// "a b".
QString OneLine(const QString& Value) {
    QString Result = Value;
    Result.replace(QLatin1String("\r\n"), QLatin1String(" "));
    Result.replace(QLatin1Char('\r'), QLatin1Char(' '));
    Result.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return Result;
}

} // namespace

TMemIniFile::TMemIniFile(const QString& FileName)
    : FFileName(FileName) {
    Load();
}

TMemIniFile::~TMemIniFile() {
    // Exceptions are caught because one escaping a destructor ends the program; a failed save is
    // only logged.
    try {
        if (FAutoSave && FModified) UpdateFile();
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TMemIniFile.Destroy"), QString::fromLocal8Bit(E.what()));
    }
}

void TMemIniFile::Load() {
    FSections.clear();
    // A missing file or an empty name leaves an empty, unmodified store; an unreadable file is
    // logged and leaves one too.
    FModified = false;
    if (FFileName.isEmpty() || !QFile::exists(FFileName)) return;
    QFile File(FFileName);
    if (!File.open(QIODevice::ReadOnly)) {
        AddErrorLog(QStringLiteral("TMemIniFile.Create"), File.errorString());
        return;
    }
    QByteArray Data = File.readAll();
    // The UTF-8 byte-order mark is dropped before decoding, so it cannot become part of the first
    // line.
    if (Data.startsWith("\xEF\xBB\xBF")) Data.remove(0, 3);
    SetText(QString::fromUtf8(Data));
    // SetText marks the store modified; a freshly read file is not, so autosave does not rewrite
    // an untouched file.
    FModified = false;
}

void TMemIniFile::SetText(const QString& Text) {
    FSections.clear();
    TSection* Current = nullptr;
    // Keys seen per section, case-folded: a long file stays linear to read.
    QHash<QString, QSet<QString>> Seen;
    QSet<QString>* CurrentKeys = nullptr;
    const QStringList Lines = Text.split(QLatin1Char('\n'));
    for (const QString& Raw : Lines) {
        const QString Line = Raw.trimmed(); // also drops the CR of CRLF files
        // Lines starting with ";" or "#" are dropped, and Text never writes them back, so a saved
        // file loses them.
        if (Line.isEmpty() || Line.startsWith(QLatin1Char(';')) || Line.startsWith(QLatin1Char('#')))
            continue;
        if (Line.startsWith(QLatin1Char('[')) && Line.endsWith(QLatin1Char(']'))) {
            const QString Name = Line.mid(1, Line.size() - 2).trimmed();
            // A repeated section header, in any case, continues the first section of that name
            // rather than adding a second one, and its keys share that section's Seen set.
            Current = FindSection(Name);
            if (!Current) {
                FSections.append(TSection{Name, {}});
                Current = &FSections.last();
            }
            CurrentKeys = &Seen[Name.toCaseFolded()];
            continue;
        }
        // Lines before the first section and lines without "=" carry nothing we could look up.
        const qsizetype Eq = Line.indexOf(QLatin1Char('='));
        // Eq is -1 when there is no "=" and 0 when the line starts with one; both kinds of line
        // are skipped.
        if (!Current || Eq <= 0) continue;
        const QString Key = Line.left(Eq).trimmed();
        if (Key.isEmpty()) continue;
        // The first of duplicate keys wins, as on Windows.
        if (!CurrentKeys->contains(Key.toCaseFolded())) {
            CurrentKeys->insert(Key.toCaseFolded());
            // The value is everything after the first "=", trimmed: "url = a=b " stores key url
            // with value "a=b".
            Current->Entries.append(TEntry{Key, Line.mid(Eq + 1).trimmed()});
        }
    }
    // SetText counts as a change, so text set from outside is saved; Load clears the flag again.
    FModified = true;
}

QString TMemIniFile::Text() const {
    // CRLF like the settings files of the Windows program, so a file carried between the two
    // stays readable in either; reading accepts both line ends.
    const QLatin1String EOL("\r\n");
    QString Result;
    for (const TSection& S : FSections) {
        Result += QLatin1Char('[') + S.Name + QLatin1Char(']') + EOL;
        for (const TEntry& E : S.Entries)
            Result += E.Key + QLatin1Char('=') + E.Value + EOL;
        // Each section ends with a blank line, so the text ends with two line ends.
        Result += EOL;
    }
    return Result;
}

bool TMemIniFile::UpdateFile() {
    try {
        // QSaveFile writes to a temporary file and replaces FFileName only on commit.
        QSaveFile File(FFileName);
        if (!File.open(QIODevice::WriteOnly)) {
            AddErrorLog(QStringLiteral("TMemIniFile.UpdateFile"),
                        FFileName + QStringLiteral(": ") + File.errorString());
            return false;
        }
        // The file may hold passwords and tokens: readable by its owner only.
        File.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // UTF-8 without a byte-order mark: Linux tools expect none; reading tolerates one.
        File.write(Text().toUtf8());
        if (!File.commit()) {
            AddErrorLog(QStringLiteral("TMemIniFile.UpdateFile"),
                        FFileName + QStringLiteral(": ") + File.errorString());
            return false;
        }
        // Cleared only after a successful commit, so with autosave on, the destructor tries a
        // failed save again.
        FModified = false;
        return true;
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TMemIniFile.UpdateFile"), QString::fromLocal8Bit(E.what()));
        return false;
    }
}

// A linear scan that returns the first case-insensitive match; the non-const overload below is the
// same loop.
const TMemIniFile::TSection* TMemIniFile::FindSection(const QString& Section) const {
    for (const TSection& S : FSections)
        if (SameName(S.Name, Section)) return &S;
    return nullptr;
}

TMemIniFile::TSection* TMemIniFile::FindSection(const QString& Section) {
    for (TSection& S : FSections)
        if (SameName(S.Name, Section)) return &S;
    return nullptr;
}

// Null when either the section or the key is missing.
const TMemIniFile::TEntry* TMemIniFile::FindEntry(const QString& Section, const QString& Key) const {
    const TSection* S = FindSection(Section);
    if (!S) return nullptr;
    for (const TEntry& E : S->Entries)
        if (SameName(E.Key, Key)) return &E;
    return nullptr;
}

QString TMemIniFile::ReadString(const QString& Section, const QString& Key, const QString& Default) const {
    const TEntry* E = FindEntry(Section, Key);
    return E ? E->Value : Default;
}

int TMemIniFile::ReadInteger(const QString& Section, const QString& Key, int Default) const {
    const TEntry* E = FindEntry(Section, Key);
    int Value = 0;
    // A value that is present but unparseable, such as "abc" or "3000000000", yields Default just
    // as a missing key does.
    return E && ParseInteger(E->Value, Value) ? Value : Default;
}

std::int64_t TMemIniFile::ReadInt64(const QString& Section, const QString& Key, std::int64_t Default) const {
    const TEntry* E = FindEntry(Section, Key);
    std::int64_t Value = 0;
    return E && ParseInt64(E->Value, Value) ? Value : Default;
}

double TMemIniFile::ReadFloat(const QString& Section, const QString& Key, double Default) const {
    const TEntry* E = FindEntry(Section, Key);
    double Value = 0;
    return E && ParseFloat(E->Value, Value) ? Value : Default;
}

bool TMemIniFile::ReadBool(const QString& Section, const QString& Key, bool Default) const {
    const TEntry* E = FindEntry(Section, Key);
    bool Value = false;
    return E && ParseBool(E->Value, Value) ? Value : Default;
}

void TMemIniFile::WriteString(const QString& Section, const QString& Key, const QString& Value) {
    // Line breaks are flattened before the comparison below, so writing the same value again
    // leaves FModified alone.
    const QString Stored = OneLine(Value);
    TSection* S = FindSection(Section);
    if (!S) {
        FSections.append(TSection{Section, {}});
        S = &FSections.last();
    }
    for (TEntry& E : S->Entries)
        if (SameName(E.Key, Key)) {
            // An existing key keeps its first-written case; only its value changes.
            if (E.Value != Stored) {
                E.Value = Stored;
                FModified = true;
            }
            return;
        }
    S->Entries.append(TEntry{Key, Stored});
    FModified = true;
}

void TMemIniFile::WriteInteger(const QString& Section, const QString& Key, int Value) {
    WriteString(Section, Key, QString::number(Value));
}

void TMemIniFile::WriteInt64(const QString& Section, const QString& Key, std::int64_t Value) {
    WriteString(Section, Key, QString::number(Value));
}

void TMemIniFile::WriteFloat(const QString& Section, const QString& Key, double Value) {
    // Writes the shortest text that reads back to the same double, with "." as the separator: 0.1
    // is written as "0.1".
    WriteString(Section, Key, QString::number(Value, 'g', QLocale::FloatingPointShortest));
}

void TMemIniFile::WriteBool(const QString& Section, const QString& Key, bool Value) {
    // Written as 1 or 0, which ParseBool reads back through ParseInt64.
    WriteString(Section, Key, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TMemIniFile::SectionExists(const QString& Section) const {
    return FindSection(Section) != nullptr;
}

bool TMemIniFile::ValueExists(const QString& Section, const QString& Key) const {
    return FindEntry(Section, Key) != nullptr;
}

QStringList TMemIniFile::ReadSections() const {
    QStringList Result;
    for (const TSection& S : FSections)
        Result.append(S.Name);
    return Result;
}

QStringList TMemIniFile::ReadSection(const QString& Section) const {
    QStringList Result;
    if (const TSection* S = FindSection(Section))
        for (const TEntry& E : S->Entries)
            Result.append(E.Key);
    return Result;
}

void TMemIniFile::EraseSection(const QString& Section) {
    // Only the first match is removed; SetText and WriteString both reuse an existing section of a
    // matching name rather than adding another.
    for (qsizetype I = 0; I < FSections.size(); ++I)
        if (SameName(FSections[I].Name, Section)) {
            FSections.removeAt(I);
            FModified = true;
            return;
        }
}

void TMemIniFile::DeleteKey(const QString& Section, const QString& Key) {
    TSection* S = FindSection(Section);
    if (!S) return;
    for (qsizetype I = 0; I < S->Entries.size(); ++I)
        if (SameName(S->Entries[I].Key, Key)) {
            // Removing the first match is enough, because keys are appended only when no entry of
            // a matching name exists.
            S->Entries.removeAt(I);
            FModified = true;
            return;
        }
}

void TMemIniFile::Clear() {
    FSections.clear();
    // Marks the store modified even when it was already empty.
    FModified = true;
}

bool TMemIniFile::ParseInt64(const QString& Text, std::int64_t& Value) {
    const QString T = Text.trimmed();
    bool Ok = false;
    QString Hex;
    if (T.startsWith(QLatin1Char('$')))
        Hex = T.mid(1);
    else if (T.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        Hex = T.mid(2);
    else {
        // Text without a "$" or "0x" prefix is decimal; on overflow or stray characters Ok is
        // false and Value is left untouched.
        const qlonglong V = T.toLongLong(&Ok, 10);
        if (Ok) Value = V;
        return Ok;
    }
    // Hexadecimal is a bit pattern: "$FFFFFFFFFFFFFFFF" is -1, as Delphi reads it.
    if (Hex.isEmpty() || Hex.startsWith(QLatin1Char('+')) || Hex.startsWith(QLatin1Char('-'))) return false;
    // Only a plain digit string gets this far, and it is then reinterpreted as signed: "0x10" is
    // 16, and "$8000000000000000" is the smallest int64.
    const qulonglong V = Hex.toULongLong(&Ok, 16);
    if (Ok) Value = static_cast<std::int64_t>(V);
    return Ok;
}

bool TMemIniFile::ParseInteger(const QString& Text, int& Value) {
    std::int64_t V = 0;
    if (!ParseInt64(Text, V)) return false;
    const QString T = Text.trimmed();
    const bool IsHex =
        T.startsWith(QLatin1Char('$')) || T.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    // Hex values that fit 32 bits are read as an int32 bit pattern: "$80000000" (2147483648)
    // becomes -2147483648. "$100000000" is left alone and fails the range check. Decimal text is
    // not reinterpreted, so "4294967295" fails.
    if (IsHex && V >= 0 && V <= 0xFFFFFFFFLL) // 32-bit patterns such as "$FFFFFFFF" (-1)
        V = static_cast<std::int32_t>(static_cast<std::uint32_t>(V));
    if (V < std::numeric_limits<int>::min() || V > std::numeric_limits<int>::max()) return false;
    Value = static_cast<int>(V);
    return true;
}

bool TMemIniFile::ParseFloat(const QString& Text, double& Value) {
    bool Ok = false;
    const double V = Text.trimmed().toDouble(&Ok);
    // On failure, Value is left untouched, as in the other parsers.
    if (!Ok || !std::isfinite(V)) return false;
    Value = V;
    return true;
}

bool TMemIniFile::ParseBool(const QString& Text, bool& Value) {
    const QString T = Text.trimmed();
    if (T.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        Value = true;
        return true;
    }
    if (T.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        Value = false;
        return true;
    }
    std::int64_t V = 0;
    if (!ParseInt64(T, V)) return false;
    // After the two words, any integer form counts: "0" and "$0" are false, "2" and "0x1" are
    // true.
    Value = V != 0;
    return true;
}
