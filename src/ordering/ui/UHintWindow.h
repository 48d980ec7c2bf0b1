#pragma once

#include "ordering/UAddressVerificator.h"

namespace ovo {

// The input-check hints as small windows at the fields: at the field's screen position, as
// wide as the field, 4 pixels higher than their text.
class THintWindowPresenter : public THintPresenter {
public:
    void FocusField(QObject* field) override;
    QObject* ShowHint(QObject* field, const QString& text) override;
    void CloseHint(QObject* hint) override;
    QObject* FormOf(QObject* field) override;
};

} // namespace ovo
