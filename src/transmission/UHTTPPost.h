#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace ovo {

// Where a long copy reports to; every member may be left empty.
struct TProgressHooks {
    std::function<void(qint64 done, qint64 total)> Progress;
    std::function<void(const QString&)> ShowText;
    std::function<void()> ProcessEvents;
    std::function<void(int ms)> Pause;
    std::function<void()> Restore; // the bar's earlier position and maximum
};

// The multipart body the order service reads; byte exact.
class THTTPPost {
public:
    static constexpr qint64 BlockCopyAbove = 0x4FFFFF; // larger files are copied in blocks
    static constexpr qint64 BlockSize = 512000;

    void AddFormField(const QString& name, const QString& value);
    void AddFormFileData(const QString& name, const QByteArray& data, const QString& fileName);
    // False when the file cannot be read or the copy was cancelled.
    bool AddFormFile(const QString& name, const QString& path, const bool* cancelFlag = nullptr,
                     const TProgressHooks* hooks = nullptr, const QString& fileName = QString());
    QByteArray GetBody() const;
    static QByteArray ContentType();

private:
    QByteArray Body;
};

} // namespace ovo
