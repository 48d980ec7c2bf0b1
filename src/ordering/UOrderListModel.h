#pragma once

#include <QAbstractListModel>

namespace ovo {

class TOrderList;

// The order list as Qt views see it: one row per item, in list order.
class TOrderListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum TRole {
        QualityRole = Qt::UserRole + 1, // TQuality as int
        CopiesRole,
        FormatNameRole,
        UnitPriceRole,
        TotalRole,
        PathRole,
    };

    explicit TOrderListModel(TOrderList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    TOrderList& List;
};

} // namespace ovo
