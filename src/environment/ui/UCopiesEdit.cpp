/*
 * A copies spin box that lets the user type a number outside its range. The validator marks such
 * input as Intermediate, and fixup puts it on the nearer bound, noting when it went above the
 * maximum. When editing finishes, TellClamped turns that note into one tooltip and one Clamped
 * signal.
 */
#include "UCopiesEdit.h"

#include "environment/LanguageManager.h"

#include <QToolTip>

#include <algorithm>

namespace ovo {

TCopiesEdit::TCopiesEdit(QWidget* parent)
    : QSpinBox(parent)
{
    connect(this, &QAbstractSpinBox::editingFinished, this, &TCopiesEdit::TellClamped);
}

QValidator::State TCopiesEdit::validate(QString& input, int& pos) const
{
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state != QValidator::Invalid)
        return state;
    const QString text = input.trimmed();
    bool number = false;
    // A whole number outside the range, or a lone minus sign, is kept as unfinished input instead
    // of being refused keystroke by keystroke.
    locale().toLongLong(text, &number);
    return number || text == locale().negativeSign() ? QValidator::Intermediate
                                                     : QValidator::Invalid;
}

void TCopiesEdit::fixup(QString& input) const
{
    QSpinBox::fixup(input);
    bool number = false;
    const qlonglong value = locale().toLongLong(input.trimmed(), &number);
    if (!number)
        return;
    // Only a number above the maximum is reported; one below the minimum is moved up without
    // notice. Example: with a maximum of 99, typing 150 becomes 99 and sets the flag.
    WasClamped = WasClamped || value > maximum();
    input = textFromValue(int(std::clamp<qlonglong>(value, minimum(), maximum())));
}

QString TCopiesEdit::ClampText(int maximum)
{
    return TextOr(26170, QStringLiteral("Höchstens %d Abzüge je Bild."))
        .replace(QLatin1String("%d"), QString::number(maximum));
}

void TCopiesEdit::TellClamped()
{
    if (!WasClamped)
        return;
    // The flag is cleared first, so each clamping is told only once.
    WasClamped = false;
    QToolTip::showText(mapToGlobal(QPoint(0, height())), ClampText(maximum()), this);
    Q_EMIT Clamped(maximum());
}

} // namespace ovo
