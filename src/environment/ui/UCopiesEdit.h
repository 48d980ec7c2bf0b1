#pragma once

#include <QSpinBox>

namespace ovo {

// A copies box: numbers outside the range may be typed, and leaving the field puts them on the
// nearer bound. A plain spin box refuses a number above its maximum key by key, silently;
// this one says so when it puts a number on the maximum.
class TCopiesEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit TCopiesEdit(QWidget* parent = nullptr);

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

    // The short note shown when a number was put on the maximum.
    static QString ClampText(int maximum);

Q_SIGNALS:
    // A typed number above the maximum was put on it.
    void Clamped(int maximum);

private:
    void TellClamped();

    mutable bool WasClamped = false; // set by fixup, told once the edit is finished
};

} // namespace ovo
