/*
 * Supplies the demo customer, single order items made from picture files, and a JSON order naming
 * that customer. DemoItem points both picture paths at the file and shows its bare file name. It
 * takes the pixel size from the image libvips opens and then sets format and copies. DemoOrderJson
 * places the customer fields next to fixed delivery and payment values and the caller's picture
 * array.
 */
#include "DemoOrder.h"

#include <QFileInfo>

#include <vips/vips8>

namespace ovo::test {

TWizardAddress DemoCustomer()
{
    TWizardAddress customer;
    customer.Gender = QStringLiteral("Frau");
    customer.FirstName = QStringLiteral("Erika");
    customer.Name = QStringLiteral("Müller");
    customer.Address1 = QStringLiteral("Hauptstraße 5");
    customer.Zip = QStringLiteral("50667");
    customer.City = QStringLiteral("Köln");
    customer.Email = QStringLiteral("erika@example.org");
    customer.Country = {true, QStringLiteral("Deutschland"), QStringLiteral("DE"), 49, QString()};
    return customer;
}

std::unique_ptr<TNodeStructure> DemoItem(const QString& path, const QString& formatKey, int copies)
{
    auto item = std::make_unique<TNodeStructure>();
    item->PicturePath = path;
    item->SourcePath = path;
    item->DisplayName = QFileInfo(path).fileName();
    // Only width and height are taken from the image; a file libvips cannot open makes this call
    // throw.
    const vips::VImage image = vips::VImage::new_from_file(path.toUtf8().constData());
    item->PixelWidth = image.width();
    item->PixelHeight = image.height();
    item->SetFormat(formatKey, {});
    item->SetCopies(copies);
    return item;
}

QJsonObject DemoOrderJson(const QJsonArray& pictures)
{
    const TWizardAddress customer = DemoCustomer();
    // The gender is left out, and the country goes out as its Iso2 field alone.
    return QJsonObject{
        {QStringLiteral("customer"), QJsonObject{{QStringLiteral("firstName"), customer.FirstName},
                                                 {QStringLiteral("name"), customer.Name},
                                                 {QStringLiteral("address1"), customer.Address1},
                                                 {QStringLiteral("zip"), customer.Zip},
                                                 {QStringLiteral("city"), customer.City},
                                                 {QStringLiteral("country"), customer.Country.Iso2},
                                                 {QStringLiteral("email"), customer.Email}}},
        {QStringLiteral("deliveryMethod"), QStringLiteral("1")},
        {QStringLiteral("paymentMethod"), QStringLiteral("1")},
        {QStringLiteral("pictures"), pictures}};
}

} // namespace ovo::test
