#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// The settings file held in memory: sections and keys keep the order in which the file listed them
// (new ones are appended at the end of their section, new sections at the end of the file). Section
// and key names are looked up without regard to case, like Windows INI files, and keep the case
// they were first written with. Used on the main thread only.
class TMemIniFile final {
public:
    // Reads FileName as UTF-8 (a byte-order mark is skipped). A missing file is an empty store; so is
    // a store without a file name (it cannot be saved).
    explicit TMemIniFile(const QString& FileName = QString());
    ~TMemIniFile();

    TMemIniFile(const TMemIniFile&) = delete;
    TMemIniFile& operator=(const TMemIniFile&) = delete;

    const QString& FileName() const { return FFileName; }

    // When on, the destructor writes the file if anything changed since it was read or written.
    void SetAutoSave(bool Value) { FAutoSave = Value; }
    bool Modified() const { return FModified; }

    // Unparseable numbers and Booleans read as Default; so does a missing key. Strings are returned
    // as stored (also when empty).
    QString ReadString(const QString& Section, const QString& Key, const QString& Default) const;
    int ReadInteger(const QString& Section, const QString& Key, int Default) const;
    std::int64_t ReadInt64(const QString& Section, const QString& Key, std::int64_t Default) const;
    double ReadFloat(const QString& Section, const QString& Key, double Default) const;
    bool ReadBool(const QString& Section, const QString& Key, bool Default) const;

    // Line breaks inside Value are written as spaces: the file keeps one key per line.
    void WriteString(const QString& Section, const QString& Key, const QString& Value);
    void WriteInteger(const QString& Section, const QString& Key, int Value);
    void WriteInt64(const QString& Section, const QString& Key, std::int64_t Value);
    void WriteFloat(const QString& Section, const QString& Key, double Value);
    void WriteBool(const QString& Section, const QString& Key, bool Value);

    bool SectionExists(const QString& Section) const;
    bool ValueExists(const QString& Section, const QString& Key) const;
    QStringList ReadSections() const;
    QStringList ReadSection(const QString& Section) const; // the keys, in file order
    void EraseSection(const QString& Section);
    void DeleteKey(const QString& Section, const QString& Key);
    void Clear();

    // The whole store as file text (CRLF line ends, one blank line after each section).
    QString Text() const;
    // Replaces the store by the content of Text (as if read from a file).
    void SetText(const QString& Text);

    // Writes the file atomically (a temporary file renamed over the old one), so a crash while
    // saving never leaves a half-written settings file. False, with an ltError line, on failure.
    bool UpdateFile();

    // Parsing helpers shared with the option items: trimmed text, decimal or hexadecimal with "$"
    // or "0x"; false when the text is not such a number or does not fit.
    static bool ParseInt64(const QString& Text, std::int64_t& Value);
    static bool ParseInteger(const QString& Text, int& Value);
    // "." as the decimal separator whatever the locale; infinities and NaN are refused.
    static bool ParseFloat(const QString& Text, double& Value);
    // "0" is false, any other integer true; "True"/"False" in any case.
    static bool ParseBool(const QString& Text, bool& Value);

private:
    struct TEntry {
        QString Key;
        QString Value;
    };
    struct TSection {
        QString Name;
        QList<TEntry> Entries;
    };

    void Load();
    const TSection* FindSection(const QString& Section) const;
    TSection* FindSection(const QString& Section);
    const TEntry* FindEntry(const QString& Section, const QString& Key) const;

    QString FFileName;
    QList<TSection> FSections;
    bool FAutoSave = false;
    bool FModified = false;
};
