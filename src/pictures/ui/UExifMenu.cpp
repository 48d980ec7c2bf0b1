#include "UExifMenu.h"

#include "pictures/UExifManager.h"

#include <QAction>
#include <QMenu>

namespace ovo {

bool FillMenu(const QString& file, QMenu* menu)
{
    if (!menu)
        return false;
    const QList<TExifMenuEntry> entries = ExifManager().MenuEntries(file);
    if (entries.isEmpty())
        return false;
    menu->clear();
    for (const TExifMenuEntry& entry : entries) {
        if (entry.Separator) {
            menu->addSeparator();
            continue;
        }
        // A value such as "Smith & Sons" is shown as written, not as a shortcut key.
        QString caption = entry.Caption;
        QAction* action = menu->addAction(caption.replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setData(entry.Tag);
    }
    return true;
}

} // namespace ovo
