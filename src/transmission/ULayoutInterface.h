#pragma once

#include "catalogue/ULayoutList.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace ovo {

class TFormatSpecification;

// What an update run did.
struct TLayoutUpdate {
    bool Completed = false; // the list and every package it asked for arrived
    QStringList Downloaded; // keys of the packages that arrived
    QStringList Deleted;    // keys of the packages the lab withdrew
    QStringList Messages;   // packages that are no layout, for the user
};

// Called with the step done (1 to steps); false cancels the run before its next step.
using TLayoutProgress = std::function<bool(int step, int steps)>;

// The layout list and the layout packages of the lab.
class TLayoutInterface {
public:
    // Fetches the lab's list and the packages that are new or newer than the ones at hand; a
    // failed or cancelled run leaves the last accepted list, and the next run asks again.
    TLayoutUpdate UpdateLayouts(const TLayoutProgress& progress = {});

    // Creates the folder and extracts the product's package into it.
    static bool UnpackLayout(const TFormatSpecification& format, const QString& folder);
    // The layout product of a package, none for a missing or invalid layout.
    static std::unique_ptr<TFormatSpecification>
    LayoutFormat(const QString& packageFile, const TFormatSpecification& baseFormat);

    // Where the lab's package of the entry lives; empty when PRODID or ID is no plain name.
    static QString PackageFile(const TLayoutListEntry& entry);
    // The last accepted list: "layoutlist.xml" in the data folder "net".
    static QString AcceptedListFile();

private:
    std::mutex Running; // one run at a time: the runs share their staging files
};

TLayoutInterface& LayoutInterface();
void ResetLayoutInterface();

} // namespace ovo
