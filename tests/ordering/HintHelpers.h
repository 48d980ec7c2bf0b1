// Waiting for the hint remover without timing it: the event loop runs until the hints of one
// check are closed; the long limit only keeps a broken remover from hanging the suite.
#pragma once

#include "ordering/UAddressVerificator.h"

#include <QEventLoop>
#include <QTimer>

namespace ovo::test {

inline bool WaitForHintsClosed(TAddressVerificator& verificator)
{
    QEventLoop loop;
    bool closed = false;
    const QMetaObject::Connection connection =
        QObject::connect(&verificator, &TAddressVerificator::HintsClosed, &loop, [&] {
            closed = true;
            loop.quit();
        });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return closed;
}

} // namespace ovo::test
