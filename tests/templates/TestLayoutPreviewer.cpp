// The previewer over an order item's layout: what it lets the customer change, and what the
// layout keeps when it lets go.
#include "templates/ULayoutInformation.h"
#include "templates/ui/UBereich.h"
#include "templates/ui/ULayoutPreviewer.h"
#include "templates/ui/UPASelector.h"

#include "pictures/UImagePool.h"
#include "pictures/ui/UImagePool.h"

#include "TempEnvironment.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

namespace ovo {
namespace {

// Page 1: a customer area, the item's own picture (fixed), a fixed decoration; page 2: one
// customer area.
QByteArray TwoPageLayout()
{
    // Every area is 4x3 cm; the Editable and PoolImage flags alone tell the customer's area, the
    // item's own picture (PoolImage 1) and the decoration apart.
    auto image = [](double left, double top, bool editable, int poolImage) {
        return QStringLiteral("<Image ID=\"3\" Editable=\"%1\" PoolImage=\"%2\" AreaNr=\"1\">"
                              "<Position Left=\"%3cm\" Top=\"%4cm\" Height=\"3.00cm\" "
                              "Width=\"4.00cm\" Z-Index=\"2\"/><Value ImageAngle=\"0\"></Value>"
                              "</Image>")
            .arg(editable ? 1 : 0)
            .arg(poolImage)
            .arg(left)
            .arg(top);
    };
    // In stacking order the image areas are 0 customer, 1 own picture and 2 decoration on page 1,
    // then 3 customer on page 2; Control(n) and Image(n) rely on this order.
    const QString pages = QStringLiteral("<Page Nr=\"1\" Width=\"10.00cm\" Height=\"15.00cm\">")
                          + image(1, 1, true, 0) + image(1, 5, false, 1) + image(1, 9, false, 0)
                          + QStringLiteral("</Page><Page Nr=\"2\" Width=\"10.00cm\" "
                                           "Height=\"15.00cm\">")
                          + image(1, 1, true, 0) + QStringLiteral("</Page>");
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Layout><Specification "
                          "ID=\"7\"><Position Width=\"10.00cm\" Height=\"15.00cm\"/>"
                          "</Specification><Pages>%1</Pages></Layout>\n")
        .arg(pages)
        .toUtf8();
}

class LayoutPreviewerTest : public test::OvoTest {
protected:
    LayoutPreviewerTest()
    {
        // Each test gets a fresh layout in tmp/1, and the previewer is sized and shown before any
        // test attaches it.
        Layout = std::make_unique<TLayoutInformation>(
            Env.WriteFile(QStringLiteral("tmp/1/layout.xml"), TwoPageLayout()));
        Previewer.resize(400, 600);
        Previewer.show();
    }
    QString Picture(const QString& name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        const QString path = Env.Root() + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(path, "JPEG"));
        return path;
    }
    // A tray drag onto the control; whether its area holds a picture then.
    bool Drop(TBereich* target, const QString& file)
    {
        // The unique_ptr keeps the mime data alive across both events, since neither event takes
        // ownership of it.
        std::unique_ptr<QMimeData> data(PoolDragData({std::make_shared<TImagePoolEntry>(file)}));
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // A control that rejects the enter event never gets the drop, so the result is false.
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return target->TmplArea()->Picture != nullptr;
    }
    // The image areas in stacking order (pages have an area of their own too).
    TPATemplateArea* Image(const TPATemplate& layout, int index) const
    {
        // index counts down only on image areas, so page areas are passed over; for example, index
        // 2 returns the page 1 decoration, and too large an index gives nullptr.
        for (const auto& area : layout.Areas)
            if (area->Kind == akImage && index-- == 0)
                return area.get();
        return nullptr;
    }
    TBereich* Control(int index) const
    {
        // Looks up the control shown for the image area of the previewer's own template, not the
        // layout's.
        return Previewer.ControlOf(Image(*Previewer.Template(), index));
    }

    // Members are destroyed in reverse order, so Previewer goes before the layout it may still be
    // attached to.
    std::unique_ptr<TLayoutInformation> Layout;
    TLayoutPreviewer Previewer;
};

TEST_F(LayoutPreviewerTest, StartsReadOnlyAndEditsWhatIsAttached)
{
    EXPECT_TRUE(Previewer.ReadOnly());
    EXPECT_FALSE(Previewer.PreviewMode());
    EXPECT_FALSE(Previewer.State.EnableUndo);
    EXPECT_FALSE(Previewer.HelpLines);
    EXPECT_EQ(Previewer.getPagesPerPage(), 1);
    EXPECT_EQ(Previewer.getLayoutType(), 1);

    Previewer.Attach(*Layout);
    EXPECT_FALSE(Previewer.ReadOnly());
    EXPECT_EQ(&Layout->Template(), Previewer.Template()) << "the layout works on the shown copy";
    // The item's own picture area is shown selected, without the focus mark or rotation.
    ASSERT_EQ(Previewer.Selector()->Items().size(), 1);
    // Control(1) is the item's own picture area, and it is the only selected item.
    EXPECT_EQ(Previewer.Selector()->Items().front(), Control(1));
    EXPECT_FALSE(Previewer.Selector()->Focused);
    for (const TSelectorHandle& handle : Previewer.Selector()->Handles())
        EXPECT_NE(handle.Style, dsRotate);
}

TEST_F(LayoutPreviewerTest, OnlyTheCustomersAreasTakePicturesAndDetachKeepsThemWhenAsked)
{
    const QString file = Picture(QStringLiteral("a.jpg"), 1200, 800);
    // Both passes reuse one previewer and layout: the first detaches without keeping and clears
    // the area, the second keeps the picture.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "dropped");
        Previewer.Attach(*Layout);
        // Only area 0 accepts the drag enter; the item's own area and the decoration refuse it.
        EXPECT_FALSE(Drop(Control(1), file)) << "the item's own picture";
        EXPECT_FALSE(Drop(Control(2), file)) << "a fixed area";
        ASSERT_TRUE(Drop(Control(0), file));
        ASSERT_TRUE(Image(Layout->Template(), 0)->Picture);
        Previewer.Detach(keep);
        EXPECT_EQ(Previewer.Attached(), nullptr);
        // After Detach, the picture remains in the layout's template only when keep was true.
        EXPECT_EQ(Image(Layout->Template(), 0)->Picture != nullptr, keep);
    }
    EXPECT_EQ(Image(Layout->Template(), 0)->Picture->FileName, file);
    EXPECT_TRUE(Layout->Template().Changed);
}

TEST_F(LayoutPreviewerTest, TurnedPicturesGetANewCropAndTurnBackOnUndo)
{
    Previewer.Attach(*Layout);
    ASSERT_TRUE(Drop(Control(0), Picture(QStringLiteral("a.jpg"), 1200, 800)));
    TPATemplateArea& area = *Image(*Previewer.Template(), 0);
    const QRect before = area.Crop;
    // Turned by 90 degrees the picture is 800x1200; a 4:3 crop takes the whole width 800 with
    // height 800*3/4 = 600, centred vertically at y = (1200-600)/2 = 300.
    Previewer.rotateImageArea(Control(0), 90);
    EXPECT_EQ(area.Picture->ImageAngle, 90);
    // 4 x 3 of the turned 800 x 1200 picture: its whole width.
    EXPECT_EQ(area.Crop.width(), 800);
    EXPECT_EQ(area.Crop.height(), 600);
    EXPECT_EQ(area.Crop.y(), 300);
    // 90 - 90 + 180 leaves 180, and undo then returns to the angle and crop from before the first
    // turn, not only the last one.
    Previewer.rotateImageArea(Control(0), -90);
    Previewer.rotateImageArea(Control(0), 180);
    EXPECT_EQ(area.Picture->ImageAngle, 180);
    Previewer.undoImageRotations();
    EXPECT_EQ(area.Picture->ImageAngle, 0);
    EXPECT_EQ(area.Crop, before);
}

TEST_F(LayoutPreviewerTest, ABackgroundColourHoldsForItsPageAlone)
{
    Previewer.Attach(*Layout);
    // Only page 2 gets a background entry, so page 1 still returns nullptr, and the shown template
    // is marked Changed.
    Previewer.setBackgroundColor(2, Qt::yellow);
    const TPATemplate& shown = *Previewer.Template();
    ASSERT_NE(shown.BackgroundFor(2), nullptr);
    EXPECT_EQ(shown.BackgroundFor(2)->Color, QColor(Qt::yellow));
    EXPECT_EQ(shown.BackgroundFor(1), nullptr);
    EXPECT_TRUE(shown.Changed);
}

} // namespace
} // namespace ovo
