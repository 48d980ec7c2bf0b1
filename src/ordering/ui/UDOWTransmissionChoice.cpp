/*
 * Lets the customer choose between sending the order over the internet and burning it to a disc.
 * Follow makes the two check boxes exclusive and greys the disc's settings unless the disc is
 * ticked. PreparePage refills the writer list from the host each time the page is prepared, and it
 * turns the disc off when no writer is found. NextClick refuses to go on while both boxes are
 * clear. StoreData records only the erase choice.
 */
#include "UDOWTransmissionChoice.h"

#include "environment/LanguageManager.h"
#include "environment/UMessageDialog.h"
#include "environment/ui/UTranslate.h"
#include "ordering/UOrderWizardFlow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ovo {

TDOWTransmissionChoice::TDOWTransmissionChoice(TOrderWizardData& data, TWizardHost& host,
                                               QWidget* parent)
    : TDOWBasic(data, host, parent)
{
    setObjectName(QStringLiteral("DOWTransmissionChoice"));
    Headline->setText(QStringLiteral("Wie möchten Sie Ihre Bestellung übertragen?"));
    Headline->setProperty("Tag", 25219);
    cbInternet = Tagged(new QCheckBox(QStringLiteral("Auftrag über Internet übertragen")),
                        "cbInternet", 25221);
    cbCD = Tagged(new QCheckBox(QStringLiteral("Auftrag auf CD brennen")), "cbCD", 25220);
    ComboCDWriter = Tagged(new QComboBox, "ComboCDWriter");
    ComboCDWriteSpeed = Tagged(new QComboBox, "ComboCDWriteSpeed");
    // The fixed speed list starts with "max", so a fresh box selects it.
    for (const char* speed : {"max", "48x", "24x", "16x", "8x", "4x"})
        ComboCDWriteSpeed->addItem(QString::fromLatin1(speed));
    cbErasePrior = Tagged(new QCheckBox(QStringLiteral("Medium vor Brennen löschen (nur CD-RW)")),
                          "cbErasePrior", 25224);

    // The disc's settings, labels included, are greyed while the disc is not chosen.
    DiscOptions = Tagged(new QWidget, "DiscOptions");
    auto* disc = new QFormLayout(DiscOptions);
    disc->setContentsMargins(24, 0, 0, 0);
    disc->addRow(Tagged(new QLabel(QStringLiteral("CD-Brenner:")), "lblCDWriter", 25222),
                 ComboCDWriter);
    disc->addRow(Tagged(new QLabel(QStringLiteral("Geschwindigkeit:")), "lblCDSpeed", 25223),
                 ComboCDWriteSpeed);
    disc->addRow(QString(), cbErasePrior);
    auto* layout = new QVBoxLayout(Body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cbInternet);
    layout->addSpacing(8);
    layout->addWidget(cbCD);
    layout->addWidget(DiscOptions);
    layout->addStretch();

    // Both boxes report to Follow with the box that changed, so either one can clear the other.
    connect(cbCD, &QCheckBox::toggled, this, [this] { Follow(cbCD); });
    connect(cbInternet, &QCheckBox::toggled, this, [this] { Follow(cbInternet); });
    TranslateForm(this);
}

void TDOWTransmissionChoice::PreparePage()
{
    // Internet is filled in only when neither box is ticked; an earlier choice stays.
    if (!cbCD->isChecked() && !cbInternet->isChecked())
        cbInternet->setChecked(true);
    ComboCDWriter->clear();
    const QStringList writers = Host.CdWriters ? Host.CdWriters() : QStringList();
    ComboCDWriter->addItems(writers);
    // With no writers the index -1 leaves the box empty rather than showing a stale entry.
    ComboCDWriter->setCurrentIndex(writers.isEmpty() ? -1 : 0);
    if (writers.isEmpty())
        cbCD->setChecked(false);
    cbCD->setEnabled(!writers.isEmpty());
    // Passing nullptr only brings the disc settings' enabled state in line and clears neither box.
    Follow(nullptr);
}

void TDOWTransmissionChoice::Follow(QCheckBox* changed)
{
    // Ticking one clears the other; unticking leaves both clear, which Next refuses.
    if (changed && changed->isChecked()) {
        QCheckBox* other = changed == cbCD ? cbInternet : cbCD;
        // Blocking the other box's signals keeps its toggle from calling Follow again.
        const QSignalBlocker quiet(other);
        other->setChecked(false);
    }
    DiscOptions->setEnabled(cbCD->isChecked());
}

void TDOWTransmissionChoice::NextClick()
{
    if (!cbCD->isChecked() && !cbInternet->isChecked()) {
        ShowMessageDialog(Text(24424), mkInformation, mbOK);
        return;
    }
    Close(NextPageResult);
}

void TDOWTransmissionChoice::StoreData()
{
    // Erasing counts only with the disc chosen, e.g. erase ticked with internet chosen stores
    // false.
    Data.EraseCd = cbCD->isChecked() && cbErasePrior->isChecked();
}

} // namespace ovo
