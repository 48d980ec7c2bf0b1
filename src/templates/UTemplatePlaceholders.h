#pragma once

#include <QString>
#include <QStringList>

namespace ovo {

class TPATemplate;
class TPATemplateArea;

// Placeholders in the texts of text areas, replaced whenever a text is shown, measured,
// rendered or written as shown, unless the template shows variables:
//   "<Number>"  the area's number         "<Date>", "<Time>", "<Year>"  today, now, the year
//   "<Pages>"   the page count            "<Page>"    the area's page
//   "<Images>"  areas with a picture
//   "<Day.cc.mm.yyyy>"  calendar cell cc of that month, weeks from Monday (any separators)
//   "<Month.mm.yyyy>"   a line of day cells of that month, weeks from Sunday: three blanks
//                       per weekday before the 1st, then each day and a blank (any separators;
//                       the tag is "<Month" and the 8 characters after it, and a ">" right
//                       after them goes with it)
//   "<Rem.any text>"    a remark: a blank
//   "<Web ...>", "<VC ...>"  blanks
//   "<Img name>", "<Img size>", "<Img colors>", "<Img width>", "<Img height>",
//   "<Img widthCM>", "<Img heightCM>", "<Img remark>", "<Img remark2>", "<Img category>",
//   "<Img exif.Name>"  the picture of the image area with the text area's number (see
//                       FeedingArea); blanks when there is none
// Each is replaced at its first occurrence, "<Day", "<Month" and "<Img exif" tags all over;
// an empty replacement becomes one blank.

// The lines of a text area as shown.
QStringList ShownText(const TPATemplate& layout, const TPATemplateArea& area);
QString ReplacePlaceholders(const QString& text, const TPATemplate& layout,
                            const TPATemplateArea& area);

// The image area whose picture the "<Img" placeholders of a text area show: for an area
// number above 0, the first area of the template in stacking order, on any page, with that
// number that shows a picture it does not own. Areas read from layout files own theirs, so
// only a picture placed by the program (one of the customer's, shared) feeds them.
const TPATemplateArea* FeedingArea(const TPATemplate& layout, int areaNr);

// The text of calendar cell c (from 1, weeks from Monday): the day number or one blank.
QString DayCell(int cell, int month, int year);
// One line of day cells, weeks from Sunday.
QString MonthLine(int month, int year);

// The camera tag an "<Img exif" placeholder names: the English EXIF tag name, compared
// without regard to case ("Make", "Model", "DateTimeOriginal", "ExposureTime", "FNumber",
// "ISOSpeedRatings" or "ISO", "FocalLength", "Orientation", ...), or the tag's decimal
// number. 0 for a name not known.
int ExifTagOfName(const QString& name);

} // namespace ovo
