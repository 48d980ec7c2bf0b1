#pragma once

#include "QX4Fixture.h"

#include "catalogue/UFees.h"
#include "environment/ui/UModal.h"
#include "ordering/UOrderWizardFlow.h"
#include "ordering/ui/UDOWBasic.h"
#include "transmission/UCountriesManagers.h"
#include "transmission/UMethodManagers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace ovo::test {

// Types the demo customer, Erika Müller of Köln, Germany, into a customer page.
inline void EnterGermanCustomer(QWidget& page)
{
    const auto type = [&page](const char* name, const char* text) {
        auto* edit = page.findChild<QLineEdit*>(QLatin1String(name));
        ASSERT_TRUE(edit) << name;
        edit->setText(QString::fromUtf8(text));
    };
    auto* land = page.findChild<QComboBox*>(QStringLiteral("custLandEdt"));
    ASSERT_TRUE(land);
    land->setCurrentIndex(land->findData(276));
    type("custFirstNameEdt", "Erika");
    type("custNameEdt", "Müller");
    type("custAddress1Edt", "Hauptstraße 5");
    type("custZipEdt", "50667");
    type("custCityEdt", "Köln");
    type("custEMailEdt", "erika@example.org");
}

// Wizard pages against a strict demo lab, the person in front of the screen played by a
// function that fills the shown page and clicks.
class WizardTest : public QX4Test {
protected:
    void SetUp() override
    {
        Fees.LoadFees(QString(), QStringLiteral(OVO_DEMO_LAB "/net/Fees.xml"));
        Host.Fees = &Fees;
        Host.Shop = &Shop;
        Host.Money = [](double value) {
            return QString::number(value, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','))
                   + QStringLiteral(" €");
        };
    }
    void TearDown() override
    {
        SetModalRunner(nullptr);
        ResetPaymentCountriesManager();
        ResetDeliveryCountriesManager();
        ResetDeliveryMethodManager();
        ResetPaymentMethodManager();
        QX4Test::TearDown();
    }

    // Shows the page coming from `direction`; `act` plays the customer. A page that stays
    // open after `act` (a failed check) sets StayedOpen and answers 3.
    int Run(TDOWBasic& page, int direction, const std::function<void(TDOWBasic&)>& act)
    {
        StayedOpen = false;
        Shown = false;
        SetModalRunner([&](QDialog& dialog) {
            Shown = true;
            dialog.setResult(0);
            dialog.show();
            act(page);
            if (dialog.isVisible()) {
                StayedOpen = true;
                dialog.hide();
                return int(CloseWizardResult);
            }
            return dialog.result();
        });
        return page.ShowPage(direction);
    }

    template <typename Control> static Control* Find(QWidget& page, const char* name)
    {
        auto* control = page.findChild<Control*>(QLatin1String(name));
        EXPECT_TRUE(control) << name;
        return control;
    }
    static void Type(QWidget& page, const char* name, const QString& text)
    {
        if (auto* edit = Find<QLineEdit>(page, name))
            edit->setText(text);
    }
    // Chooses the entry with that text; false when the box has none.
    static bool Choose(QWidget& page, const char* name, const QString& text)
    {
        auto* box = Find<QComboBox>(page, name);
        const int index = box ? box->findText(text) : -1;
        if (index >= 0)
            box->setCurrentIndex(index);
        return index >= 0;
    }
    static void Click(QWidget& page, const char* name)
    {
        if (auto* button = Find<QAbstractButton>(page, name))
            button->click();
    }

    TFeeList Fees;
    TWizardShop Shop;
    TWizardHost Host;
    TOrderWizardData Data;
    bool StayedOpen = false;
    bool Shown = false;
};

} // namespace ovo::test
