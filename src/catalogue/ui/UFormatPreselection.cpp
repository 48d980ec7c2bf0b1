/*
 * Offers the formats for newly added pictures in a combo box, together with a copies count and a
 * don't-show-again check box. Fill keeps the non-null formats, sorts them, and drops those the
 * current surface or the caller's filter rules out. It records the rest in Shown, so each combo
 * index maps to a format, and then preselects one. Choose works on the list and settings of the
 * last Fill. It runs the modal loop, or skips it when asking is switched off and a format is
 * remembered, and writes an accepted choice back into the attached settings.
 */
#include "UFormatPreselection.h"

#include "USurfaceSelector.h"
#include "catalogue/UFormatSpecification.h"
#include "environment/UIndividualization.h"
#include "environment/ui/UCopiesEdit.h"
#include "environment/ui/UModal.h"
#include "environment/ui/UTranslate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace ovo {

namespace {

bool PassesSurface(const TFormatSpecification& format, quint8 current)
{
    // Surface 0 on either side means no restriction. A current surface of 0 shows all formats, and
    // a format with surface 0 shows under every surface.
    return current == 0 || format.Surface == 0 || format.Surface == current;
}

bool Accepts(const TDFormatPreselection::TFormatFilter& filter, const TFormatSpecification& format)
{
    // An empty filter accepts every format.
    if (!filter)
        return true;
    try {
        return filter(format);
    } catch (const std::exception&) {
        return false; // a format the filter cannot judge is not offered; the others still are
    }
}

} // namespace

TDFormatPreselection::TDFormatPreselection(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DFormatPreselection"));
    setProperty("Tag", 22301);
    setWindowTitle(QStringLiteral("Format wählen"));
    setMinimumWidth(400);

    lblCaption =
        Tagged(new QLabel(QStringLiteral("Bitte wählen Sie ein Format")), "lblCaption", 22302);
    QFont bold = lblCaption->font();
    bold.setBold(true);
    lblCaption->setFont(bold);
    lblDescription =
        Tagged(new QLabel(QStringLiteral("Wählen Sie das Format und die Anzahl der "
                                         "Abzüge für die neuen Bilder. Beides können Sie "
                                         "später für jedes Bild ändern.")),
               "lblDescription", 22303);
    lblDescription->setWordWrap(true);
    cbFormat = Tagged(new QComboBox, "cbFormat");
    // A long product name must not widen the dialog; the list shows it whole.
    cbFormat->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbFormat->setMinimumContentsLength(30);
    lblCount = Tagged(new QLabel(QStringLiteral("Anzahl:")), "lblCount", 27026);
    CopiesEdt = Tagged(new TCopiesEdit, "CopiesEdt");
    // The upper bound is the configured maximum per print but never below 1, so the range is at
    // least 1..1.
    CopiesEdt->setRange(
        1, std::max(1, Individualization().Number(QStringLiteral("CS_MAXORDERPERPRINT"))));
    CopiesEdt->setValue(1);
    lblCount->setBuddy(CopiesEdt);
    cbDontShowAgain =
        Tagged(new QCheckBox(QStringLiteral("Nicht mehr anzeigen")), "cbDontShowAgain", 1303);
    btnOK = Tagged(new QPushButton(QStringLiteral("OK")), "btnOK");
    btnOK->setDefault(true);
    btnAbort = Tagged(new QPushButton(QStringLiteral("Abbrechen")), "btnAbort", 44);

    auto* count = new QHBoxLayout;
    count->addWidget(lblCount);
    count->addWidget(CopiesEdt);
    count->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cbDontShowAgain);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnAbort);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblCaption);
    layout->addWidget(lblDescription);
    layout->addSpacing(8);
    layout->addWidget(cbFormat);
    layout->addLayout(count);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnAbort, &QPushButton::clicked, this, &QDialog::reject);

    TranslateForm(this);
}

void TDFormatPreselection::Fill(const QList<TFormatSpecification*>& formats, int defaultIndex,
                                TFormatPreselectionSettings* settings, const TFormatFilter& filter,
                                const QString& defaultKey)
{
    // A null settings pointer falls back to the dialog's own settings, which live only as long as
    // the dialog does.
    Settings = settings ? settings : &OwnSettings;
    cbFormat->clear();
    Shown.clear();

    QList<TFormatSpecification*> sorted;
    for (TFormatSpecification* format : formats) {
        if (format)
            sorted << format;
    }
    // Formats are ordered by SortNumber, then by display label. The sort is stable, so formats
    // equal in both keep the caller's order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TFormatSpecification* a, const TFormatSpecification* b) {
                         if (a->SortNumber != b->SortNumber)
                             return a->SortNumber < b->SortNumber;
                         return a->DisplayLabel() < b->DisplayLabel();
                     });
    // The surface filter uses the process-wide selector's current surface, where 0 means all
    // surfaces.
    const quint8 surface = SurfaceSelector().Current();
    for (TFormatSpecification* format : sorted) {
        if (!PassesSurface(*format, surface) || !Accepts(filter, *format))
            continue;
        Shown << format;
        cbFormat->addItem(format->DisplayLabel());
    }

    // Preselection order: first the remembered LastKey if it is still listed. defaultKey is tried
    // only when no key is remembered. Next comes defaultIndex when it lies within the shown list,
    // and last the first entry. defaultIndex counts shown formats, after sorting and filtering.
    int index = IndexOfKey(Settings->LastKey.isEmpty() ? defaultKey : Settings->LastKey);
    if (index < 0)
        index = defaultIndex >= 0 && defaultIndex < Shown.size() ? defaultIndex : 0;
    // -1 leaves the combo box without a selection when no format passed.
    cbFormat->setCurrentIndex(Shown.isEmpty() ? -1 : index);
    // The check box shows the inverse of Show.
    cbDontShowAgain->setChecked(!Settings->Show);
}

TFormatSpecification* TDFormatPreselection::Choose(const QString& key)
{
    const int index = IndexOfKey(key);
    // A key preselects its format only when that format has a non-empty Category2; otherwise the
    // preselection from Fill stands.
    if (index >= 0 && !Shown.at(index)->Category2.isEmpty())
        cbFormat->setCurrentIndex(index);
    // With don't-show-again checked and a format remembered, the current selection is returned
    // without asking, and the settings stay unchanged. Copies then reports whatever the edit
    // already holds.
    if (cbDontShowAgain->isChecked() && !Settings->LastKey.isEmpty())
        return SelectedFormat();
    // Cancelling returns null and leaves the settings as they were.
    if (ExecDialog() != QDialog::Accepted)
        return nullptr;
    CopiesEdt->interpretText(); // a number still being typed counts
    TFormatSpecification* chosen = SelectedFormat();
    if (!chosen)
        return nullptr;
    // Settings change only after an accepted choice: the key is remembered, and Show follows the
    // check box.
    Settings->LastKey = chosen->Key;
    Settings->Show = !cbDontShowAgain->isChecked();
    return chosen;
}

int TDFormatPreselection::Copies() const
{
    return CopiesEdt->value();
}

TFormatSpecification* TDFormatPreselection::SelectedFormat() const
{
    const int index = cbFormat->currentIndex();
    // Null when nothing is selected or the index lies outside Shown.
    return index >= 0 && index < Shown.size() ? Shown.at(index) : nullptr;
}

int TDFormatPreselection::ExecDialog()
{
    return ExecModal(*this);
}

int TDFormatPreselection::IndexOfKey(const QString& key) const
{
    // An empty key never matches. Otherwise the first shown format with that key wins.
    if (key.isEmpty())
        return -1;
    for (int i = 0; i < Shown.size(); ++i) {
        if (Shown.at(i)->Key == key)
            return i;
    }
    return -1;
}

} // namespace ovo
