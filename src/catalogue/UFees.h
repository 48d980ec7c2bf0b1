#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace ovo {

class THiddenOptionList;

// A fee: the charge of an optional service of the catalogue, or of a delivery or payment
// method. The "anti" values are billed instead when the service is free (free shipping).
struct TFee {
    int Id = 0;
    QString Name;
    double Price = 0;
    QString ProductId = QStringLiteral("0");
    double AntiPrice = 0;
    QString AntiProductId = QStringLiteral("0");
    quint8 FromCatalogue = 0; // 1: option fee of the catalogue, 0: from "Fees.xml"
};

// The fees by id. An id may occur twice; the first one counts.
class TFeeList {
public:
    // The option fees of the catalogue, then those of "Fees.xml" beside it when there is one.
    // Entries that cannot be read are passed over.
    void LoadFees();
    void LoadFees(const QString& catalogueFile, const QString& feesFile);

    const TFee* FindFee(int id) const;
    const TFee* FindFee(const QString& id) const; // the id in decimal
    void Add(std::unique_ptr<TFee> fee);
    void Clear() { Fees.clear(); }
    int Count() const { return int(Fees.size()); }
    const TFee& Fee(int index) const { return *Fees.at(size_t(index)); }

    static QString FeesFileName(); // "Fees.xml" in the data folder "net"

private:
    void ReadCatalogueFees(const QString& catalogueFile);
    void ReadFeesFile(const QString& feesFile);

    std::vector<std::unique_ptr<TFee>> Fees;
};

// The fees of the switched-on hidden options: option n is charged the fee with id n.
double FeeTotal(const THiddenOptionList& options, const TFeeList& fees);

} // namespace ovo
