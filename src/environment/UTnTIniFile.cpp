/*
 * Reads an INI file into a single case-folded lookup table of "[section]-key" strings and keeps a
 * separate list of section lines. Both readers walk the file's lines once in their constructors: a
 * section line becomes the current section, and each later "key=value" line goes into the table
 * through Add. All typed reads go through ReadString and convert its text, returning the caller's
 * fallback whenever the key is missing or does not parse. The two readers differ only in trimming
 * and comment handling.
 */
#include "UTnTIniFile.h"

#include "foundation/UTools.h"

#include <stdexcept>

namespace ovo {

namespace {

// Turns CRLF endings into LF before splitting. A file ending in a newline leaves a final empty
// line, which is skipped because it has no "=".
QStringList Lines(const QString& fileName)
{
    QString text = ReadTextFile(fileName);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.split(QLatin1Char('\n'));
}

} // namespace

QString TTnTCustomIniFile::EntryKey(const QString& section, const QString& key)
{
    // Must build the same text as Add does from a bracketed section line, so that "[Main]" with
    // "Size" and a stored "[main]-size" meet.
    return (QLatin1Char('[') + section + QLatin1String("]-") + key).toLower();
}

void TTnTCustomIniFile::Add(const QString& sectionLine, const QString& key, const QString& value)
{
    // The section line keeps its brackets, so the entry key is "[name]-key" as looked up.
    const QString entry = (sectionLine + QLatin1Char('-') + key).toLower();
    // The first value stored for a key is kept and later duplicates are dropped.
    if (!Entries.contains(entry))
        Entries.insert(entry, value);
}

void TTnTCustomIniFile::AddSection(const QString& sectionLine)
{
    Sections.append(sectionLine);
}

QString TTnTCustomIniFile::ReadString(const QString& section, const QString& key,
                                      const QString& fallback) const
{
    const auto found = Entries.constFind(EntryKey(section, key));
    return found == Entries.constEnd() ? fallback : *found;
}

bool TTnTCustomIniFile::HasKey(const QString& section, const QString& key) const
{
    return Entries.contains(EntryKey(section, key));
}

int TTnTCustomIniFile::ReadInteger(const QString& section, const QString& key, int fallback) const
{
    const QString text = ReadString(section, key, QString());
    bool ok = false;
    int value;
    // The length check sends a bare "0x" to decimal parsing, where it fails and gives the
    // fallback. For example, "0x1F" yields 31 and "-5" yields -5.
    if (text.size() > 2
        && (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))))
        value = text.mid(2).toInt(&ok, 16);
    else
        value = text.toInt(&ok, 10);
    return ok ? value : fallback;
}

bool TTnTCustomIniFile::ReadBool(const QString& section, const QString& key, bool fallback) const
{
    // Any non-zero integer is true, so "2" reads as true, while "yes" does not parse and gives the
    // fallback.
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

double TTnTCustomIniFile::ReadFloat(const QString& section, const QString& key,
                                    double fallback) const
{
    const QString text = ReadString(section, key, QString());
    if (text.isEmpty())
        return fallback;
    try {
        return ParseDecimal(text);
    } catch (const std::exception&) {
        // A text that ParseDecimal rejects with an exception gives the fallback instead of
        // reaching the caller.
        return fallback;
    }
}

QStringList TTnTCustomIniFile::ReadSections() const
{
    QStringList names;
    for (const QString& line : Sections)
        names.append(line.mid(1, line.size() - 2));
    return names;
}

TTnTIniFile::TTnTIniFile(const QString& fileName)
{
    QString section;
    for (const QString& line : Lines(fileName)) {
        if (line.startsWith(QLatin1Char('['))) {
            section = line;
            AddSection(line);
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines with no "=", lines that start with "=", and every line before the first
        // section.
        if (equals <= 0 || section.isEmpty())
            continue;
        Add(section, line.left(equals), line.mid(equals + 1));
    }
}

TIniFile::TIniFile(const QString& fileName)
{
    QString section;
    for (const QString& raw : Lines(fileName)) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // Keeps only the text between the brackets and trims it, so "[ Shop ] x" becomes
            // "[Shop]". With no "]", as in "[Shop", the rest of the line is used.
            section = QLatin1Char('[')
                      + (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed()
                      + QLatin1Char(']');
            AddSection(section);
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0 || section.isEmpty())
            continue;
        const QString key = line.left(equals).trimmed();
        // A key made only of blanks is dropped.
        if (!key.isEmpty())
            Add(section, key, line.mid(equals + 1).trimmed());
    }
}

} // namespace ovo
