#pragma once

#include <QString>

#include <httplib.h>

#include <mutex>

namespace ovo::labd {

class TFormBody;
class TRequestDocument;

// Every request as it arrived, card data masked, one file each in the inbox folder
// "requests": what the tests read to see the wire format.
class TRequestTrace {
public:
    explicit TRequestTrace(const QString& inboxFolder);

    void Note(const QString& script, const httplib::Request& request, const TFormBody* form,
              const TRequestDocument& document);

private:
    QString Folder;
    std::mutex Mutex;
    int Count = 0;
};

} // namespace ovo::labd
