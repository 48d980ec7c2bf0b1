/*
 * Reads a JSON order file written by a script and puts its pictures into the order list.
 * ReadOrderFile loads at most 16 MiB and parses it, refuses a card field anywhere in it, and then
 * has OrderOf check every field and picture file. The first problem becomes a TOrderFileError that
 * names the field's path, such as pictures[2].crop.left. ApplyOrderFile checks each picture
 * against the catalogue and the list, adds the pictures in batches of one format, and then sets
 * cropping types, copies and crops; on a failure after adding, TListState removes what was added.
 * OrderFileExample and OrderFileHelp give the texts a script author reads.
 */
#include "UOrderFile.h"

#include "catalogue/UFormatSpecification.h"
#include "foundation/UTools.h"
#include "ordering/UOrderList.h"
#include "pictures/UImagingToolkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <stdexcept>

namespace ovo {

namespace {

// A script's order, not a data dump: larger files are refused before they are parsed.
constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;
// OrderOf refuses a longer pictures list before any picture file is opened.
constexpr int MaxPictures = 10000;
constexpr int MaxTextLength = 1000; // characters of one address or method field

// Thrown inside the reader; ReadOrderFile turns it into its answer.
class EOrderFileField : public std::runtime_error {
public:
    // One message serves both what() and Error; ReadOrderFile uses only Error.
    EOrderFileField(QString field, QString message)
        : std::runtime_error(message.toStdString())
        , Error{std::move(field), std::move(message)}
    {
    }
    TOrderFileError Error;
};

// Every refusal of the reader goes through here, and the first one ends the reading, so a file
// reports one problem at a time.
[[noreturn]] void Refuse(const QString& field, const QString& message)
{
    throw EOrderFileField(field, message);
}

// Builds the dotted field paths of messages: an empty path gives the key alone, so Member("",
// "customer") is "customer" and Member("customer", "zip") is "customer.zip".
QString Member(const QString& path, const QString& key)
{
    return path.isEmpty() ? key : path + QLatin1Char('.') + key;
}

// Appends an index: Element("pictures", 2) is "pictures[2]", and Member on that gives
// "pictures[2].crop".
QString Element(const QString& path, qsizetype index)
{
    return path + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Spelled any way a script might: "cardNumber", "card_number", "CC-Number", "cvc2", ...
bool CarriesCardData(const QString& key)
{
    // Only letters and digits are kept, lowercased, so "CC-Number" becomes "ccnumber" and
    // "card_number" becomes "cardnumber" before the parts are searched.
    QString plain;
    for (const QChar c : key)
        if (c.isLetterOrNumber())
            plain += c.toLower();
    static const char* const parts[] = {"card", "karte",        "cvc",  "cvv",
                                        "csc",  "securitycode", "expir"};
    for (const char* part : parts)
        if (plain.contains(QLatin1String(part)))
            return true;
    // "cc" counts only at the start, and "pan" and "cid" only as the whole key, so "account"
    // (which holds "cc") and "company" (which holds "pan") are not refused.
    return plain.startsWith(QLatin1String("cc")) || plain == QLatin1String("pan")
           || plain == QLatin1String("cid");
}

// Before anything else is looked at, so that no card field is ever read into the order.
void RefuseCardData(const QJsonValue& value, const QString& path)
{
    // Walks objects and arrays alike, so a card field is found at any depth and refused under its
    // full path, such as "pictures[3].cvc"; any other value ends the walk.
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString field = Member(path, it.key());
            if (CarriesCardData(it.key()))
                Refuse(field, QStringLiteral("card data is never read from an order file; remove "
                                             "this field (the card is given when the order is "
                                             "sent)"));
            RefuseCardData(it.value(), field);
        }
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            RefuseCardData(array.at(i), Element(path, i));
    }
}

// Keys are compared case-sensitively, so "FirstName" is refused as unknown, and the message lists
// the accepted spellings.
void RefuseUnknownKeys(const QJsonObject& object, const QString& path,
                       std::initializer_list<const char*> known)
{
    QStringList names;
    for (const char* name : known)
        names += QLatin1String(name);
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!names.contains(it.key()))
            Refuse(Member(path, it.key()),
                   QStringLiteral("unknown field (a typo?); the fields here are: ")
                       + names.join(QStringLiteral(", ")));
}

QJsonObject ObjectOf(const QJsonValue& value, const QString& field)
{
    if (!value.isObject())
        Refuse(field, QStringLiteral("must be an object { ... }"));
    return value.toObject();
}

// A missing key gives empty text, not a refusal; required fields are checked by the callers. A
// number where text is expected is refused, so a zip must be written as "01067".
QString TextOf(const QJsonObject& object, const char* key, const QString& path)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return QString();
    if (!value.isString())
        Refuse(Member(path, QLatin1String(key)), QStringLiteral("must be text in quotes"));
    const QString text = value.toString();
    // QString::size counts UTF-16 units, so the limit is MaxTextLength of those.
    if (text.size() > MaxTextLength)
        Refuse(Member(path, QLatin1String(key)),
               QStringLiteral("is longer than %1 characters").arg(MaxTextLength));
    return text;
}

// A whole number as JSON writes it: 3, not 3.5, "3" or 3e9.
std::optional<qint64> WholeNumberOf(const QJsonValue& value)
{
    // Only JSON numbers count: the text "3" gives nothing.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // 3 gives 3; 3.5, an infinity and 3e9 give nothing. The bound of 2e9 keeps every accepted
    // value within the range of int, which the callers cast to.
    if (!std::isfinite(number) || std::floor(number) != number || std::abs(number) > 2e9)
        return std::nullopt;
    return qint64(number);
}

// An id given as a number or as text, or a name.
QString IdOrNameOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return QString();
    // A number such as 12 becomes the text "12", so an id and a name both end up as one QString.
    if (const std::optional<qint64> number = WholeNumberOf(value))
        return QString::number(*number);
    // Blank text is refused here; the TextOf below still applies the length limit before trimming.
    if (!value.isString() || value.toString().trimmed().isEmpty())
        Refuse(QLatin1String(key), QStringLiteral("must be the id or the name of a method"));
    return TextOf(object, key, QString()).trimmed();
}

TWizardCountry CountryOf(const QJsonValue& value, const QString& field)
{
    TWizardCountry country;
    if (value.isUndefined())
        return country;
    // Only a positive whole number is an id; 0, a negative number or a fraction falls through to
    // the text check, which refuses it because it is not a string.
    if (const std::optional<qint64> id = WholeNumberOf(value); id && *id > 0) {
        country.Id = int(*id);
        return country;
    }
    // " de " becomes "DE"; any two letters pass here, so whether the lab knows the code is not
    // checked.
    const QString code = value.toString().trimmed().toUpper();
    if (!value.isString() || code.size() != 2 || !code.at(0).isLetter() || !code.at(1).isLetter())
        Refuse(field, QStringLiteral("must be a two-letter country code such as \"DE\", or the "
                                     "lab's country id as a number"));
    country.Iso2 = code;
    return country;
}

TWizardAddress AddressOf(const QJsonValue& value, const QString& path)
{
    const QJsonObject object = ObjectOf(value, path);
    RefuseUnknownKeys(object, path,
                      {"title", "firstName", "name", "company", "address1", "address2", "address3",
                       "zip", "city", "state", "country", "email", "phone"});
    TWizardAddress address;
    address.Gender = TextOf(object, "title", path);
    address.FirstName = TextOf(object, "firstName", path);
    address.Name = TextOf(object, "name", path);
    address.Company = TextOf(object, "company", path);
    address.Address1 = TextOf(object, "address1", path);
    address.Address2 = TextOf(object, "address2", path);
    address.Address3 = TextOf(object, "address3", path);
    address.Zip = TextOf(object, "zip", path);
    address.City = TextOf(object, "city", path);
    address.State = TextOf(object, "state", path);
    address.Email = TextOf(object, "email", path);
    address.Phone = TextOf(object, "phone", path);
    // The country goes through CountryOf, so it alone may be a number, while every other address
    // field must be text.
    address.Country = CountryOf(object.value(QLatin1String("country")), Member(path, "country"));
    return address;
}

TWizardAccount AccountOf(const QJsonValue& value)
{
    const QString path = QStringLiteral("account");
    const QJsonObject object = ObjectOf(value, path);
    // Unknown keys are refused first, and then all four keys are required, so a partial account is
    // never taken; each of them may still be empty text.
    RefuseUnknownKeys(object, path, {"holder", "number", "bank", "bankCode"});
    for (const char* key : {"holder", "number", "bank", "bankCode"})
        if (!object.contains(QLatin1String(key)))
            Refuse(Member(path, QLatin1String(key)), QStringLiteral("is missing"));
    return {TextOf(object, "holder", path), TextOf(object, "number", path),
            TextOf(object, "bank", path), TextOf(object, "bankCode", path)};
}

// By cropping type: undecided, analogue, digital, variable, free.
const char* const CroppingNames[] = {"auto", "analogue", "digital", "variable", "free"};

// Shared by the check in CropOf and the later check against the list's item, so both refusals read
// the same.
QString OutsidePicture(int width, int height)
{
    return QStringLiteral("reaches outside the picture, which is %1 x %2 pixels as it is shown "
                          "upright")
        .arg(width)
        .arg(height);
}

// FormatKeyOf refuses LayoutKind 1 and 3, and OrderFileExample picks only LayoutKind 0.
bool IsDesignedProduct(const TFormatSpecification& format)
{
    return format.LayoutKind == 1 || format.LayoutKind == 3;
}

// By key first, then by the exact name the catalogue gives it.
QString FormatKeyOf(const QJsonValue& value, const QString& field)
{
    // A number such as 42 is looked up as the key "42"; anything other than a number or non-blank
    // text is refused.
    QString wanted;
    if (const std::optional<qint64> number = WholeNumberOf(value))
        wanted = QString::number(*number);
    else if (value.isString())
        wanted = value.toString().trimmed();
    if (wanted.isEmpty())
        Refuse(field, QStringLiteral("must be the key or the name of a format"));
    // The key lookup comes first: text that is some format's key is taken as that key, even if
    // another format has it as its name.
    const TFormatSpecification* format = Catalogue().FindFormat(wanted);
    if (!format) {
        QStringList keys;
        for (const TFormatSpecification* candidate : Catalogue().Formats())
            if (candidate->Name == wanted) {
                keys += candidate->Key;
                format = candidate;
            }
        // With exactly one match, the loop has already set format; with several, their keys are
        // listed so the script can name one.
        if (keys.size() > 1)
            Refuse(field, QStringLiteral("%1 names %2 formats; give one of their keys: %3")
                              .arg(Quoted(wanted))
                              .arg(keys.size())
                              .arg(keys.join(QStringLiteral(", "))));
    }
    // Reached when the text matches neither a key nor any name.
    if (!format)
        Refuse(field, QStringLiteral("%1 is neither the key nor the name of a format in the "
                                     "lab's catalogue")
                          .arg(Quoted(wanted)));
    if (IsDesignedProduct(*format))
        Refuse(field, QStringLiteral("%1 is a designed product (like a photo book), which an "
                                     "order file cannot order")
                          .arg(Quoted(wanted)));
    return format->Key;
}

quint8 CroppingTypeOf(const QJsonValue& value, const QString& field)
{
    // Absent means Undecided, which ApplyOrderFile neither checks against the format nor applies,
    // so the list's own choice stays.
    if (value.isUndefined())
        return TNodeStructure::Undecided;
    // A number counts only from Analogue to Free. A name is matched case-insensitively, and its
    // index in CroppingNames is returned as the type, so "Digital" gives 2.
    if (const std::optional<qint64> number = WholeNumberOf(value);
        number && *number >= TNodeStructure::Analogue && *number <= TNodeStructure::Free)
        return quint8(*number);
    for (quint8 type = 0; type < std::size(CroppingNames); ++type)
        if (value.isString()
            && value.toString().compare(QLatin1String(CroppingNames[type]), Qt::CaseInsensitive)
                   == 0)
            return type;
    // Refuse never returns, so no return is needed after it.
    Refuse(field, QStringLiteral("must be \"auto\", \"analogue\", \"digital\", \"variable\" or "
                                 "\"free\" (or 1 to 4)"));
}

TCropRect CropOf(const QJsonValue& value, const QString& field, const QSize& upright)
{
    const QJsonObject object = ObjectOf(value, field);
    RefuseUnknownKeys(object, field, {"left", "top", "right", "bottom"});
    // Read in the order left, top, right, bottom; a missing or negative side is refused under its
    // own path, such as "crop.right".
    int sides[4];
    const char* const names[] = {"left", "top", "right", "bottom"};
    for (int i = 0; i < 4; ++i) {
        const QString side = Member(field, QLatin1String(names[i]));
        const QJsonValue number = object.value(QLatin1String(names[i]));
        if (number.isUndefined())
            Refuse(side, QStringLiteral("is missing"));
        const std::optional<qint64> pixels = WholeNumberOf(number);
        if (!pixels || *pixels < 0)
            Refuse(side, QStringLiteral("must be a whole number of pixels, 0 or more"));
        sides[i] = int(*pixels);
    }
    const TCropRect crop{sides[0], sides[1], sides[2], sides[3]};
    // A crop whose width or height is zero or negative is refused before its size is compared with
    // the picture.
    if (crop.Width() <= 0 || crop.Height() <= 0)
        Refuse(field, QStringLiteral("must have right above left and bottom above top"));
    // Right and bottom lie beyond the last pixel taken, so for an upright picture of 1200 x 800 a
    // right of 1200 is accepted and a right of 1201 is refused.
    if (crop.Right > upright.width() || crop.Bottom > upright.height())
        Refuse(field, OutsidePicture(upright.width(), upright.height()));
    return crop;
}

TOrderFilePicture PictureOf(const QJsonValue& value, const QString& path, const QDir& folder)
{
    const QJsonObject object = ObjectOf(value, path);
    RefuseUnknownKeys(object, path, {"file", "format", "copies", "cropping", "crop"});
    TOrderFilePicture picture;

    const QString fileField = Member(path, "file");
    const QString file = TextOf(object, "file", path);
    if (file.trimmed().isEmpty())
        Refuse(fileField, QStringLiteral("is missing: give the picture's path"));
    // A relative path is taken against the order file's folder and an absolute one as given;
    // cleanPath removes "." and "..", so messages show a single spelling of the path.
    picture.Path = QDir::cleanPath(folder.absoluteFilePath(file));
    const QFileInfo info(picture.Path);
    if (!info.exists())
        Refuse(fileField, QStringLiteral("%1 does not exist").arg(picture.Path));
    if (!info.isFile() || !info.isReadable())
        Refuse(fileField, QStringLiteral("%1 is not a file that can be read").arg(picture.Path));
    QSize upright; // as the camera meant it
    try {
        // Only the header is read here; any std::exception from reading it or from its orientation
        // is reported as an unreadable picture.
        const TFileInfo header = GetFileInfo(picture.Path);
        const int rotation = RotationOfOrientation(header.Orientation);
        // A turn of 90 or 270 degrees swaps the sides: a 4000 x 3000 header with a 90 degree turn
        // is 3000 x 4000 upright, and the crop is checked against that.
        upright = rotation % 180 == 90 ? QSize(header.Height, header.Width)
                                       : QSize(header.Width, header.Height);
    } catch (const std::exception&) {
        Refuse(fileField, QStringLiteral("%1 is not a picture that can be read").arg(picture.Path));
    }

    const QString formatField = Member(path, "format");
    // format is required, while copies, cropping and crop are optional; without copies the picture
    // keeps its default count.
    if (!object.contains(QLatin1String("format")))
        Refuse(formatField, QStringLiteral("is missing: give the key or the name of a format"));
    picture.FormatKey = FormatKeyOf(object.value(QLatin1String("format")), formatField);

    if (const QJsonValue copies = object.value(QLatin1String("copies")); !copies.isUndefined()) {
        const std::optional<qint64> count = WholeNumberOf(copies);
        if (!count || *count < 1)
            Refuse(Member(path, "copies"), QStringLiteral("must be a whole number, 1 or more"));
        picture.Copies = int(*count);
    }
    picture.CroppingType =
        CroppingTypeOf(object.value(QLatin1String("cropping")), Member(path, "cropping"));
    // The crop is checked against the upright size found above, so it can only be read after the
    // header.
    if (const QJsonValue crop = object.value(QLatin1String("crop")); !crop.isUndefined())
        picture.Crop = CropOf(crop, Member(path, "crop"), upright);
    return picture;
}

TOrderFile OrderOf(const QJsonObject& root, const QDir& folder)
{
    RefuseUnknownKeys(
        root, QString(),
        {"customer", "delivery", "deliveryMethod", "paymentMethod", "account", "pictures"});
    TOrderFile order;
    // customer is required; delivery is read only when given, and AlternateDelivery records that
    // it was.
    if (!root.contains(QLatin1String("customer")))
        Refuse(QStringLiteral("customer"), QStringLiteral("is missing: who orders?"));
    order.Customer = AddressOf(root.value(QLatin1String("customer")), QStringLiteral("customer"));
    if (const QJsonValue delivery = root.value(QLatin1String("delivery"));
        !delivery.isUndefined()) {
        order.AlternateDelivery = true;
        order.Delivery = AddressOf(delivery, QStringLiteral("delivery"));
    }
    // Both methods may be absent and then stay empty text; account is read only when given.
    order.DeliveryMethod = IdOrNameOf(root, "deliveryMethod");
    order.PaymentMethod = IdOrNameOf(root, "paymentMethod");
    if (const QJsonValue account = root.value(QLatin1String("account")); !account.isUndefined())
        order.Account = AccountOf(account);

    const QString path = QStringLiteral("pictures");
    const QJsonValue pictures = root.value(path);
    // A missing pictures key gives an undefined value, which is not an array, so it is refused
    // with the same message.
    if (!pictures.isArray())
        Refuse(path, QStringLiteral("must be a list [ ... ] of pictures"));
    const QJsonArray list = pictures.toArray();
    if (list.isEmpty())
        Refuse(path, QStringLiteral("holds no picture"));
    if (list.size() > MaxPictures)
        Refuse(path, QStringLiteral("holds %1 pictures; one order file takes at most %2")
                         .arg(list.size())
                         .arg(MaxPictures));
    // Pictures are read in list order, and the first bad one stops the reading, so no later file
    // is opened.
    for (qsizetype i = 0; i < list.size(); ++i)
        order.Pictures.push_back(PictureOf(list.at(i), Element(path, i), folder));
    return order;
}

QJsonObject ParsedRoot(const QByteArray& bytes)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError) {
        // parse.offset counts bytes, so line and column are counted in bytes. For the bytes "{", a
        // newline, two spaces and "x", with the error at offset 4, before holds one newline, so
        // the line is 2 and the column is 4 - 2 + 1 = 3.
        const QByteArray before = bytes.left(parse.offset);
        const qsizetype line = before.count('\n') + 1;
        const qsizetype column = parse.offset - (before.lastIndexOf('\n') + 1) + 1;
        Refuse(QString(), QStringLiteral("not valid JSON: %1 at line %2, column %3 (byte %4)")
                              .arg(parse.errorString())
                              .arg(line)
                              .arg(column)
                              .arg(parse.offset));
    }
    // An array or a plain value at the root is refused, since OrderOf needs one object.
    if (!document.isObject())
        Refuse(QString(), QStringLiteral("must hold one object { ... }"));
    return document.object();
}

// The given crop in the format's proportions (unless the crop is what makes them): the window
// does the same when a format change keeps the crop.
TCropRect FittedCrop(const TNodeStructure& item, const TCropRect& wanted)
{
    // The format's sides are scaled by 100 and rounded, so FitToAspect gets whole numbers that
    // keep two decimals of the proportion.
    int width = int(std::lround(item.FormatWidth() * 100));
    int height = int(std::lround(item.FormatHeight() * 100));
    // Turns the format to match the crop. With a 1500 x 1000 format and a crop 800 wide and 1200
    // high, the crop is upright and the format is not, so the sides swap to 1000 x 1500; a square
    // crop counts as landscape.
    if ((wanted.Width() < wanted.Height()) == (width > height))
        std::swap(width, height);
    const QRect fitted =
        FitToAspect(QRect(wanted.Left, wanted.Top, wanted.Width(), wanted.Height()), width, height);
    // A variable height follows the crop; a rounding pixel is no reason to move it.
    if (std::abs(fitted.width() - wanted.Width()) <= 1
        && std::abs(fitted.height() - wanted.Height()) <= 1)
        return wanted;
    // The fitted QRect's left, top, width and height become the left, top, right and bottom of a
    // TCropRect.
    return {fitted.left(), fitted.top(), fitted.left() + fitted.width(),
            fitted.top() + fitted.height()};
}

// What the list held before: given back on success, and with the items on failure.
class TListState {
public:
    // The chooser is moved out here and moved back by the destructor, so it is on the list again
    // on every way out of ApplyOrderFile, whether it succeeds or fails.
    explicit TListState(TOrderList& list)
        : List(list)
        , Before(list.Count())
        , Selected(list.Selected)
        , FormatKey(list.CurrentFormatKey)
        , Chooser(std::move(list.ChooseFormat))
        , OrderChanged(list.OrderChanged)
    {
        // The file names every picture's format: nobody is asked for one.
        list.ChooseFormat = nullptr;
    }
    // ApplyOrderFile sets CurrentFormatKey for each batch; restoring it here leaves the current
    // format as it was before the file.
    ~TListState()
    {
        List.CurrentFormatKey = FormatKey;
        List.ChooseFormat = std::move(Chooser);
    }
    TListState(const TListState&) = delete;
    TListState& operator=(const TListState&) = delete;

    int First() const { return Before; } // index of the first added item

    // Selects every item from Before to the end and removes them with the list's own removal. The
    // selection this method overwrote and the saved OrderChanged are then put back.
    TOrderFileError Undo(TOrderFileError error)
    {
        List.Selected.clear();
        for (int index = Before; index < List.Count(); ++index)
            List.Selected.append(index);
        List.RemoveSelected();
        List.Selected = Selected;
        List.OrderChanged = OrderChanged;
        return error;
    }

private:
    TOrderList& List;
    int Before;
    QList<int> Selected;
    QString FormatKey;
    TOrderList::TFormatChooser Chooser;
    bool OrderChanged;
};

// The list's own operations for every item of a kind, as a click on the selected items.
template <typename Value, typename Apply>
void ApplyToSelected(TOrderList& list, int first, const std::vector<TOrderFilePicture>& pictures,
                     Value TOrderFilePicture::*field, Value skipped, Apply apply)
{
    // Each distinct value other than skipped is applied once, to all the pictures that have it:
    // copies of 2, 1 and 2 with 1 skipped give one call for 2, with items first and first + 2
    // selected.
    QList<Value> done;
    for (const TOrderFilePicture& picture : pictures) {
        const Value value = picture.*field;
        if (value == skipped || done.contains(value))
            continue;
        done.append(value);
        list.Selected.clear();
        // Item first + i must be the item added for pictures[i], which the batch loop of
        // ApplyOrderFile ensures before this is called.
        for (size_t i = 0; i < pictures.size(); ++i)
            if (pictures[i].*field == value)
                list.Selected.append(first + int(i));
        apply(value);
    }
}

} // namespace

QString TOrderFileError::Text() const
{
    // Gives "customer.zip: must be text in quotes"; an error about the whole file has no field and
    // shows only the message.
    return Field.isEmpty() ? Message : Field + QStringLiteral(": ") + Message;
}

TOrderFileReading ReadOrderFile(const QString& path)
{
    TOrderFileReading reading;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            Refuse(QString(),
                   QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString()));
        // A pipe has no size to ask: the read itself is bounded.
        const QByteArray bytes = file.read(MaxFileBytes + 1);
        // Reading one byte beyond the limit tells a file of exactly 16 MiB from a larger one
        // without asking for a size.
        if (bytes.size() > MaxFileBytes)
            Refuse(QString(), QStringLiteral("%1 is larger than %2 MiB")
                                  .arg(path)
                                  .arg(MaxFileBytes / (1024 * 1024)));
        const QJsonObject root = ParsedRoot(bytes);
        // Runs on the raw root before OrderOf, so a card field is refused even where an
        // unknown-field refusal would otherwise come first.
        RefuseCardData(root, QString());
        reading.Order = OrderOf(root, QFileInfo(path).absoluteDir());
    } catch (const EOrderFileField& refused) {
        reading.Error = refused.Error;
    }
    return reading;
}

std::optional<TOrderFileError> ApplyOrderFile(const TOrderFile& order, TOrderList& list)
{
    // Builds errors under the same paths the reader uses, such as pictures[2].copies.
    const auto error = [](qsizetype index, const char* key, const QString& message) {
        return TOrderFileError{
            Member(Element(QStringLiteral("pictures"), index), QLatin1String(key)), message};
    };
    if (list.Busy)
        return TOrderFileError{QString(), QStringLiteral("the order list is busy")};
    const std::vector<TOrderFilePicture>& pictures = order.Pictures;
    // Every check that needs no change to the list comes first, so a format no longer in the
    // catalogue, a copy count above the list's maximum or a cropping type the format does not
    // offer leaves the list untouched.
    for (size_t i = 0; i < pictures.size(); ++i) {
        const TOrderFilePicture& picture = pictures[i];
        // The key is looked up again because it was only checked against the catalogue at reading
        // time.
        const TFormatSpecification* format = Catalogue().FindFormat(picture.FormatKey);
        if (!format)
            return error(qsizetype(i), "format",
                         QStringLiteral("%1 is no longer in the lab's catalogue")
                             .arg(Quoted(picture.FormatKey)));
        // Reading only checked for at least 1 copy; the upper bound comes from the list.
        if (picture.Copies < 1 || picture.Copies > list.MaximumCopies())
            return error(qsizetype(i), "copies",
                         QStringLiteral("%1 copies; a print may have 1 to %2")
                             .arg(picture.Copies)
                             .arg(list.MaximumCopies()));
        if (picture.CroppingType != TNodeStructure::Undecided
            && !TOrderList::AllowsCroppingType(*format, picture.CroppingType))
            return error(qsizetype(i), "cropping",
                         QStringLiteral("the format %1 does not offer %2 cropping")
                             .arg(Quoted(format->Name),
                                  Quoted(QLatin1String(CroppingNames[picture.CroppingType]))));
    }

    // From here on, every failure goes through state.Undo, which removes the items added so far.
    TListState state(list);
    // Pictures of one format in a row go in together, as a batch of the window does.
    for (size_t first = 0; first < pictures.size();) {
        const QString key = pictures[first].FormatKey;
        QStringList files;
        // Only neighbours are joined: formats A, A, B, A make three batches (pictures 0 and 1,
        // then 2, then 3), which keeps the list's order equal to the file's.
        size_t end = first;
        for (; end < pictures.size() && pictures[end].FormatKey == key; ++end)
            files += pictures[end].Path;
        // Checked once per batch, against what the list already holds. FindFormat cannot give null
        // here, since every key passed the first loop.
        if (!list.CanUseFormat(key, true, false))
            return state.Undo(error(qsizetype(first), "format",
                                    QStringLiteral("%1 cannot be ordered together with the "
                                                   "formats before it")
                                        .arg(Quoted(Catalogue().FindFormat(key)->Name))));
        const int before = list.Count();
        // The batch's format is made the current one before its files are added; TListState puts
        // the old one back afterwards.
        list.CurrentFormatKey = key;
        // A short count means some file was not taken. Walking the new items and comparing paths
        // finds the first picture missing: for files a, b and c with b not taken, item before
        // holds a and the next item holds c, so b is reported.
        if (list.AddPictures(files) != files.size()) {
            // The first picture the list did not take.
            int item = before;
            size_t missing = first;
            for (; missing < end; ++missing) {
                if (item >= list.Count() || list.Item(item).PicturePath != pictures[missing].Path)
                    break;
                ++item;
            }
            return state.Undo(error(
                qsizetype(missing), "file",
                QStringLiteral("%1 could not be opened as a picture").arg(pictures[missing].Path)));
        }
        first = end;
    }

    // Crops are checked again against the item's rotated size as the list read it, before any
    // added item is changed.
    for (size_t i = 0; i < pictures.size(); ++i) {
        const TNodeStructure& item = list.Item(state.First() + int(i));
        const std::optional<TCropRect>& crop = pictures[i].Crop;
        if (crop && (crop->Right > item.RotatedWidth() || crop->Bottom > item.RotatedHeight()))
            return state.Undo(error(qsizetype(i), "crop",
                                    OutsidePicture(item.RotatedWidth(), item.RotatedHeight())));
    }
    // Pictures left Undecided keep the type the list gave them when they were added, and copies of
    // 1 are not applied.
    ApplyToSelected(list, state.First(), pictures, &TOrderFilePicture::CroppingType,
                    quint8(TNodeStructure::Undecided),
                    [&](quint8 type) { list.SetCroppingTypeOfSelected(type); });
    ApplyToSelected(list, state.First(), pictures, &TOrderFilePicture::Copies, 1,
                    [&](int copies) { list.SetCopiesOfSelected(copies); });
    // The selection is rebuilt to hold every added item, so all of them are selected when the
    // function returns.
    list.Selected.clear();
    for (size_t i = 0; i < pictures.size(); ++i) {
        const int index = state.First() + int(i);
        list.Selected.append(index);
        if (!pictures[i].Crop)
            continue;
        TNodeStructure& item = list.Item(index);
        // Set first: a variable height is read from the crop.
        item.CropRect = *pictures[i].Crop;
        // FittedCrop then narrows the wanted crop to the format's proportions, which it reads from
        // the item that now holds that crop.
        item.CropRect = FittedCrop(item, *pictures[i].Crop);
        item.CropActive = true;
        // With the crop in place, the print size and the item's view are worked out again.
        item.ComputePrintSize();
        item.Refresh();
    }
    // The saved OrderChanged was needed only by Undo; on success it is set, and one Changed signal
    // covers the whole file.
    list.OrderChanged = true;
    Q_EMIT list.Changed();
    return std::nullopt;
}

// Builds a file that works with the catalogue as loaded. %1 is the key of the first format with
// LayoutKind 0, and %2 is the name of another such format whose name no other format shares and
// which may be ordered with the first.
QString OrderFileExample()
{
    // Two prints of the loaded catalogue that go together, one by key and one by name.
    QString byKey = QStringLiteral("103");
    // These texts stay as they are when the catalogue has no format with LayoutKind 0.
    QString byName = QStringLiteral("13 x 18 cm matt");
    const QList<TFormatSpecification*> formats = Catalogue().Formats();
    const auto first = std::find_if(formats.begin(), formats.end(),
                                    [](const auto* format) { return format->LayoutKind == 0; });
    if (first != formats.end()) {
        // byName starts as the key, so when no second format qualifies, both placeholders give the
        // first format's key.
        byKey = byName = (*first)->Key;
        for (const TFormatSpecification* format : formats) {
            const bool unique =
                std::count_if(formats.begin(), formats.end(),
                              [&](const auto* other) { return other->Name == format->Name; })
                == 1;
            // Going together means the same ProductGroup and a Category2 that is equal or empty on
            // either side.
            const bool together = format->ProductGroup == (*first)->ProductGroup
                                  && (format->Category2.isEmpty() || (*first)->Category2.isEmpty()
                                      || format->Category2 == (*first)->Category2);
            if (format != *first && format->LayoutKind == 0 && unique && together) {
                byName = format->Name;
                break;
            }
        }
    }
    // Writes the text as a one-element JSON array and cuts off the brackets, so quotes and
    // backslashes come out escaped: ["x"] gives "x".
    const auto json = [](const QString& text) {
        const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(array.mid(1, array.size() - 2));
    };
    // %1 appears twice, so the first and third pictures share one format.
    return QStringLiteral(R"({
    "customer": {
        "title": "Ms",
        "firstName": "Erika",
        "name": "Mustermann",
        "company": "Studio Lichtblick",
        "address1": "Hauptstraße 5",
        "address2": "Hinterhaus",
        "address3": "",
        "zip": "50667",
        "city": "Köln",
        "state": "",
        "country": "DE",
        "email": "erika@example.org",
        "phone": "+49 221 5550100"
    },
    "delivery": {
        "title": "Mr",
        "firstName": "Max",
        "name": "Mustermann",
        "company": "",
        "address1": "Ringstraße 12",
        "address2": "",
        "address3": "",
        "zip": "1010",
        "city": "Wien",
        "state": "",
        "country": 40,
        "email": "max@example.org",
        "phone": ""
    },
    "deliveryMethod": "Paketversand",
    "paymentMethod": "Lastschrift",
    "account": {
        "holder": "Erika Mustermann",
        "number": "DE02120300000000202051",
        "bank": "Beispielbank",
        "bankCode": "BYLADEM1001"
    },
    "pictures": [
        {
            "file": "pictures/IMG_0001.jpg",
            "format": %1,
            "copies": 2,
            "cropping": "analogue",
            "crop": { "left": 0, "top": 0, "right": 1200, "bottom": 800 }
        },
        {
            "file": "pictures/IMG_0002.jpg",
            "format": %2,
            "copies": 1,
            "cropping": "auto"
        },
        {
            "file": "pictures/IMG_0003.jpg",
            "format": %1
        }
    ]
}
)")
        .arg(json(byKey), json(byName));
}

// The figures in this text (1000 characters, 1 to 10000 pictures and 16 MiB) repeat MaxTextLength,
// MaxPictures and MaxFileBytes and must change with them.
QString OrderFileHelp()
{
    return QStringLiteral(R"(ORDER FILE

An order file is one JSON object in UTF-8. Field names are case-sensitive; a field
that is not listed here is refused, so that a typo is not silently ignored.
`ovo-order example` prints a complete file.

customer (object, required)    who orders and pays; the fields of an address below
delivery (object)              a separate delivery address; without it the order goes to
                               the customer
  Address fields, all text unless said otherwise, each at most 1000 characters:
    title        the salutation as the lab's forms show it, e.g. "Ms" or "Frau"
    firstName    first name
    name         last name
    company      company
    address1     street and house number
    address2     second address line
    address3     third address line
    zip          postcode, as text ("01067", not 1067)
    city         city
    state        state or province, where the country has them
    country      a two-letter country code such as "DE", or the lab's country id as a
                 number such as 276; it must be one of the countries the lab delivers to
    email        e-mail address
    phone        phone number

deliveryMethod (text or number) the id or the name of one of the lab's delivery methods
paymentMethod (text or number)  the id or the name of one of the lab's payment methods

account (object)               the bank account for a direct-debit payment method; all
                               four fields are required when it is given:
    holder       account holder
    number       account number or IBAN
    bank         name of the bank
    bankCode     bank code or BIC

pictures (list, required)      the pictures in the order of the list, 1 to 10000; each:
    file         the picture file: a path relative to the folder of the order file, or
                 an absolute path; it must exist and be a picture that can be read
    format       the key of a format of the lab's catalogue, or its name exactly as
                 the catalogue writes it (a name that several formats share is
                 refused: use the key then); designed products such as photo books
                 cannot be ordered this way
    copies       a whole number from 1 to the dealer's maximum per print; default 1
    cropping     how the print's height follows the picture; default "auto":
                   "auto"       decided as the program decides when a picture is added
                   "analogue"   (or 1) the format's usual height
                   "digital"    (or 2) the format's digital height
                   "variable"   (or 3) the height follows the crop
                   "free"       (or 4) the height follows the crop, for formats with
                                a range of heights
                 a type that the format does not offer is refused
    crop         the part of the picture to print, in pixels of the picture as it is
                 shown upright (after the camera's turn):
                   { "left": 0, "top": 0, "right": 1200, "bottom": 800 }
                 left and top count from 0, right and bottom lie beyond the last pixel
                 taken; it must lie inside the picture. A crop of other proportions
                 than the print's is narrowed to them, centred in it (unless the height
                 follows the crop). Without a crop the program's default crop is used.

Card data is never read from an order file: a field such as "card", "cardNumber",
"ccNumber", "cvc", "csc" or "securityCode", anywhere in the file, refuses the whole
file. The card is given when the order is sent.

Limits: the file may have at most 16 MiB.
)");
}

} // namespace ovo
