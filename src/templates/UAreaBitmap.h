#pragma once

#include "templates/UPATemplate.h"

#include <QImage>
#include <QRect>
#include <QSize>

namespace ovo {

// Changes a caller may apply to a picture as it is painted, in this order. Brightness,
// contrast and sharpening use the imaging toolkit's scales (-1000 .. 1000, 0 keeps). They are
// not part of the display cache's key: a caller that changes them clears the area's cache.
struct TPAAdjustments {
    int Brightness = 0;
    int Contrast = 0;
    int Red = 0; // added to each pixel's channel, the result kept within 0 .. 255
    int Green = 0;
    int Blue = 0;
    int Gamma = 100; // hundredths: 100 keeps, above 100 lightens; 0 or less keeps too
    int Sharpen = 0;

    bool IsNeutral() const;
};

// The bitmap an image area with a picture is painted from, at wanted size and not yet turned
// by the area's angle; opaque unless the area has a transparent colour, an angle or a mask
// (then the transparent colour is cut out and the mask's grey is the opacity). The kept one
// is used while its key holds: the area's width and height (with a mask also left and top) in
// hundredths of a cm, crop and angle, and wanted no more than 50 pixels wider. It is rebuilt
// otherwise, always in dmQuality (whose bitmap is not kept) and in dmNormal when it came from
// the preview; the thumbnail modes build from the preview. Throws TImagingException when the
// picture cannot be read.
QImage AreaBitmap(TPATemplateArea& area, const QSize& wanted, TPADrawMode mode,
                  const TPAAdjustments* adjustments = nullptr);

// Display bitmaps built so far in this process (for tests of the cache).
int DisplayBitmapBuilds();

// The picture as shown (upright, turned by its angle) in its own pixels; reads the file's
// header when the picture is not loaded. Throws TImagingException.
QSize ShownSize(TPImage& picture);
// The part of the picture an area shows: its crop cut to the picture, the whole picture for
// none (as TPImage::CroppedBitmap takes it).
QRect SourcePart(const QRect& crop, const QSize& shown);

} // namespace ovo
