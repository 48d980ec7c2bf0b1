/*
 * Gives every wizard page its frame: a headline, a body and the abort, back and next buttons, run
 * as a modal dialog. ShowPage prepares the page, loads its entries and runs it. Each button ends
 * the page through Close, which stores the page's data, writes the controls to the settings tree
 * and ends with 1, 2 or 3. Escape and the window's close button go through reject to the abort
 * path.
 */
#include "UDOWBasic.h"

#include "environment/LanguageManager.h"
#include "environment/USettings.h"
#include "environment/ui/UModal.h"
#include "environment/ui/UTranslate.h"
#include "ordering/UOrderWizardFlow.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ovo {

namespace {

// Card fields and the terms boxes: never written, never read.
bool Kept(const QWidget* control)
{
    // Unnamed controls are skipped as well, since the object name is the settings key.
    const QString name = control->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("cc"));
}

} // namespace

TDOWBasic::TDOWBasic(TOrderWizardData& data, TWizardHost& host, QWidget* parent)
    : QDialog(parent)
    , Data(data)
    , Host(host)
{
    setModal(true);
    setWindowTitle(TextOr(25294, QStringLiteral("Bestellung")));
    setMinimumWidth(620);
    Headline = new QLabel;
    Headline->setObjectName(QStringLiteral("Headline"));
    Headline->setWordWrap(true);
    QFont bold = Headline->font();
    bold.setBold(true);
    // The headline is bold and a quarter larger than the dialog's font.
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    Headline->setFont(bold);
    Body = new QWidget;
    Body->setObjectName(QStringLiteral("Body"));
    btnBack = Tagged(new QPushButton(QStringLiteral("zurück")), "btnBack", 25002);
    btnNext = Tagged(new QPushButton(QStringLiteral("weiter")), "btnNext", 25001);
    btnAbort = Tagged(new QPushButton(QStringLiteral("Abort")), "btnAbort", 25003);
    btnNext->setDefault(true);
    connect(btnNext, &QPushButton::clicked, this, [this] { NextClick(); });
    connect(btnBack, &QPushButton::clicked, this, [this] { BackClick(); });
    connect(btnAbort, &QPushButton::clicked, this, [this] { AbortClick(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAbort);
    buttons->addStretch();
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Headline);
    layout->addSpacing(6);
    layout->addWidget(Body, 1);
    layout->addLayout(buttons);
}

int TDOWBasic::ShowPage(int direction)
{
    Q_UNUSED(direction);
    PreparePage();
    ShowEntries();
    const int result = ExecModal(*this);
    // A rejected run counts as closing the wizard.
    return result == QDialog::Rejected ? int(CloseWizardResult) : result;
}

void TDOWBasic::Close(int result)
{
    // StoreData reads the controls before done ends the dialog, and the entries are saved on back
    // and abort as well as on next.
    StoreData();
    SaveEntries();
    done(result);
}

void TDOWBasic::reject()
{
    // Escape takes the abort path, so the entries are stored before the dialog ends.
    AbortClick();
}

void TDOWBasic::LoadEntries()
{
    const TSettingsTree tree;
    for (QWidget* control : findChildren<QWidget*>()) {
        // A control with no stored value keeps what it shows, so the first order shows the
        // defaults.
        if (!Kept(control) || !tree.ValueExists(RegistrySection, control->objectName()))
            continue;
        const QString name = control->objectName();
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            edit->setText(tree.ReadString(RegistrySection, name, QString()));
        } else if (auto* box = qobject_cast<QComboBox*>(control)) {
            // An index outside the current items is ignored, e.g. a stored 4 when the box holds 3
            // entries.
            const int index = tree.ReadInteger(RegistrySection, name, -1);
            if (index >= 0 && index < box->count())
                box->setCurrentIndex(index);
        } else if (auto* mark = qobject_cast<QAbstractButton*>(control);
                   mark && mark->isCheckable()) {
            mark->setChecked(tree.ReadBool(RegistrySection, name, false));
        }
    }
}

void TDOWBasic::SaveEntries()
{
    TSettingsTree tree;
    for (QWidget* control : findChildren<QWidget*>()) {
        if (!Kept(control))
            continue;
        const QString name = control->objectName();
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            // An editable box's own line edit is kept as the box's index.
            if (!qobject_cast<QComboBox*>(edit->parentWidget()))
                tree.WriteString(RegistrySection, name, edit->text());
        } else if (auto* box = qobject_cast<QComboBox*>(control)) {
            // -1 is written when nothing is chosen, and LoadEntries then leaves that box as it is.
            tree.WriteInteger(RegistrySection, name, box->currentIndex());
        } else if (auto* mark = qobject_cast<QAbstractButton*>(control);
                   mark && mark->isCheckable()) {
            tree.WriteBool(RegistrySection, name, mark->isChecked());
        }
    }
    // Synced once, after all values are written.
    tree.Sync();
}

} // namespace ovo
