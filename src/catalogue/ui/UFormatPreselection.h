#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace ovo {

class TCopiesEdit;
class TFormatSpecification;

// What the preselection remembers between pictures; the caller keeps it.
struct TFormatPreselectionSettings {
    QString LastKey;  // key of the format chosen last; empty: none
    bool Show = true; // false: a remembered format is taken without asking
};

// Asks for the format and the copies of pictures being added to the order.
class TDFormatPreselection : public QDialog {
    Q_OBJECT
public:
    using TFormatFilter = std::function<bool(const TFormatSpecification&)>;

    explicit TDFormatPreselection(QWidget* parent = nullptr);

    // Lists the formats the filter accepts (none: all) and the current surface allows.
    // settings (kept by the caller; none: the dialog's own) must outlive the dialog's use.
    void Fill(const QList<TFormatSpecification*>& formats, int defaultIndex,
              TFormatPreselectionSettings* settings, const TFormatFilter& filter,
              const QString& defaultKey);
    // The chosen format, or none when cancelled.
    TFormatSpecification* Choose(const QString& key);
    int Copies() const;
    TFormatSpecification* SelectedFormat() const;

    QLabel* lblCaption;
    QLabel* lblDescription;
    QComboBox* cbFormat;
    QLabel* lblCount;
    TCopiesEdit* CopiesEdt;
    QCheckBox* cbDontShowAgain;
    QPushButton* btnOK;
    QPushButton* btnAbort;

protected:
    // The modal loop; tests answer here instead of a person.
    virtual int ExecDialog();

private:
    int IndexOfKey(const QString& key) const;

    QList<TFormatSpecification*> Shown; // in the order of cbFormat's entries
    TFormatPreselectionSettings OwnSettings;
    TFormatPreselectionSettings* Settings = &OwnSettings;
};

} // namespace ovo
