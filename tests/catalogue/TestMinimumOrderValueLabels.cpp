/*
 * Tests MinimumOrderValueReached on boundary values, and TMinimumOrderValueObserver filling every
 * registered label with the minimum order text in the catalogue currency, hiding the labels when
 * there is no minimum and passing over deleted ones.
 */
#include "catalogue/UPriceCalculation.h"

#include "PriceFixture.h"

#include <QLabel>
#include <QWidget>

using namespace ovo;
using ovo::test::PriceTest;

TEST_F(PriceTest, MinimumOrderValueAndItsLabels)
{
    const struct {
        double Minimum, Current;
        bool Reached;
    } cases[] = {{0, 0, true}, {-1, 0, true}, {5, 4.99, false}, {5, 5, true}, {5, 7, true}};
    for (const auto& c : cases)
        EXPECT_EQ(MinimumOrderValueReached(c.Minimum, c.Current), c.Reached)
            << c.Minimum << " " << c.Current;

    Catalogue().Info.currency = QStringLiteral("EUR");
    QWidget panel;
    auto* below = new QLabel(&panel);
    auto* other = new QLabel(&panel);
    TMinimumOrderValueObserver observer;
    observer.Register(below);
    observer.Register(other);
    // The label is registered a second time, and its text must still be right.
    observer.Register(below);
    observer.Refresh(5.00, 3.20);
    EXPECT_FALSE(below->isHidden());
    EXPECT_EQ(below->text(), QStringLiteral("Mindestbestellwert: 5.00 EUR \u2013 Ihr aktueller "
                                            "Bestellwert: 3.20 EUR"));
    EXPECT_EQ(other->text(), below->text());
    observer.Refresh(5.00, 5.00);
    EXPECT_EQ(below->text(), QStringLiteral("Mindestbestellwert von 5.00 EUR erreicht "
                                            "(aktueller Bestellwert: 5.00 EUR)"));
    // A zero minimum hides the labels.
    observer.Refresh(0, 5.00);
    EXPECT_TRUE(below->isHidden()) << "no minimum, no label";
    delete other; // a label that is gone is passed over
    // The deleted label must not be touched, and the remaining label is shown again.
    observer.Refresh(5.00, 1.00);
    EXPECT_FALSE(below->isHidden());
}
