#pragma once

#include "Answers.h"

#include <QList>
#include <QString>

namespace ovo::labd {

// One ITEM of a package request.
struct TLayoutItem {
    QString ProdId;
    QString Id;
};

// The items of a REQUESTLIST as the client writes it: `<ITEM PID="..." LID="..."/>` each
// followed by a backslash and an n. Whatever stands around them is passed over.
QList<TLayoutItem> LayoutItems(const QString& requestList);
// The first way the request list departs from that form; empty when it keeps it exactly.
QString LayoutRequestFault(const QString& requestList);

// The layout families below the data folder's "layouts" (one folder per PRODID, an info.xml and
// the packages <ID>.zip in each), with the lab's layout list and package answers.
class TLayoutAnswers {
public:
    explicit TLayoutAnswers(const QString& dataFolder);

    // Every entry of the families' info.xml files, sorted by family; the size of a package
    // that is there is its real one.
    QByteArray LayoutList() const;
    // One zip of "<PRODID>/<ID>.zip" for every requested package there is; a status document
    // when the request names no package.
    TAnswer Packages(const QString& requestList) const;

private:
    QString Folder; // ends in "/"
};

} // namespace ovo::labd
