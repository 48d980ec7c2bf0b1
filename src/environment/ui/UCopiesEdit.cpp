#include "UCopiesEdit.h"

#include <algorithm>

namespace ovo {

QValidator::State TCopiesEdit::validate(QString& input, int& pos) const
{
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state != QValidator::Invalid)
        return state;
    const QString text = input.trimmed();
    bool number = false;
    locale().toLongLong(text, &number);
    return number || text == locale().negativeSign() ? QValidator::Intermediate
                                                     : QValidator::Invalid;
}

void TCopiesEdit::fixup(QString& input) const
{
    QSpinBox::fixup(input);
    bool number = false;
    const qlonglong value = locale().toLongLong(input.trimmed(), &number);
    if (number)
        input = textFromValue(int(std::clamp<qlonglong>(value, minimum(), maximum())));
}

} // namespace ovo
