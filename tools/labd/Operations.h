#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace ovo::labd {

// How the client builds a request document.
enum class TForm {
    Lines,     // from text lines: values go in as given, a few of them escaped once
    BareLines, // the same without the XML declaration (the TAN request)
    Document,  // through the XML model: every value escaped, then escaped again by the writer
};

// An element of a request document and what it holds, in order.
struct TShape {
    QString Name;
    bool Optional = false;
    bool Block = false; // holds elements rather than text
    QList<TShape> Children;
};

// One script of the order service.
struct TOperation {
    QString Script; // "order/getTAN"
    TForm Form = TForm::Lines;
    QList<TShape> Shape;  // what DATA holds, in order
    QStringList Required; // paths that must hold a value, strict or not
};

// Null for a script the service does not have.
const TOperation* FindOperation(const QString& script);

} // namespace ovo::labd
