/*
 * Tests the price overview dialog. Fill turns a format list and the order costs into grid rows of
 * name, lowest price and footnote mark, followed by one row per nonzero cost, and fills a label
 * with footnotes naming the limit each mark stands for. The fixture's Named adds a format whose
 * name equals its key, Rows reads the name, price and mark columns of every row, and Costs
 * supplies two shipping costs, a payment cost of 0 and a flat fee. Further tests check the column
 * widths, the grid's height limit, and that clicks change nothing while Enter accepts the dialog.
 */
#include "catalogue/UPriceCalculation.h"
#include "catalogue/ui/UBasicPriceDlg.h"

#include "PriceFixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

using namespace ovo;
using ovo::test::MakeFormat;
using ovo::test::PriceTest;

namespace {

class PriceDlgTest : public PriceTest {
protected:
    TFormatSpecification* Named(const char* name, double price,
                                const std::vector<std::pair<int, double>>& tiers)
    {
        auto format = MakeFormat(QLatin1String(name), price, tiers);
        format->Name = QLatin1String(name);
        return Add(std::move(format));
    }

    // "name | price | mark" of every row.
    static QStringList Rows(const TBasicPriceDlg& dialog)
    {
        QStringList rows;
        const QTableWidget* grid = dialog.PriceGrid;
        for (int row = 0; row < grid->rowCount(); ++row) {
            QStringList cells;
            // Column 1 is skipped: it stays empty and gets no width.
            for (int column : {0, 2, 3})
                cells << grid->item(row, column)->text();
            rows << cells.join(QStringLiteral(" | "));
        }
        return rows;
    }

    static TOrderPrices Costs()
    {
        TOrderPrices prices;
        prices.Currency = QStringLiteral("EUR");
        // StartShippingCosts and ShippingPrice are both 4.95, which gives two shipping rows; the
        // StartPaymentCosts of 0 gives none.
        prices.StartShippingCosts = 4.95;
        prices.ShippingPrice = 4.95;
        prices.StartPaymentCosts = 0;
        prices.FlatFee = 1.50;
        return prices;
    }
};

} // namespace

TEST_F(PriceDlgTest, EveryFormatFromItsLowestPriceWithFootnotes)
{
    // Each format shows its lowest price, reached at its highest offered limit. That limit is 500
    // for both photo formats, so they share the mark *.
    Named("9 x 13", 0.25, {{50, 0.21}, {100, 0.18}, {250, 0.15}, {500, 0.12}});
    Named("10 x 15", 0.29, {{50, 0.24}, {100, 0.19}, {250, 0.16}, {500, 0.13}});
    Named("Poster", 12.90, {{3, 11.90}});
    Named("Tasse", 12.99, {})->MinimumCount = 2;
    // The second tier has a price but no limit: it never starts, so it is not offered.
    Named("Kalender", 19.95, {{5, 17.95}, {0, 15.00}});

    // Marks are handed out in order of first appearance, not by size of limit: 500 gets *, 3 gets
    // **, and 5 gets ***.
    TBasicPriceDlg dialog;
    dialog.Fill(FormatList(), Costs());
    EXPECT_EQ(Rows(dialog), QStringList({
                                "9 x 13 | ab 0.12 | *",
                                "10 x 15 | ab 0.13 | *",
                                "Poster | ab 11.90 | **",
                                "Tasse (mindestens 2 St\u00fcck) | ab 12.99 | ",
                                "Kalender | ab 17.95 | ***",
                                "Versandkosten | 4.95 EUR | ",
                                "Versandkosten bei Postversand | 4.95 EUR | ",
                                "Bearbeitungspauschale | 1.50 EUR | ",
                            }))
        << "costs of 0 get no row; the two shipping rows told apart; a minimum told";
    const QStringList footnotes = {QStringLiteral("* ab 500 Abz\u00fcgen"),
                                   QStringLiteral("** ab 3 Abz\u00fcgen"),
                                   QStringLiteral("*** ab 5 Abz\u00fcgen")};
    // The label shows the footnotes joined by newlines and is shown only when there are any.
    EXPECT_EQ(dialog.Footnotes(), footnotes);
    EXPECT_EQ(dialog.lblFootnotes->text(), footnotes.join(QLatin1Char('\n')));
    EXPECT_FALSE(dialog.lblFootnotes->isHidden());
    EXPECT_EQ(dialog.PriceGrid->item(0, 1)->text(), QString()) << "the spare column";
}

TEST_F(PriceDlgTest, MoreThanThreeLimitsAreNumbered)
{
    // Four distinct limits are more than the three star marks, so every mark is numbered; E
    // repeats B's limit of 20 and reuses (2).
    Named("A", 1.00, {{10, 0.90}});
    Named("B", 1.00, {{20, 0.80}});
    Named("C", 1.00, {{10, 0.90}, {30, 0.70}});
    Named("D", 1.00, {{40, 0.60}});
    Named("E", 1.00, {{20, 0.80}});

    TBasicPriceDlg dialog;
    dialog.Fill(FormatList(), TOrderPrices());
    EXPECT_EQ(Rows(dialog),
              QStringList({"A | ab 0.90 | (1)", "B | ab 0.80 | (2)", "C | ab 0.70 | (3)",
                           "D | ab 0.60 | (4)", "E | ab 0.80 | (2)"}));
    EXPECT_EQ(dialog.Footnotes(), QStringList({QStringLiteral("(1) ab 10 Abz\u00fcgen"),
                                               QStringLiteral("(2) ab 20 Abz\u00fcgen"),
                                               QStringLiteral("(3) ab 30 Abz\u00fcgen"),
                                               QStringLiteral("(4) ab 40 Abz\u00fcgen")}));

    // Filling again with nothing clears the rows and footnotes and hides the label.
    dialog.Fill({}, TOrderPrices());
    EXPECT_EQ(dialog.PriceGrid->rowCount(), 0) << "a refill starts empty";
    EXPECT_TRUE(dialog.Footnotes().isEmpty());
    EXPECT_TRUE(dialog.lblFootnotes->isHidden());
}

TEST_F(PriceDlgTest, ColumnsShareTheGridByTheRules)
{
    Named("A", 1.00, {{10, 0.90}});
    Named("B", 2.00, {});
    TBasicPriceDlg dialog;
    dialog.Fill(FormatList(), TOrderPrices());
    // The dialog has to be shown and its events processed before the viewport has its final width.
    dialog.resize(800, 500);
    dialog.show();
    QApplication::processEvents();

    const struct {
        bool Footnotes;
        int Price, Mark; // percent of the grid
    } rules[] = {{true, 30, 15}, {false, 35, 10}};
    for (const auto& rule : rules) {
        if (!rule.Footnotes) {
            // Only B, which has no tiers, so it has no mark and there are no footnotes.
            dialog.Fill({Formats.back().get()}, TOrderPrices());
            QApplication::processEvents();
        }
        ASSERT_EQ(dialog.Footnotes().isEmpty(), !rule.Footnotes);
        const QTableWidget* grid = dialog.PriceGrid;
        const int width = grid->viewport()->width();
        ASSERT_GT(width, 300);
        EXPECT_EQ(grid->columnWidth(0), width * 55 / 100) << rule.Footnotes;
        EXPECT_EQ(grid->columnWidth(1), 0) << rule.Footnotes;
        EXPECT_EQ(grid->columnWidth(2), width * rule.Price / 100) << rule.Footnotes;
        EXPECT_EQ(grid->columnWidth(3), width * rule.Mark / 100) << rule.Footnotes;
    }

    // After a resize the widths are computed again from the new viewport width.
    dialog.resize(600, 500);
    QApplication::processEvents();
    EXPECT_EQ(dialog.PriceGrid->columnWidth(0), dialog.PriceGrid->viewport()->width() * 55 / 100)
        << "the columns follow the grid";
}

TEST_F(PriceDlgTest, TwentyRowsShowThenTheGridScrolls)
{
    for (int n = 0; n < 25; ++n)
        Named(QByteArray::number(n).constData(), 1.00 + n, {});
    TBasicPriceDlg dialog;
    dialog.Fill(FormatList(), TOrderPrices());
    const QTableWidget* grid = dialog.PriceGrid;
    const int row = grid->verticalHeader()->defaultSectionSize();
    // Fill sets the grid's height before the dialog is shown: at most MaxVisibleRows rows plus the
    // frame, so the remaining rows need the scroll bar.
    EXPECT_EQ(grid->height(), TBasicPriceDlg::MaxVisibleRows * row + 2 * grid->frameWidth());
    dialog.show();
    QApplication::processEvents();
    EXPECT_GT(grid->verticalScrollBar()->maximum(), 0);

    // With 3 rows the height shrinks to fit them.
    dialog.Fill(FormatList().mid(0, 3), TOrderPrices());
    EXPECT_EQ(grid->height(), 3 * row + 2 * grid->frameWidth());
}

TEST_F(PriceDlgTest, EnterClosesAndClicksChangeNothing)
{
    Named("A", 1.00, {{10, 0.90}});
    TBasicPriceDlg dialog;
    dialog.Fill(FormatList(), TOrderPrices());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Preise und Artikel"));
    // The Tag properties are read as integers: 1100 on the dialog and 32 on the continue button.
    EXPECT_EQ(dialog.property("Tag").toInt(), 1100);
    EXPECT_EQ(dialog.btnContinue->text(), QStringLiteral("Weiter"));
    EXPECT_EQ(dialog.btnContinue->property("Tag").toInt(), 32);
    dialog.show();
    QApplication::processEvents();

    QTableWidget* grid = dialog.PriceGrid;
    const QPoint cell = grid->visualItemRect(grid->item(0, 0)).center();
    // A press, a release and a double click on the first cell, sent straight to the viewport.
    for (QEvent::Type type :
         {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick}) {
        QMouseEvent click(type, cell, grid->viewport()->mapToGlobal(cell), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &click);
    }
    // No selection and no editor result, the dialog stays open, and the text is unchanged.
    EXPECT_TRUE(grid->selectedItems().isEmpty());
    EXPECT_TRUE(grid->findChildren<QLineEdit*>().isEmpty()) << "no editor opened";
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(grid->item(0, 0)->text(), "A");

    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Enter, sent to the grid itself rather than to the dialog, closes the dialog as accepted.
    QApplication::sendEvent(grid, &enter);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
