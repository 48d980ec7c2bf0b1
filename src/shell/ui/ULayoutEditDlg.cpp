/*
 * Builds the dialog that shows one page of a template item at a time. A grey stage holds the
 * previewer, which is attached to the layout in the constructor and scaled to fit the current
 * page. A button row pages through the item, turns the selected picture and closes the dialog.
 * done detaches the previewer once and passes on whether the dialog was accepted; if done never
 * ran, the destructor detaches without keeping changes. ShowPage clamps the page, updates the
 * label and buttons and places the previewer again, and resizeEvent repeats that placing.
 */
#include "shell/ui/ULayoutEditDlg.h"

#include "environment/LanguageManager.h"
#include "environment/ui/UTranslate.h"
#include "templates/ULayoutInformation.h"
#include "templates/ui/UBereich.h"
#include "templates/ui/ULayoutPreviewer.h"
#include "templates/ui/UPASelector.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace ovo {

TLayoutEditDlg::TLayoutEditDlg(TLayoutInformation& layout, QWidget* parent)
    : QDialog(parent)
    , Layout(layout)
{
    setObjectName(QStringLiteral("LayoutEditDlg"));
    setWindowTitle(layout.Template().Name.isEmpty() ? QStringLiteral("Ovo")
                                                    : layout.Template().Name);
    // The grey stage fills the space left around the page once the page is fitted by aspect ratio.
    Stage = new QWidget(this);
    Stage->setAutoFillBackground(true);
    QPalette grey = Stage->palette();
    grey.setColor(QPalette::Window, QColor(192, 192, 192));
    Stage->setPalette(grey);
    Previewer = new TLayoutPreviewer(Stage);
    PageLabel = new QLabel(this);
    PriorBtn = Tagged(new QPushButton(QStringLiteral("<")), "PriorBtn");
    NextBtn = Tagged(new QPushButton(QStringLiteral(">")), "NextBtn");
    TurnBtn = Tagged(new QPushButton(QStringLiteral("↻")), "TurnBtn");
    TurnBtn->setToolTip(TextOr(25336, QStringLiteral("Bild drehen")));
    OKBtn = Tagged(new QPushButton(QStringLiteral("OK")), "OKBtn", 25332);
    CancelBtn = Tagged(new QPushButton(QStringLiteral("Abbrechen")), "CancelBtn", 44);
    OKBtn->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(PriorBtn);
    buttons->addWidget(PageLabel);
    buttons->addWidget(NextBtn);
    buttons->addSpacing(16);
    buttons->addWidget(TurnBtn);
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* column = new QVBoxLayout(this);
    column->addWidget(Stage, 1);
    column->addLayout(buttons);

    // Prior and next ask for the page one off the current one; ShowPage clamps it, so a request
    // past either end stays on the first or last page.
    connect(PriorBtn, &QPushButton::clicked, this,
            [this] { ShowPage(Previewer->PageIndex() - 1); });
    connect(NextBtn, &QPushButton::clicked, this, [this] { ShowPage(Previewer->PageIndex() + 1); });
    // The turn acts only on a selected area whose template area is a customer area; with no
    // selection, or on any other area, the click does nothing.
    connect(TurnBtn, &QPushButton::clicked, this, [this] {
        if (TBereich* area = Previewer->SelectedArea())
            if (TLayoutInformation::IsCustomerArea(*area->TmplArea()))
                Previewer->rotateImageArea(area, 90);
    });
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Attach must come before ShowPage(1), because ShowPage reads the page count and
    // PlacePreviewer reads the template from the previewer.
    Previewer->Attach(layout);
    TranslateForm(this);
    // Without a primary screen, 1366×768 is assumed. The dialog is at most 900×1000 and keeps 40
    // and 60 pixels of the free area clear; for 1366×768 that gives 900×708.
    const QSize screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->availableSize()
                             : QSize(1366, 768);
    resize(std::min(900, screen.width() - 40), std::min(1000, screen.height() - 60));
    ShowPage(1);
}

TLayoutEditDlg::~TLayoutEditDlg()
{
    // Reached only when done never ran: the previewer is detached with false, so no changes are
    // kept.
    if (!Detached)
        Previewer->Detach(false);
}

void TLayoutEditDlg::done(int result)
{
    // Detached makes sure the previewer is detached only once, whether done runs again or the
    // destructor follows.
    if (!Detached) {
        Previewer->Detach(result == QDialog::Accepted);
        Detached = true;
    }
    QDialog::done(result);
}

void TLayoutEditDlg::ShowPage(int page)
{
    // The requested page is clamped to 1..count; with 3 pages, 0 becomes 1 and 4 becomes 3.
    const int count = Previewer->PageCount();
    // Pages past the last are not for the customer to add here.
    page = std::clamp(page, 1, count);
    Previewer->SetPageIndex(page);
    // Both placeholders in the text, translated or default, are replaced; page 2 of 3 gives "Seite
    // 2 von 3".
    PageLabel->setText(TextOr(6070, QStringLiteral("Seite $CURRENTPAGE von $TOTALPAGES"))
                           .replace(QStringLiteral("$CURRENTPAGE"), QString::number(page))
                           .replace(QStringLiteral("$TOTALPAGES"), QString::number(count)));
    // The buttons are disabled at the first and last page, so with a single page both are off.
    PriorBtn->setEnabled(page > 1);
    NextBtn->setEnabled(page < count);
    PlacePreviewer();
}

void TLayoutEditDlg::PlacePreviewer()
{
    // Nothing is placed before the previewer has a template, nor for a page size that is zero,
    // negative or NaN, since the negated comparisons also catch NaN.
    if (!Previewer->Template())
        return;
    // The page as large as the stage allows, in its own proportions.
    const QSizeF page = Previewer->Template()->PageSize(Previewer->PageIndex());
    if (!(page.width() > 0) || !(page.height() > 0))
        return;
    // Eight pixels stay free on each side. For example, a 210×297 page on a 616×716 stage has
    // 600×700 of room; the height limits the scale to about 2.357, giving 495×700, placed at x
    // (616−495)/2 = 60 and y (716−700)/2 = 8.
    const QSize room = Stage->size() - QSize(16, 16);
    const QSize fitted = page.scaled(QSizeF(room), Qt::KeepAspectRatio).toSize();
    Previewer->setGeometry(QRect(
        QPoint((Stage->width() - fitted.width()) / 2, (Stage->height() - fitted.height()) / 2),
        fitted));
}

void TLayoutEditDlg::resizeEvent(QResizeEvent* event)
{
    // The page is fitted again whenever the dialog changes size.
    QDialog::resizeEvent(event);
    PlacePreviewer();
}

} // namespace ovo
