/*
 * Drives the picture editing form through a temporary demo installation with the German language
 * file and two print formats: 10 x 15, and a 13 cm format whose height can vary. Each test makes
 * real picture files with Photo, adds them to a fresh order list with Add, and opens the form on
 * one item with Open. It then clicks buttons or sends real mouse events to the crop frame with
 * Drag. The crop the form holds is compared with the item's stored crop, so a test can tell what
 * is only edited from what is kept. The form is built on the list, so every test must open the
 * form after the list exists and must drop the form first.
 */
#include "catalogue/UFormatSpecification.h"
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "environment/USettings.h"
#include "ordering/UOrderList.h"
#include "pictures/ui/UStretchHandle.h"
#include "shell/ui/UBasicEditPic.h"
#include "shell/ui/UOrderControls.h"

#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

using namespace ovo;
using ovo::test::OvoTest;
using ovo::test::TScriptedAnswerer;

namespace {

// Prints 10 x 15 and a 13 cm print from 15 to 20 cm high; real picture files.
class EditPicFormTest : public OvoTest {
protected:
    void SetUp() override
    {
        ovo::test::InstallQuietDemo(Env, QStringLiteral("CS_INTELLIGENTALWAYSCROP=1\r\n"));
        QFile german(Env.ProgramDir() + QStringLiteral("/lang.def.DE"));
        ASSERT_TRUE(german.open(QIODevice::ReadOnly));
        Env.WriteFile(QStringLiteral("program/lang.def"), german.readAll());
        ResetLanguageManager();
        Individualization(true);
        // Sizes are in millimetres: format 10 is 100 x 150, and format 60 is 130 wide with height
        // 180, height2 173 and a range of 150 to 200.
        Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/net/Formate.inf"),
                      "[1]\r\nid=10\r\nname=10 x 15\r\nprice=0.3\r\nwidth=100\r\nheight=150\r\n"
                      "[2]\r\nid=60\r\nname=13 x 15-20\r\nprice=0.5\r\nwidth=130\r\n"
                      "height=180\r\nheight2=173\r\nminheight=150\r\nmaxheight=200\r\n");
        ResetCatalogue();
        Catalogue().LoadCatalogue();
        // Each test starts with an empty list. Tests that need another list replace it after
        // resetting the form.
        List = std::make_unique<TOrderList>(Settings, PictureOpener(160));
    }
    void TearDown() override
    {
        // The form was built on *List, so it is destroyed before the list it refers to.
        Form.reset();
        List.reset();
    }

    QString Photo(const QString& name, int width, int height)
    {
        // The picture has a gradient and a disc, so it has content rather than one flat colour.
        // The disc's radius of width / 10 + 1 stays at least 1, even for a 1 x 1 picture.
        QImage photo(width, height, QImage::Format_RGB32);
        QPainter painter(&photo);
        QLinearGradient sky(0, 0, 0, height);
        sky.setColorAt(0, QColor(90, 150, 230));
        sky.setColorAt(1, QColor(40, 120, 40));
        painter.fillRect(photo.rect(), sky);
        painter.setBrush(QColor(255, 220, 90));
        painter.drawEllipse(QPoint(width / 3, height / 3), width / 10 + 1, width / 10 + 1);
        painter.end();
        const QString path = Env.Root() + QLatin1Char('/') + name;
        // The file format comes from the file name's suffix. 90 is the quality or compression
        // level passed to the writer.
        photo.save(path, nullptr, 90);
        return path;
    }
    void Add(const QStringList& files, const char* format = "10")
    {
        // Every file must become an item: CreateItems returns the number of items made.
        ASSERT_EQ(List->CreateItems(files, false, 1, QLatin1String(format), true, -1),
                  files.size());
    }
    bool Open(int index)
    {
        Form = std::make_unique<TEditPicForm>(*List, Settings);
        Form->resize(1024, 700);
        // The form is only shown, and pending events run, when it opened. Until then the frame and
        // paint box have no settled geometry to check.
        const bool opened = Form->Open(index);
        if (opened) {
            Form->show();
            QApplication::processEvents();
        }
        return opened;
    }
    // A drag of the frame with the left button, from a point of the frame by delta.
    void Drag(const QPoint& from, const QPoint& delta)
    {
        TStretchHandleSimple* frame = Form->Frame;
        const auto send = [frame](QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
            // Following Qt's convention, press and release name LeftButton as the acting button,
            // while moves name no button and carry the held buttons in the state.
            QMouseEvent event(type, QPointF(at), QPointF(frame->mapToGlobal(at)),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(frame, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // The pointer moves in steps, as a hand does.
        for (int step = 1; step <= 4; ++step)
            send(QEvent::MouseMove, from + delta * step / 4, Qt::LeftButton);
        // After the release no button is held, so the button state is empty.
        send(QEvent::MouseButtonRelease, from + delta, Qt::NoButton);
    }
    QPoint BottomRight() const
    {
        // This point is 3 pixels in from the frame's last row and column, so the press lands
        // inside the frame at its corner.
        return QPoint(Form->Frame->width() - 3, Form->Frame->height() - 3);
    }

    TSettings Settings;
    std::unique_ptr<TOrderList> List;
    std::unique_ptr<TEditPicForm> Form;
};

} // namespace

TEST_F(EditPicFormTest, OpensOnTheItemWithItsCropAndVerdict)
{
    Add({Photo(QStringLiteral("a.jpg"), 3000, 2000), Photo(QStringLiteral("b.jpg"), 2000, 3000)});
    ASSERT_TRUE(Open(0));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Bild bearbeiten – 1 von 2"));
    EXPECT_TRUE(Form->Frame->isVisible());
    const QSize box = Form->PaintBox->size();
    // A 3000 x 2000 picture gives a paint box about 3 : 2 wide.
    EXPECT_NEAR(double(box.width()) / box.height(), 1.5, 0.01);
    // The default crop of 10 x 15 on 3 : 2 is the whole picture.
    EXPECT_EQ(Form->Edit.Crop(), QRect(0, 0, 3000, 2000));
    // The frame lies exactly over the paint box while the crop is the whole picture.
    EXPECT_EQ(Form->Frame->geometry(), QRect(QPoint(0, 0), box));
    EXPECT_EQ(Form->QualityLabel->text(), Text(1621));
    EXPECT_TRUE(Form->InfoLabel->text().contains(QStringLiteral("a.jpg")));
    // Previous is enabled on the first of two items, because navigation wraps around, as the later
    // Next from the last item shows.
    EXPECT_TRUE(Form->PrevPicBtn->isEnabled());
}

TEST_F(EditPicFormTest, DraggingACornerShrinksTheCropAtItsRatio)
{
    Add({Photo(QStringLiteral("a.jpg"), 3000, 2000)});
    ASSERT_TRUE(Open(0));
    const QString good = Form->QualityLabel->text();
    // This drags the corner up and left by half the frame. Scaled to the 3000-pixel-wide picture,
    // the crop becomes about 1500 x 1000. The tolerance of 20 covers the rounding of screen pixels
    // to picture pixels.
    Drag(BottomRight(), QPoint(-Form->Frame->width() / 2, -Form->Frame->height() / 2));
    const QRect crop = Form->Edit.Crop();
    EXPECT_EQ(crop.topLeft(), QPoint(0, 0));
    EXPECT_NEAR(crop.width(), 1500, 20);
    EXPECT_NEAR(double(crop.width()) / crop.height(), 1.5, 0.01);
    EXPECT_TRUE(Form->Edit.Modified());
    EXPECT_EQ(Form->QualityLabel->text(), good) << "1500 x 1000 is still 69 %";
    // Then moved: the crop follows, inside the picture.
    Drag(QPoint(Form->Frame->width() / 2, Form->Frame->height() / 2), QPoint(5000, 5000));
    EXPECT_EQ(Form->Edit.Crop().bottomRight(), QPoint(2999, 1999));
    // Until the form is accepted, the item keeps its first crop, the whole picture.
    EXPECT_EQ(List->Item(0).CropRect, (TCropRect{0, 0, 3000, 2000})) << "written when kept";
    Form->accept();
    // The stored crop uses an exclusive right edge: the crop pushed to the right border has Right
    // 3000.
    EXPECT_EQ(List->Item(0).CropRect.Right, 3000);
    EXPECT_NEAR(List->Item(0).CropRect.Width(), 1500, 20);
}

TEST_F(EditPicFormTest, VariableFormatDragStaysInItsHeightRange)
{
    // Each case gives the crop checkbox to click, the cropping type the item must then have, and
    // the range the crop's width over height must stay in.
    struct Case {
        int Box; // cropping type - 1
        quint8 Type;
        double Low, High; // width over height
    } cases[] = {
        {2, TNodeStructure::Variable, 13.0 / 18.0, 13.0 / 17.3}, // 17.3 to 18 cm high
        {3, TNodeStructure::Free, 13.0 / 20.0, 13.0 / 15.0},     // 15 to 20 cm high
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Type));
        // A fresh list per case gives the new photo index 0. The form of the previous case has
        // already been reset, so it cannot refer to the replaced list.
        List = std::make_unique<TOrderList>(Settings, PictureOpener(160));
        Add({Photo(QStringLiteral("v.jpg"), 2000, 3000)}, "60");
        ASSERT_TRUE(Open(0));
        Form->Controls->cbCroppingType[size_t(c.Box)]->click();
        ASSERT_EQ(List->Item(0).CroppingType, c.Type);
        QList<double> ratios;
        // Each drag takes the middle of the top edge, 3 pixels in. Negative dy pulls the edge up
        // and positive dy pushes it down. A lower crop has a larger width over height, which the
        // first and last drags compare.
        for (int dy : {-400, 30, 60, 400}) {
            Drag(QPoint(Form->Frame->width() / 2, 3), QPoint(0, dy));
            const QRect crop = Form->Edit.Crop();
            const double ratio = double(crop.width()) / crop.height();
            ratios.append(ratio);
            // Whole screen pixels at the frame's size: a few per mille.
            const double slack = 2.0 / Form->Frame->height();
            EXPECT_GE(ratio, c.Low - slack) << dy;
            EXPECT_LE(ratio, c.High + slack) << dy;
        }
        EXPECT_LT(ratios.first(), ratios.last()) << "the top edge changed the proportions";
        // The form goes before the next case replaces the list it was built on.
        Form.reset();
    }
}

TEST_F(EditPicFormTest, NoToTheQuestionRestoresTheItemWhenLeaving)
{
    Add({Photo(QStringLiteral("a.jpg"), 3000, 2000), Photo(QStringLiteral("b.jpg"), 3000, 2000)});
    // The crop is taken before opening, to be compared after the No.
    const TCropRect crop = List->Item(0).CropRect;
    ASSERT_TRUE(Open(0));
    TScriptedAnswerer answers;
    answers.Answer = mrNo;
    // The item is turned and cropped, so leaving it has changes to ask about.
    Form->TurnRBtnClick();
    Drag(BottomRight(), QPoint(-100, -100));
    Form->NextPicBtnClick();
    // Exactly one question is asked on leaving the changed item.
    ASSERT_EQ(answers.Asked.size(), 1);
    EXPECT_EQ(answers.Asked[0].Text, Text(6060));
    // No puts back both the rotation and the crop, and the form still moves on.
    EXPECT_EQ(List->Item(0).Rotation, 0);
    EXPECT_EQ(List->Item(0).CropRect, crop);
    EXPECT_EQ(Form->Edit.Index(), 1);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Bild bearbeiten – 2 von 2"));

    // The other way round wraps to the first and keeps with "Yes".
    answers.Answer = mrYes;
    // Turning left from 0 gives 270 once kept. Next from the last of two items wraps to index 0.
    Form->TurnLBtnClick();
    Form->NextPicBtnClick();
    EXPECT_EQ(List->Item(1).Rotation, 270);
    EXPECT_EQ(Form->Edit.Index(), 0);
}

TEST_F(EditPicFormTest, DeletingTheLastItemClosesTheFormAsCancelled)
{
    Add({Photo(QStringLiteral("a.jpg"), 600, 400)});
    ASSERT_TRUE(Open(0));
    TScriptedAnswerer answers;
    answers.Answer = mrYes;
    // Yes confirms the delete. With no item left, the form hides itself.
    Form->DeleteItemBtnClick();
    EXPECT_EQ(List->Count(), 0);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->result(), QDialog::Rejected);
}

TEST_F(EditPicFormTest, VanishedOrBrokenPictureIsToldAndTheItemStaysAsItWas)
{
    const QString gone = Photo(QStringLiteral("gone.jpg"), 600, 400);
    const QString broken = Photo(QStringLiteral("broken.jpg"), 600, 400);
    Add({gone, broken});
    // One file is removed and the other overwritten with text after the items exist, so the items
    // point at files that can no longer be read.
    QFile::remove(gone);
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("no longer a picture");
    file.close();
    const TCropRect crop = List->Item(0).CropRect;

    TScriptedAnswerer answers;
    answers.Answer = mrAbort;
    // Abort to the question makes Open fail. The message names the missing path and offers abort,
    // retry and ignore.
    EXPECT_FALSE(Open(0));
    ASSERT_EQ(answers.Asked.size(), 1);
    EXPECT_TRUE(answers.Asked[0].Text.contains(gone));
    EXPECT_EQ(answers.Asked[0].Buttons, mbAbort | mbRetry | mbIgnore);

    // The broken file gives a second message, beginning with a language text. Neither item is
    // changed.
    EXPECT_FALSE(Open(1));
    ASSERT_EQ(answers.Asked.size(), 2);
    EXPECT_TRUE(answers.Asked[1].Text.startsWith(Text(10010)));
    EXPECT_EQ(List->Item(0).CropRect, crop);
    EXPECT_EQ(List->Item(1).Rotation, 0);
}

TEST_F(EditPicFormTest, TinyAndPanoramaPicturesGetSaneFrames)
{
    // The shapes at the edges: one pixel, and a strip about 67 times as wide as high.
    Add({Photo(QStringLiteral("dot.png"), 1, 1), Photo(QStringLiteral("pano.jpg"), 20000, 300)});
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(Open(index));
        const QRect box(QPoint(0, 0), Form->PaintBox->size());
        EXPECT_FALSE(box.isEmpty());
        const QRect frame = Form->Frame->geometry();
        EXPECT_FALSE(frame.isEmpty());
        // The frame may overhang the paint box by at most 2 pixels on each side.
        EXPECT_TRUE(box.adjusted(-2, -2, 2, 2).contains(frame));
        const QRect crop = Form->Edit.Crop();
        EXPECT_FALSE(crop.isEmpty());
        EXPECT_TRUE(QRect(QPoint(0, 0), Form->Edit.Picture()).contains(crop));
        Drag(BottomRight(), QPoint(-30, -30));
        EXPECT_TRUE(QRect(QPoint(0, 0), Form->Edit.Picture()).contains(Form->Edit.Crop()));
        // The form is closed before the next Open replaces it.
        Form->reject();
    }
}

namespace {

// One look to check: the language file's suffix, whether the first picture is upright, and whether
// it is cropped or shown whole.
struct TFormLook {
    const char* Language;
    bool Portrait;
    bool Cropped;
};

class EditPicFormLookTest : public EditPicFormTest,
                            public ::testing::WithParamInterface<TFormLook> {};

} // namespace

// At the smallest screen the program supports; with OVO_EDIT_SHOTS=folder the form is saved
// there to be looked at.
TEST_P(EditPicFormLookTest, EverythingFitsAt1366x768)
{
    // The parameter's language file replaces the German one from SetUp, and the texts are
    // reloaded.
    const QString language = QLatin1String(GetParam().Language);
    QFile texts(Env.ProgramDir() + QStringLiteral("/lang.def.") + language);
    ASSERT_TRUE(texts.open(QIODevice::ReadOnly));
    Env.WriteFile(QStringLiteral("program/lang.def"), texts.readAll());
    ResetLanguageManager();
    const bool portrait = GetParam().Portrait;
    Add({Photo(QStringLiteral("IMG_4711.jpg"), portrait ? 2000 : 3000, portrait ? 3000 : 2000),
         Photo(QStringLiteral("IMG_4712.jpg"), 3000, 2000)});
    ASSERT_TRUE(Open(0));
    // The form is made the width of a 1366 x 768 screen and 60 pixels less than its height.
    Form->resize(1366, 768 - 60);
    QApplication::processEvents();
    // Cropped drags the corner a third of the way in. Whole uses the button that shows the full
    // picture.
    if (GetParam().Cropped)
        Drag(BottomRight(), QPoint(-Form->Frame->width() / 3, -Form->Frame->height() / 3));
    else
        Form->FullBtnClick();
    QApplication::processEvents();

    for (QPushButton* button : Form->findChildren<QPushButton*>()) {
        if (!button->isVisible())
            continue;
        SCOPED_TRACE(button->objectName().toStdString());
        // A visible button narrower than its size hint would show a cut caption.
        EXPECT_GE(button->width(), button->sizeHint().width()) << "caption cut short";
    }
    EXPECT_GE(Form->PaintBox->height(), 400);
    EXPECT_TRUE(Form->rect().contains(Form->OKBtn->geometry()));

    const QString folder = qEnvironmentVariable("OVO_EDIT_SHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        // For example, a file is named edit-DE-landscape-cropped.png.
        Form->grab().save(QStringLiteral("%1/edit-%2-%3-%4.png")
                              .arg(folder, language,
                                   QLatin1String(portrait ? "portrait" : "landscape"),
                                   QLatin1String(GetParam().Cropped ? "cropped" : "whole")));
    }
}

// Four of the eight combinations run: each language once upright and once lying, and each with one
// cropped and one whole.
INSTANTIATE_TEST_SUITE_P(Languages, EditPicFormLookTest,
                         ::testing::Values(TFormLook{"DE", false, true},
                                           TFormLook{"EN", true, false},
                                           TFormLook{"DE", true, true},
                                           TFormLook{"EN", false, false}),
                         [](const ::testing::TestParamInfo<TFormLook>& info) {
                             // Names such as EN_portrait_whole use only letters and underscores,
                             // as test names need.
                             return std::string(info.param.Language)
                                    + (info.param.Portrait ? "_portrait" : "_landscape")
                                    + (info.param.Cropped ? "_cropped" : "_whole");
                         });
