#pragma once

#include "shell/UCommandQueue.h"

#include <QString>

namespace ovo {

// Appends every command the queue works off to a file, one line each, so that tests and
// packagers can watch hand-overs reach a running instance (OVO_COMMAND_LOG).
class TCommandLog : public TCommandTarget {
public:
    explicit TCommandLog(const QString& fileName)
        : FileName(fileName)
    {
    }

    void AddPictures(const QStringList& files) override;
    void RemoveAllPictures(bool ask) override;
    void PrepareOrderStore() override;
    void LoadStoredOrder(const QString& file) override;
    void BringToFront() override;

    void Write(const QString& line) const;

private:
    QString FileName;
};

} // namespace ovo
