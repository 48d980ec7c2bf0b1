#pragma once

#include "Answers.h"

#include <QList>
#include <QPair>
#include <QString>

namespace ovo::labd {

class TOrderInbox;
struct TScript;

// The values a script received, decoded, in the order they came: its query, then its form.
using TScriptValues = QList<QPair<QString, QString>>;

struct TScriptOptions {
    QByteArray HeartbeatAnswer = "5"; // the next interval, in units of 6 seconds
    bool RefuseContingents = false;   // contingent.php answers "status=0"
    bool RefuseVouchers = false;      // the order service accepts no voucher
};

// The scripts of the older protocol: TANs and order ids as text, every request kept with its
// order as "<n>-<script>.txt" (card number and code masked), the order's state, the heartbeat
// counted. A refusal answers "<Error>", which is what the client sees of any failure.
TAnswer ScriptRequest(const TScript& script, const TScriptValues& values, TOrderInbox& inbox,
                      const TScriptOptions& options);

// The first value of that key, trimmed; empty when it was not sent.
QString ValueOf(const TScriptValues& values, const QString& key);

// The lines the inbox keeps of a script's values, card data masked; a trace shows the same.
QByteArray KeptValues(const TScriptValues& values);

} // namespace ovo::labd
