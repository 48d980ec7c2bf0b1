/*
 * Shows the order list to Qt views as a flat list model that keeps no copy of its own: each row is
 * read from the TOrderList when a view asks for it. Any Changed signal from the list resets the
 * whole model, and views then ask again for the row count and the data.
 */
#include "UOrderListModel.h"

#include "UOrderList.h"
#include "catalogue/UFormatSpecification.h"
#include "environment/LanguageManager.h"

#include <QDir>

namespace ovo {

TOrderListModel::TOrderListModel(TOrderList& list, QObject* parent)
    : QAbstractListModel(parent)
    , List(list)
{
    // Bulk operations change many rows at once; one reset after each is cheaper than many
    // row signals and keeps views consistent.
    connect(&List, &TOrderList::Changed, this, [this] {
        // An empty begin/end pair is enough because the rows live in the list; the reset only
        // makes views drop what they cached and ask again.
        beginResetModel();
        endResetModel();
    });
}

int TOrderListModel::rowCount(const QModelIndex& parent) const
{
    // Flat list: only the invisible root has children.
    return parent.isValid() ? 0 : List.Count();
}

QVariant TOrderListModel::data(const QModelIndex& index, int role) const
{
    // Rows past the list's end give an empty value instead of reaching Item, whose lookup is
    // bounds-checked.
    if (!index.isValid() || index.row() >= List.Count())
        return {};
    const TNodeStructure& item = List.Item(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return item.Caption;
    case Qt::DecorationRole:
        return item.Thumbnail;
    case Qt::ToolTipRole: { // the whole path: the list shows only the file's name
        // An item without a picture file shows its display name instead.
        if (item.PicturePath.isEmpty())
            return item.DisplayName;
        const QString path = QDir::toNativeSeparators(item.PicturePath);
        return item.PictureGone
                   ? path + QStringLiteral(" – ") + TextOr(26165, QStringLiteral("nicht gefunden"))
                   : path;
    }
    case QualityRole:
        return int(QualityColour(item));
    case CopiesRole:
        return item.Copies;
    case FormatNameRole: {
        // An item without a format gives an empty name.
        const TFormatSpecification* format = item.Format();
        return format ? format->Name : QString();
    }
    case UnitPriceRole:
        return item.UnitPrice();
    case TotalRole:
        return item.Total();
    case PathRole:
        return item.PicturePath;
    default:
        return {};
    }
}

} // namespace ovo
