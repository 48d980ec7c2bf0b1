#pragma once

// Camera data written byte by byte, so that a test chooses the byte order, the types and the
// faults itself.

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <optional>
#include <utility>

namespace ovo::test {

struct TExifField {
    int Tag = 0;
    int Type = 0;
    QList<qint64> Numbers; // types 3, 4, 5, 8, 9, 10, 11, 12; rationals as numerator, denominator
    QByteArray Bytes;      // types 1, 2, 6, 7 and unknown ones
    std::optional<quint32> Count;  // stored instead of the true count
    int Directory = -1;            // a pointer (type 4) to this directory instead of Numbers
    std::optional<quint32> Offset; // stored instead of where the value was put
};

struct TExifDirectory {
    QList<TExifField> Fields;
    int Next = -1;                     // directory that follows in the chain
    std::optional<quint32> NextOffset; // stored instead of Next's offset
};

inline int UnitSize(int type)
{
    switch (type) {
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
        return 4;
    case 5:
    case 10:
    case 12:
        return 8;
    default:
        return 1;
    }
}

// The TIFF structure of the Exif block: header, then every directory followed by the values
// that do not fit in their entries. Directory 0 is the first.
class TTiffWriter {
public:
    explicit TTiffWriter(bool bigEndian)
        : BigEndian(bigEndian)
    {
    }

    QByteArray Bytes(const QList<TExifDirectory>& directories) const
    {
        QList<quint32> offsets;
        quint32 at = 8;
        for (const TExifDirectory& directory : directories) {
            offsets << at;
            at += quint32(2 + 12 * directory.Fields.size() + 4);
            for (const TExifField& field : directory.Fields) {
                const qsizetype size = Data(field, {}).size();
                if (size > 4)
                    at += quint32(size + (size & 1));
            }
        }
        QByteArray out(BigEndian ? "MM" : "II");
        Put16(out, 42);
        Put32(out, 8);
        for (qsizetype i = 0; i < directories.size(); ++i) {
            const TExifDirectory& directory = directories[i];
            QByteArray tail;
            quint32 tailAt = offsets[i] + quint32(2 + 12 * directory.Fields.size() + 4);
            Put16(out, int(directory.Fields.size()));
            for (const TExifField& field : directory.Fields) {
                const QByteArray data = Data(field, offsets);
                Put16(out, field.Tag);
                Put16(out, field.Type);
                Put32(out, field.Count.value_or(quint32(data.size() / UnitSize(field.Type))));
                if (data.size() <= 4) {
                    out += data + QByteArray(4 - data.size(), '\0');
                } else {
                    Put32(out, field.Offset.value_or(tailAt + quint32(tail.size())));
                    tail += data;
                    if (data.size() & 1)
                        tail += '\0';
                }
            }
            const quint32 next = directory.Next >= 0 ? offsets[directory.Next] : 0;
            Put32(out, directory.NextOffset.value_or(next));
            out += tail;
        }
        return out;
    }

    // The value's bytes in this writer's byte order.
    QByteArray Data(const TExifField& field, const QList<quint32>& offsets) const
    {
        QByteArray data;
        if (field.Directory >= 0) {
            Put32(data, field.Directory < offsets.size() ? offsets[field.Directory] : 0);
            return data;
        }
        if (field.Numbers.isEmpty())
            return field.Bytes;
        for (const qint64 number : field.Numbers) {
            if (UnitSize(field.Type) == 2)
                Put16(data, int(number));
            else if (field.Type == 12)
                Put64(data, quint64(number));
            else
                Put32(data, quint32(number));
        }
        return data;
    }

private:
    void Put16(QByteArray& out, int value) const
    {
        char bytes[2];
        if (BigEndian)
            qToBigEndian(quint16(value), bytes);
        else
            qToLittleEndian(quint16(value), bytes);
        out.append(bytes, 2);
    }
    void Put32(QByteArray& out, quint32 value) const
    {
        char bytes[4];
        if (BigEndian)
            qToBigEndian(value, bytes);
        else
            qToLittleEndian(value, bytes);
        out.append(bytes, 4);
    }
    void Put64(QByteArray& out, quint64 value) const
    {
        char bytes[8];
        if (BigEndian)
            qToBigEndian(value, bytes);
        else
            qToLittleEndian(value, bytes);
        out.append(bytes, 8);
    }

    bool BigEndian;
};

// A JPEG segment: marker, 16-bit length counting itself, body.
inline QByteArray Segment(int marker, const QByteArray& body)
{
    QByteArray out;
    out += char(0xFF);
    out += char(marker);
    out += char(((body.size() + 2) >> 8) & 0xFF);
    out += char((body.size() + 2) & 0xFF);
    return out + body;
}

inline QByteArray App1Exif(const QByteArray& tiff)
{
    return Segment(0xE1, QByteArray("Exif\0\0", 6) + tiff);
}

// A JPEG with the segments right after its start-of-image marker.
inline QByteArray WithSegments(const QByteArray& jpeg, const QByteArray& segments)
{
    return jpeg.left(2) + segments + jpeg.mid(2);
}

inline TExifField Field(int tag, int type, QList<qint64> numbers, QByteArray bytes = {})
{
    TExifField field;
    field.Tag = tag;
    field.Type = type;
    field.Numbers = std::move(numbers);
    field.Bytes = std::move(bytes);
    return field;
}

inline TExifField WithCount(TExifField field, quint32 count)
{
    field.Count = count;
    return field;
}

inline TExifField WithOffset(TExifField field, quint32 offset)
{
    field.Offset = offset;
    return field;
}

inline TExifField Ascii(int tag, const QByteArray& text)
{
    return Field(tag, 2, {}, text + '\0');
}

inline TExifField Shorts(int tag, const QList<qint64>& values)
{
    return Field(tag, 3, values);
}

inline TExifField Longs(int tag, const QList<qint64>& values)
{
    return Field(tag, 4, values);
}

inline TExifField Rationals(int tag, const QList<qint64>& values)
{
    return Field(tag, 5, values);
}

inline TExifField Undefined(int tag, const QByteArray& bytes)
{
    return Field(tag, 7, {}, bytes);
}

inline TExifField Pointer(int tag, int directory)
{
    TExifField field = Field(tag, 4, {});
    field.Directory = directory;
    return field;
}

} // namespace ovo::test
