/*
 * Builds the first dialog of the store front locator, together with the caption and button row
 * that both locator dialogs share. The dialog asks for mail or pickup through an exclusive button
 * group, then for a country, zip and city. The state row stays hidden. FillCountries keeps its
 * list so that CountryId can map the box's index back to a country. The getters read the controls
 * as they stand, normally after the dialog has closed.
 */
#include "UDSFLSimpleStart.h"

#include "environment/ui/UTranslate.h"
#include "ordering/UOrderWizardFlow.h"
#include "transmission/USFLManager.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ovo {

QLabel* LocatorCaption()
{
    QLabel* caption = Tagged(new QLabel(QStringLiteral("Storefrontlocator")), "lblCaption", 25300);
    QFont bold = caption->font();
    bold.setBold(true);
    // The caption is bold and a quarter larger than the default font, e.g. 8 points become 10.
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    caption->setFont(bold);
    return caption;
}

QHBoxLayout* LocatorButtons(QDialog& dialog, QPushButton*& next, QPushButton*& back,
                            QPushButton*& abort)
{
    // The pointer references hand the new buttons back to the caller's members.
    next = Tagged(new QPushButton(QStringLiteral("Weiter")), "btnNext", 25001);
    back = Tagged(new QPushButton(QStringLiteral("Zurück")), "btnBack", 25002);
    abort = Tagged(new QPushButton(QStringLiteral("Abbrechen")), "btnAbort", 25003);
    next->setDefault(true);
    // The distinct results let the caller tell next from back by what exec returns. With the
    // dialog as context, the connections end together with it.
    QObject::connect(next, &QPushButton::clicked, &dialog,
                     [&dialog] { dialog.done(NextPageResult); });
    QObject::connect(back, &QPushButton::clicked, &dialog,
                     [&dialog] { dialog.done(PreviousPageResult); });
    // Abort rejects, so it shares the result of closing the window.
    QObject::connect(abort, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(abort);
    buttons->addStretch();
    buttons->addWidget(back);
    buttons->addWidget(next);
    return buttons;
}

TDSFLSimpleStart::TDSFLSimpleStart(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DSFLSimpleStart"));
    setProperty("Tag", 23301);
    setWindowTitle(QStringLiteral("Händler in Ihrer Nähe finden"));
    setModal(true);
    setMinimumWidth(520);

    lblCaption = LocatorCaption();
    lblDescription = WrappedLabel(QStringLiteral("Wie möchten Sie Ihre Bestellung erhalten? "
                                                 "Wählen Sie Ihr Land und geben Sie Postleitzahl "
                                                 "oder Ort an, dann suchen wir passende Händler."),
                                  "lblDescription", 25301);
    cbMailorder = Tagged(new QCheckBox(QStringLiteral("i want my order be sent by mail")),
                         "cbMailorder", 25302);
    cbPickup = Tagged(new QCheckBox(QStringLiteral("i want to pickup my order at a local dealer")),
                      "cbPickup", 25303);
    // Check boxes to look at, a choice of one to use.
    Retrievals = new QButtonGroup(this);
    // Exclusivity makes the two check boxes behave as radio buttons, with mail ticked at the
    // start.
    Retrievals->setExclusive(true);
    Retrievals->addButton(cbMailorder, TSFLManager::MailRetrieval);
    Retrievals->addButton(cbPickup, TSFLManager::PickupRetrieval);
    cbMailorder->setChecked(true);

    custLandEdt = Tagged(new QComboBox, "custLandEdt");
    custLandEdt->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    custLandEdt->setMinimumContentsLength(20);
    lblState = Tagged(new QLabel(QStringLiteral("Bundesland:")), "lblState", 25305);
    custStateEdt = Tagged(new QComboBox, "custStateEdt");
    lblState->setVisible(false);
    custStateEdt->setVisible(false);
    custZipEdt = Tagged(new QLineEdit, "custZipEdt");
    // The zip and city lengths are capped at 16 and 64 characters.
    custZipEdt->setMaxLength(16);
    custCityEdt = Tagged(new QLineEdit, "custCityEdt");
    custCityEdt->setMaxLength(64);

    auto* place = new QFormLayout;
    place->addRow(Tagged(new QLabel(QStringLiteral("Land:")), "lblLand", 25304), custLandEdt);
    place->addRow(lblState, custStateEdt);
    place->addRow(Tagged(new QLabel(QStringLiteral("PLZ:")), "lblZip", 25306), custZipEdt);
    place->addRow(Tagged(new QLabel(QStringLiteral("Ort:")), "lblCity", 25307), custCityEdt);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblCaption);
    layout->addWidget(lblDescription);
    layout->addSpacing(6);
    layout->addWidget(cbMailorder);
    layout->addWidget(cbPickup);
    layout->addSpacing(6);
    layout->addLayout(place);
    layout->addStretch();
    layout->addLayout(LocatorButtons(*this, btnNext, btnBack, btnAbort));
    // Back is disabled here.
    btnBack->setEnabled(false);
    TranslateForm(this);
}

void TDSFLSimpleStart::FillCountries(const QList<TLand>& countries)
{
    Countries = countries;
    custLandEdt->clear();
    for (const TLand& land : Countries)
        custLandEdt->addItem(land.Name);
    // More than one country selects index 1, a single one index 0, and none -1, which leaves the
    // box empty; e.g. three countries select the second.
    custLandEdt->setCurrentIndex(Countries.size() > 1 ? 1 : Countries.size() - 1);
}

int TDSFLSimpleStart::Retrieval() const
{
    // Pickup is reported whenever mail is not ticked.
    return cbMailorder->isChecked() ? int(TSFLManager::MailRetrieval)
                                    : int(TSFLManager::PickupRetrieval);
}

int TDSFLSimpleStart::CountryId() const
{
    const int index = custLandEdt->currentIndex();
    // Returns -1 when nothing is selected or the index lies outside the kept list.
    return index >= 0 && index < Countries.size() ? Countries.at(index).Id : -1;
}

QString TDSFLSimpleStart::City() const
{
    // City and zip come back without surrounding blanks.
    return custCityEdt->text().trimmed();
}

QString TDSFLSimpleStart::Zip() const
{
    return custZipEdt->text().trimmed();
}

} // namespace ovo
