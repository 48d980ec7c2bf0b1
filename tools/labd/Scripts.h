#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace ovo::labd {

// How a client reaches a script of the older script protocol.
enum class TScriptWay {
    Request,  // its query sent as form fields, the common query after it
    FormPost, // a form of its own posted to the address, the query staying in the address
    Fetch,    // a GET with the query in the address
};

// A key of a script's query or form; optional keys may be left out, the rest come in order.
struct TScriptKey {
    QString Name;
    bool Optional = false;
};

// One script of the lab's older protocol, reached at the lab's root.
struct TScript {
    QString Name; // "addCCInfos"
    QString Path; // "/cc/addCCInfos.php"
    TScriptWay Way = TScriptWay::Request;
    QList<TScriptKey> Query;  // in the address, or as the first form fields of a request
    bool CommonQuery = false; // a form post with the common query after its own
    QStringList Form;         // the fields of a form post
    bool Secure = false;      // card data: https only
};

// The common query the client puts after a request's own keys.
QList<TScriptKey> CommonQueryKeys();

// The pairs of an address's query, raw, in order: split at "&", then at the first "=".
QList<QPair<QByteArray, QByteArray>> QueryPairs(const QByteArray& target);

// Null when the path (slashes collapsed) names no script.
const TScript* FindScript(const QString& path);

} // namespace ovo::labd
