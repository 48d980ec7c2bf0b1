#pragma once

#include <QString>

#include <httplib.h>

#include <functional>
#include <mutex>

namespace ovo {
class TWholeFile;
}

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
    // A script of the older protocol: its values as the inbox keeps them.
    void Note(const QString& script, const httplib::Request& request, const QByteArray& values);

private:
    bool Write(const QString& script, const httplib::Request& request,
               const std::function<void(TWholeFile&)>& body);

    QString Folder;
    std::mutex Mutex;
    int Count = 0;
};

} // namespace ovo::labd
