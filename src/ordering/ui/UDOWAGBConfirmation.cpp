/*
 * Builds the wizard page where the customer accepts the terms and the data-protection statement.
 * Each block has a hint, a button that opens the dealer's page and an acceptance box. PreparePage
 * shows the blocks the mode's bits ask for and unticks both boxes. Every toggle then runs
 * FollowBoxes, which enables next only when each shown block is ticked.
 */
#include "UDOWAGBConfirmation.h"

#include "environment/UIndividualization.h"
#include "environment/ui/UTranslate.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace ovo {

namespace {

// Only a web page is opened from the dealer's files.
void OpenPage(const QString& address)
{
    // Trimmed first, so spaces around the stored address don't hide the scheme; any other scheme
    // is ignored without a message.
    const QUrl url(address.trimmed());
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        QDesktopServices::openUrl(url);
}

} // namespace

TDOWAGBConfirmation::TDOWAGBConfirmation(TOrderWizardData& data, TWizardHost& host, QWidget* parent)
    : TDOWBasic(data, host, parent)
{
    setObjectName(QStringLiteral("DOWAGBConfirmation"));
    Headline->setText(QStringLiteral("Allgemeine Geschäftsbedingungen"));
    Headline->setProperty("Tag", 25225);
    lblHintAGB = WrappedLabel(QStringLiteral("Bitte lesen Sie unsere Allgemeinen "
                                             "Geschäftsbedingungen und bestätigen Sie sie."),
                              "lblHintAGB", 25226);
    btnShowAGB = Tagged(new QPushButton(QStringLiteral("AGB anzeigen")), "btnShowAGB", 25227);
    cccbAcceptAGB =
        Tagged(new QCheckBox(QStringLiteral("Ich habe die AGB gelesen und akzeptiere sie.")),
               "cccbAcceptAGB", 25228);
    lblHintDSB = WrappedLabel(QStringLiteral("Bitte lesen Sie unsere Datenschutzerklärung und "
                                             "bestätigen Sie sie."),
                              "lblHintDSB", 25292);
    btnShowDSB = Tagged(new QPushButton(QStringLiteral("Datenschutzerklärung anzeigen")),
                        "btnShowDSB", 25290);
    cccbAcceptDSB = Tagged(new QCheckBox(QStringLiteral("Ich habe die Datenschutzerklärung "
                                                        "gelesen und akzeptiere sie.")),
                           "cccbAcceptDSB", 25291);

    auto* layout = new QVBoxLayout(Body);
    layout->setContentsMargins(0, 0, 0, 0);
    // Each document gets the same block: the hint, the button held left by a stretch, the box,
    // then a 16-pixel gap.
    const auto block = [layout](QLabel* hint, QPushButton* show, QCheckBox* accept) {
        layout->addWidget(hint);
        auto* row = new QHBoxLayout;
        row->addWidget(show);
        row->addStretch();
        layout->addLayout(row);
        layout->addWidget(accept);
        layout->addSpacing(16);
    };
    block(lblHintAGB, btnShowAGB, cccbAcceptAGB);
    block(lblHintDSB, btnShowDSB, cccbAcceptDSB);
    layout->addStretch();

    // The address is read from Individualization on each click, not when the page is built.
    connect(btnShowAGB, &QPushButton::clicked, this, [] { OpenPage(Individualization().AgbUrl); });
    connect(btnShowDSB, &QPushButton::clicked, this, [] { OpenPage(Individualization().DsbUrl); });
    connect(cccbAcceptAGB, &QCheckBox::toggled, this, [this] { FollowBoxes(); });
    connect(cccbAcceptDSB, &QCheckBox::toggled, this, [this] { FollowBoxes(); });
    // Called last, so every tagged control above exists when the form is translated.
    TranslateForm(this);
}

void TDOWAGBConfirmation::PreparePage()
{
    // Mode 3 shows both blocks, 1 only the terms, 2 only the data-protection block, and 0 hides
    // both.
    const bool terms = (Mode & 1) != 0;
    const bool privacy = (Mode & 2) != 0;
    for (QWidget* control : {static_cast<QWidget*>(lblHintAGB), static_cast<QWidget*>(btnShowAGB),
                             static_cast<QWidget*>(cccbAcceptAGB)})
        control->setVisible(terms);
    for (QWidget* control : {static_cast<QWidget*>(lblHintDSB), static_cast<QWidget*>(btnShowDSB),
                             static_cast<QWidget*>(cccbAcceptDSB)})
        control->setVisible(privacy);
    // Acceptance is asked again each time the page is prepared. setChecked emits toggled only on a
    // change, so FollowBoxes is called explicitly afterwards.
    cccbAcceptAGB->setChecked(false);
    cccbAcceptDSB->setChecked(false);
    FollowBoxes();
}

void TDOWAGBConfirmation::FollowBoxes()
{
    // A block the mode hides counts as accepted, e.g. with mode 1 only the terms box must be
    // ticked.
    const bool terms = (Mode & 1) == 0 || cccbAcceptAGB->isChecked();
    const bool privacy = (Mode & 2) == 0 || cccbAcceptDSB->isChecked();
    btnNext->setEnabled(terms && privacy);
}

} // namespace ovo
