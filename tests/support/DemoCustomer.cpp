/*
 * Fills a default TWizardAddress with one fixed customer in Köln, Germany, so every test order
 * carries the same name, street, postcode, e-mail and country.
 */
#include "DemoCustomer.h"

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

} // namespace ovo::test
