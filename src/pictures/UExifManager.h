#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace ovo {

// One tag of a picture's camera data.
struct TExifInfo {
    int NameNumber = 0; // language text of the tag's name
    QString Value;      // the stored value as text, written by its type

    bool operator==(const TExifInfo&) const = default;
};

// The tags of one file keyed by the decimal tag number, in the order of those keys as text
// ("270" before "33432" before "531"). A tag found twice keeps its first value.
using TExifTagList = QMap<QString, TExifInfo>;

// A line of the picture-information menu: a separator, or one tag's caption.
struct TExifMenuEntry {
    bool Separator = false;
    int Tag = 0;     // the tag shown; 0 for a separator
    QString Caption; // "<name>: <value>"

    bool operator==(const TExifMenuEntry&) const = default;
};

// Reads the camera data (EXIF) of JPEG files: the APP1 block is parsed by exiv2, the values
// are written as text by their stored type. Only reading; no member throws, and a file that
// cannot be read, or only in part, gives the tags read before the fault, or none.
class TExifManager {
public:
    // Keeps exiv2's own messages about broken files off the terminal.
    TExifManager();

    bool HasExif(const QString& file) const;
    // Empty for an empty name, a file that does not start as a JPEG, or a JPEG without
    // camera data.
    TExifTagList ReadTags(const QString& file) const;
    // Appends, for every tag in key order, its name, " -> ", its value and "\r".
    void TagsAsText(const QString& file, QString& text) const;

    // The picture-information menu: the present tags of MenuTags in that order with every
    // separator; empty when the file has no tags.
    QList<TExifMenuEntry> MenuEntries(const QString& file) const;
    static QList<TExifMenuEntry> MenuEntries(const TExifTagList& tags);
    // Tags of the menu in order; 0 stands for a separator.
    static const QList<int> MenuTags;

    enum class TDirectory { Main, Gps, Interoperability };
    // The language text naming a tag of that kind of directory; 0 when there is none.
    static int NameNumber(TDirectory directory, int tag);
    // A value as text from its bytes in little-endian order; empty for types without a
    // written form.
    static QString ValueText(int type, const QByteArray& littleEndian);

    // Segments of the JPEG header looked at before the camera data is given up for: cameras
    // write it first, right after the start of the file.
    static constexpr int MaxSegments = 1024;
};

// The process-wide manager, made on first use.
TExifManager& ExifManager();
void ResetExifManager();

} // namespace ovo
