/*
 * Checks that the address verificator, given a hint presenter, marks the empty city field and the
 * name field that holds only spaces with tooltip labels laid over those fields, and that the
 * labels later close and are deleted. The empty second address line gets no hint. The hint labels
 * are found among the visible top-level widgets by the object name HintWindow, so the test relies
 * on the presenter giving them that name.
 */
#include "environment/LanguageManager.h"
#include "ordering/ui/UHintWindow.h"

#include "HintHelpers.h"
#include "TempEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

using namespace ovo;
using ovo::test::OvoTest;
using ovo::test::WaitForHintsClosed;

namespace {

// Only visible widgets count, so a hint that has been hidden but not yet deleted is already
// missing from the list.
QList<QLabel*> HintWindows()
{
    QList<QLabel*> hints;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("HintWindow") && widget->isVisible())
            hints << qobject_cast<QLabel*>(widget);
    return hints;
}

class HintWindowTest : public OvoTest {};

} // namespace

TEST_F(HintWindowTest, StandAtTheMarkedFieldsAndCloseAgain)
{
    // The language definition is put in place before any hint is made, so the hint text and
    // Text(24081) come from the same file.
    QFile::copy(QStringLiteral(OVO_SOURCE_DIR "/data/lab/lang.def.DE"),
                Env.ProgramDir() + QStringLiteral("/lang.def"));
    QWidget form;
    form.setObjectName(QStringLiteral("DOWCustomer"));
    auto* layout = new QVBoxLayout(&form);
    const auto edit = [&](const char* name, const char* text) {
        auto* field = new QLineEdit(QString::fromUtf8(text), &form);
        field->setObjectName(QLatin1String(name));
        layout->addWidget(field);
        return field;
    };
    QLineEdit* firstName = edit("custFirstNameEdt", "Eva");
    auto* state = new QComboBox(&form);
    layout->addWidget(state);
    QLineEdit* email = edit("custEmailEdt", "eva@example.org");
    QLineEdit* city = edit("custCityEdt", "");
    QLineEdit* zip = edit("custZipEdt", "24103");
    QLineEdit* address2 = edit("custAddress2Edt", "");
    QLineEdit* street = edit("custStreetEdt", "Weg 1");
    QLineEdit* name = edit("custNameEdt", "   ");
    // The form is sized and shown so that mapToGlobal gives the real screen positions that the
    // geometry check compares against.
    form.resize(300, 400);
    form.show();

    THintWindowPresenter presenter;
    TAddressVerificator verificator;
    verificator.SetHintPresenter(&presenter);
    // CheckAddress fails because of the empty city and the blank name, and the presenter shows one
    // hint for each of them.
    EXPECT_FALSE(verificator.CheckAddress(nullptr, firstName, state, email, city, zip, address2,
                                          street, name));

    const QList<QLabel*> hints = HintWindows();
    ASSERT_EQ(hints.size(), 2);
    // A QPointer turns null when its label is destroyed, which the last loop uses to prove that
    // the closed hints were deleted.
    QList<QPointer<QLabel>> watched;
    for (QLabel* hint : hints) {
        watched << hint;
        EXPECT_EQ(hint->text(), Text(24081));
        EXPECT_TRUE(hint->windowFlags().testFlag(Qt::ToolTip));
    }
    // Each stands at its field's screen position with the field's width.
    const auto at = [&](QLineEdit* field) {
        for (QLabel* hint : hints)
            if (hint->geometry().topLeft() == field->mapToGlobal(QPoint(0, 0))
                && hint->width() == field->width())
                return true;
        return false;
    };
    EXPECT_TRUE(at(city));
    EXPECT_TRUE(at(name));

    // Closed hints are removed through deferred deletion. With no event loop running here, those
    // deletions are delivered by hand before the checks.
    ASSERT_TRUE(WaitForHintsClosed(verificator));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(HintWindows().isEmpty());
    for (const QPointer<QLabel>& hint : watched)
        EXPECT_TRUE(hint.isNull()) << "a closed hint is deleted";
}
