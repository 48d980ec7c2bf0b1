#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace ovo {

// Read-only INI files. Lookups ignore letter case; for a key given twice the first one counts.
class TTnTCustomIniFile {
public:
    virtual ~TTnTCustomIniFile() = default;

    QString ReadString(const QString& section, const QString& key, const QString& fallback) const;
    // "0x1F" is hexadecimal, "1F" is no number and gives the fallback.
    int ReadInteger(const QString& section, const QString& key, int fallback) const;
    bool ReadBool(const QString& section, const QString& key, bool fallback) const;
    double ReadFloat(const QString& section, const QString& key, double fallback) const;
    // Section names in file order, without their brackets.
    QStringList ReadSections() const;
    bool HasKey(const QString& section, const QString& key) const;

protected:
    void Add(const QString& sectionLine, const QString& key, const QString& value);
    void AddSection(const QString& sectionLine);

private:
    static QString EntryKey(const QString& section, const QString& key);

    QHash<QString, QString> Entries; // "[section]-key", folded to lower case
    QStringList Sections;            // the section lines as written
};

// The Unicode reader of the dealer files: a line starting with "[" starts a section, every
// other line splits at its first "="; nothing is trimmed.
class TTnTIniFile : public TTnTCustomIniFile {
public:
    explicit TTnTIniFile(const QString& fileName);
};

// The 8-bit reader of the system's INI convention: blanks around section names, keys and
// values are trimmed, and ";" starts a comment line.
class TIniFile : public TTnTCustomIniFile {
public:
    explicit TIniFile(const QString& fileName);
};

} // namespace ovo
