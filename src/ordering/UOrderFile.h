#pragma once

#include "catalogue/UNodeStructure.h"
#include "ordering/UOrderWizardData.h"

#include <QString>

#include <optional>
#include <vector>

namespace ovo {

class TOrderList;

// One picture of an order file, checked against the disk and the loaded catalogue.
struct TOrderFilePicture {
    QString Path;      // absolute
    QString FormatKey; // resolved from a key or a name
    int Copies = 1;
    quint8 CroppingType = TNodeStructure::Undecided; // undecided: the program decides
    std::optional<TCropRect> Crop;                   // pixels of the picture shown upright
};

// An order as a studio's script writes it. The country of an address is kept as written (its
// code or id, not chosen from a list): the lab's country list decides what it is. Card data is
// never part of it.
struct TOrderFile {
    TWizardAddress Customer;
    bool AlternateDelivery = false; // a separate delivery address was given
    TWizardAddress Delivery;
    QString DeliveryMethod; // id or name, as written
    QString PaymentMethod;  // id or name, as written
    std::optional<TWizardAccount> Account;
    std::vector<TOrderFilePicture> Pictures;
};

// What is wrong with an order file and where.
struct TOrderFileError {
    QString Field;   // e.g. "pictures[2].copies"; empty when the file as a whole is wrong
    QString Message; // plain English
    // "pictures[2].copies: ..." or the message alone.
    QString Text() const;
};

// The order or why there is none.
struct TOrderFileReading {
    std::optional<TOrderFile> Order;
    TOrderFileError Error;
};

// Reads ORDER.json: its syntax, every field, every picture's header and every format against
// the loaded catalogue. A file that names any card field is refused as a whole.
TOrderFileReading ReadOrderFile(const QString& path);

// Adds the pictures as the window adds them, then sets each one's copies, cropping type and
// crop. On any error the list holds what it held before.
std::optional<TOrderFileError> ApplyOrderFile(const TOrderFile& order, TOrderList& list);

// A complete order file over the loaded catalogue's formats; its pictures lie in "pictures"
// beside it.
QString OrderFileExample();
// Every field in plain English, for the command's help.
QString OrderFileHelp();

} // namespace ovo
