#pragma once

#include <QSpinBox>

namespace ovo {

// A copies box: numbers outside the range may be typed, and leaving the field puts them on the
// nearer bound. A plain spin box refuses a number above its maximum key by key.
class TCopiesEdit : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};

} // namespace ovo
