/*
 * Builds template-test inputs in code: flat-colour sRGB pictures made through vips and encoded as
 * JPEG by JpegBytes, and layout XML assembled from fragments. ImageXml and TextXml produce
 * elements that a caller places inside LayoutXml's Pages. ReadAll and AreasOf help check what a
 * template loaded or wrote.
 */
#pragma once

// Layout files and pictures made in code for the template tests.

#include "templates/UPATemplate.h"

#include "CameraJpeg.h"
#include "TempEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <vips/vips8>

#include <vector>

namespace ovo::test {

// A flat sRGB picture of one colour.
inline vips::VImage FlatPicture(int width, int height, const std::vector<double>& colour)
{
    // The offset, not the multiplier, sets the colour: zero plus {200, 40, 40} makes every pixel
    // (200, 40, 40), which is then tagged sRGB.
    return vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3))
        .linear(std::vector<double>(3, 1.0), colour)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

inline QByteArray FlatJpeg(int width, int height, const std::vector<double>& colour = {200, 40, 40})
{
    return JpegBytes(FlatPicture(width, height, colour));
}

// A layout document with that page size around the given Pages content.
inline QByteArray LayoutXml(const QString& pages, const QString& width = QStringLiteral("10.00cm"),
                            const QString& height = QStringLiteral("15.00cm"),
                            const QString& header = QString())
{
    // Arguments fill %1 to %4 in order; the header goes inside Specification, after its Position.
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Layout>"
                           "<Specification ID=\"7\"><Position Width=\"%1\" Height=\"%2\"/>%3"
                           "</Specification><Pages>%4</Pages></Layout>\n")
                .arg(width, height, header, pages))
        .toUtf8();
}

// An image element; zIndex "0" makes a background.
inline QString ImageXml(const QString& value, const QString& zIndex = QStringLiteral("2"),
                        const QString& extra = QString())
{
    // Fixed ID 3, area 1 and a 4 x 3 cm frame at (1, 2) cm; extra follows the Value element.
    return QStringLiteral("<Image ID=\"3\" AreaNr=\"1\" PublishBack=\"1\">"
                          "<Position Left=\"1.00cm\" Top=\"2.00cm\" Height=\"3.00cm\" "
                          "Width=\"4.00cm\" Z-Index=\"%2\"/><Value ImageAngle=\"0\">%1</Value>%3"
                          "</Image>")
        .arg(value, zIndex, extra);
}

inline QString TextXml(const QStringList& storedLines, int areaNr = 0)
{
    QString lines;
    for (const QString& line : storedLines)
        lines += QStringLiteral("<Line>") + line + QStringLiteral("</Line>");
    // The lines are substituted last, so a "%1" inside a stored line is not replaced by the area
    // number.
    return QStringLiteral("<TextField AreaNr=\"%1\"><Position Left=\"0.50cm\" Top=\"0.50cm\" "
                          "Width=\"5.00cm\" Height=\"1.00cm\" Z-Index=\"2\"/>"
                          "<Value>%2</Value></TextField>")
        .arg(areaNr)
        .arg(lines);
}

inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A missing file and an empty one both give empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The areas of one kind, in stacking order.
inline std::vector<TPATemplateArea*> AreasOf(const TPATemplate& layout, int kind)
{
    std::vector<TPATemplateArea*> out;
    // The pointers stay owned by the layout and are valid only while it lives.
    for (const auto& area : layout.Areas)
        if (area->Kind == kind)
            out.push_back(area.get());
    return out;
}

} // namespace ovo::test
