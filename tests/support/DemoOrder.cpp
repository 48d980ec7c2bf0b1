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
    const vips::VImage image = vips::VImage::new_from_file(path.toUtf8().constData());
    item->PixelWidth = image.width();
    item->PixelHeight = image.height();
    item->SetFormat(formatKey, {});
    item->SetCopies(copies);
    return item;
}

} // namespace ovo::test
