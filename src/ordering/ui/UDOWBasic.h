#pragma once

#include "UWizardHost.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ovo {

// A page of the order wizard: a modal form with back, next and abort that keeps its entries in
// the settings tree between orders.
class TDOWBasic : public QDialog {
    Q_OBJECT
public:
    TDOWBasic(TOrderWizardData& data, TWizardHost& host, QWidget* parent = nullptr);

    // Prepares the page and runs it; answers a page result (1 next, 2 back, 3 close).
    virtual int ShowPage(int direction);
    virtual void PreparePage() {}

    // One value per named control under RegistrySection; controls named "cc..." never.
    void LoadEntries();
    void SaveEntries();

    QString RegistrySection = QStringLiteral("Customer");

    QLabel* Headline;
    QWidget* Body; // the page's own controls
    QPushButton* btnBack;
    QPushButton* btnNext;
    QPushButton* btnAbort;

protected:
    // Before the page is run: its entries and what follows from them.
    virtual void ShowEntries() { LoadEntries(); }
    // Checks the page and closes it; a failed check keeps it open.
    virtual void NextClick() { Close(1); }
    virtual void BackClick() { Close(2); }
    // Abort, Escape and the window's close button.
    virtual void AbortClick() { Close(3); }
    // Hands the entries to the order data, keeps them and ends the page with the result.
    void Close(int result);
    // Copies the controls into the order data; every page that has data overrides it.
    virtual void StoreData() {}
    void reject() override;

    TOrderWizardData& Data;
    TWizardHost& Host;
};

} // namespace ovo
