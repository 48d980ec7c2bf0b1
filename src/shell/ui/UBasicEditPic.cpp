/*
 * Provides the dialog that edits one order item at a time, and the paint box that shows the item's
 * picture. TDBasicEditPicForm keeps the editing state in Edit and reads items from List. ShowItem
 * loads the picture into TEditPaintBox at about screen size; PlacePicture then gives the box the
 * picture's aspect, and Recompute sets the buttons and the stretch frame from Edit. Frame drags
 * come back through FrameChanged into Edit.SetCrop and the quality colours. Updating counts the
 * List.Changed signals the form causes itself, so that ListChanged ignores them; TEditPicForm only
 * sets a minimum size before showing.
 */
#include "UBasicEditPic.h"

#include "UBasicMainWindow.h"
#include "UOrderControls.h"
#include "catalogue/UFormatSpecification.h"
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "environment/UMessageDialog.h"
#include "environment/ui/UTranslate.h"
#include "foundation/UTools.h"
#include "ordering/UOrderList.h"
#include "pictures/UCropGeometry.h"
#include "pictures/UImagingToolkit.h"
#include "pictures/ui/UStretchHandle.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTransform>
#include <QVBoxLayout>

namespace ovo {

namespace {

// The controls beside the picture.
constexpr int SideWidth = 330;
// The darkening outside the crop.
constexpr int DarkBrightness = -500;
// Where no screen is known, the picture is rendered for one of this size.
const QSize FallbackScreen(1920, 1080);

QPushButton* Button(const char* caption, const char* name, int tag)
{
    return Tagged(new QPushButton(QString::fromUtf8(caption)), name, tag);
}

QImage Turned(const QImage& image, int degrees)
{
    // A turn of 0 returns the image as it is; a positive angle turns it clockwise in Qt's downward
    // y axis.
    return degrees == 0 ? image : image.transformed(QTransform().rotate(degrees));
}

} // namespace

TEditPaintBox::TEditPaintBox(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PaintBox"));
    // paintEvent covers every pixel, either with the dark fill or with a full-size pixmap, so Qt
    // need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TEditPaintBox::SetPicture(const QImage& normal, const QImage& dark)
{
    Normal = normal;
    Dark = dark;
    // Emptying the scaled copies makes the next paint rescale from the new images.
    ScaledNormal = ScaledDark = QPixmap();
    update();
}

void TEditPaintBox::Turn(int degrees)
{
    // The stored renderings are turned instead of reloading the file; a quarter turn swaps width
    // and height, so the caller must fit the box again with PlacePicture.
    SetPicture(Turned(Normal, degrees), Turned(Dark, degrees));
}

void TEditPaintBox::SetCrop(bool active, const QRect& frame, int margin)
{
    Cropping = active;
    Frame = frame;
    Margin = margin;
    update();
}

void TEditPaintBox::resizeEvent(QResizeEvent* event)
{
    // The old-size copies are dropped; paintEvent rebuilds them because their size no longer
    // matches.
    ScaledNormal = ScaledDark = QPixmap();
    QWidget::resizeEvent(event);
}

void TEditPaintBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (Normal.isNull()) {
        painter.fillRect(rect(), palette().color(QPalette::Dark));
        return;
    }
    // Scaled once per size: a frame drag only copies.
    if (ScaledNormal.size() != size()) {
        // The aspect ratio is ignored because PlacePicture already gave the box the picture's
        // aspect, so the stretch is only a rounding.
        ScaledNormal = QPixmap::fromImage(
            Normal.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        ScaledDark = QPixmap::fromImage(
            Dark.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    if (!Cropping) {
        painter.drawPixmap(0, 0, ScaledNormal);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
        if (Margin > 0) {
            // The inset is the margin rounded down to an even number, minus one: a margin of 10
            // gives 9, and a margin of 9 gives 7.
            const int inset = (Margin / 2) * 2 - 1;
            painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
            painter.drawRect(rect().adjusted(inset, inset, -inset - 1, -inset - 1));
        }
        return;
    }
    // The whole box is drawn darkened first, then the normal pixels are copied back inside the
    // crop. The crop is clipped to the box so that source and target stay within the scaled
    // pixmap.
    painter.drawPixmap(0, 0, ScaledDark);
    const QRect crop = Frame.intersected(rect());
    painter.drawPixmap(crop, ScaledNormal, crop);
}

TDBasicEditPicForm::TDBasicEditPicForm(TOrderList& list, TSettings& settings, QWidget* parent)
    : QDialog(parent)
    , Edit(list)
    , List(list)
{
    setObjectName(QStringLiteral("EditPicForm"));
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    PicturePanel = new QWidget;
    PicturePanel->setObjectName(QStringLiteral("PicturePanel"));
    PicturePanel->setAutoFillBackground(true);
    QPalette dark = PicturePanel->palette();
    dark.setColor(QPalette::Window, QColor(64, 64, 64));
    PicturePanel->setPalette(dark);
    PicturePanel->setMinimumSize(320, 240);
    PaintBox = new TEditPaintBox(PicturePanel);
    // The frame is a child of the paint box, so its geometry is in box pixels, the coordinates
    // that FrameToCrop and CropToFrame convert from and to.
    Frame = new TStretchHandleEx(PaintBox);
    Frame->setObjectName(QStringLiteral("CropFrame"));
    Frame->hide();
    connect(Frame, &TStretchHandleSimple::Changed, this, &TDBasicEditPicForm::FrameChanged);
    connect(Frame, &TStretchHandleSimple::Released, this, &TDBasicEditPicForm::FrameReleased);

    Controls = new TOrderControls(list, settings);
    // The dialog shows quality in its own coloured box, so the controls leave it out.
    Controls->ShowsQuality = false;
    // The controls that add, delete, start a new print or restart are hidden; this dialog edits
    // only the item it shows.
    for (QWidget* unused :
         std::initializer_list<QWidget*>{Controls->addBtn, Controls->NewPrintBtn, Controls->DelBtn,
                                         Controls->RestartBtn, Controls->ImgInfo})
        unused->hide();
    FullBtn = Button("Original-Datei", "FullBtn", 1646);
    CropBtn = Button("Ausschnitt wählen", "CropBtn", 1647);
    for (QPushButton* choice : {FullBtn, CropBtn})
        choice->setCheckable(true);
    TurnFrameBtn = Button("Ausschnitt drehen", "TurnFrameBtn", 1648);
    TurnLBtn = Button("Bild links drehen", "TurnLBtn", 1642);
    TurnRBtn = Button("Bild rechts drehen", "TurnRBtn", 1643);
    DeleteItemBtn = Button("Produkt löschen", "DeleteItemBtn", 25331);
    callKelvo = Button("ext. Bildbearbeitung", "callKelvo", 27006);
    PrevPicBtn = Button("Vorheriges Bild", "PrevPicBtn", 1640);
    NextPicBtn = Button("Nächstes Bild", "NextPicBtn", 1641);
    OKBtn = Button("OK", "OKBtn", 25332);
    CancelBtn = Button("Abbrechen", "CancelBtn", 44);
    // Enter accepts the dialog, keeping the changes.
    OKBtn->setDefault(true);

    QualityBox = new QFrame;
    QualityBox->setObjectName(QStringLiteral("QualityBox"));
    QualityBox->setFrameShape(QFrame::Box);
    QualityBox->setAutoFillBackground(true);
    QualityLabel = Tagged(new QLabel, "QualityLabel");
    QualityLabel->setAlignment(Qt::AlignCenter);
    QFont bold = QualityLabel->font();
    bold.setBold(true);
    QualityLabel->setFont(bold);
    auto* qualityLayout = new QVBoxLayout(QualityBox);
    qualityLayout->addWidget(QualityLabel);
    InfoLabel = Tagged(new QLabel, "InfoLabel");
    InfoLabel->setWordWrap(true);
    InfoLabel->setAutoFillBackground(true);
    InfoLabel->setMargin(4);
    PassportText = Tagged(new QLabel, "PassportText", 1658);
    PassportText->setWordWrap(true);

    auto* side = new QVBoxLayout;
    side->addWidget(Controls);
    auto* crop = new QGridLayout;
    crop->addWidget(FullBtn, 0, 0);
    crop->addWidget(CropBtn, 0, 1);
    crop->addWidget(TurnFrameBtn, 1, 0, 1, 2);
    crop->addWidget(TurnLBtn, 2, 0);
    crop->addWidget(TurnRBtn, 2, 1);
    side->addLayout(crop);
    side->addWidget(QualityBox);
    side->addWidget(InfoLabel);
    side->addWidget(PassportText);
    side->addStretch(1);
    side->addWidget(callKelvo);
    side->addWidget(DeleteItemBtn);
    auto* sideWidget = new QWidget;
    sideWidget->setLayout(side);
    // LoadPicture subtracts the same SideWidth from the screen size, so the rendering matches the
    // space left for the picture.
    sideWidget->setFixedWidth(SideWidth);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(PrevPicBtn);
    buttons->addWidget(NextPicBtn);
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);

    auto* top = new QHBoxLayout;
    top->addWidget(PicturePanel, 1);
    top->addWidget(sideWidget);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &TDBasicEditPicForm::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TDBasicEditPicForm::reject);
    connect(PrevPicBtn, &QPushButton::clicked, this, &TDBasicEditPicForm::PrevPicBtnClick);
    connect(NextPicBtn, &QPushButton::clicked, this, &TDBasicEditPicForm::NextPicBtnClick);
    connect(FullBtn, &QPushButton::clicked, this, &TDBasicEditPicForm::FullBtnClick);
    connect(CropBtn, &QPushButton::clicked, this, &TDBasicEditPicForm::CropBtnClick);
    connect(TurnFrameBtn, &QPushButton::clicked, this, &TDBasicEditPicForm::TurnFrameBtnClick);
    connect(TurnLBtn, &QPushButton::clicked, this, &TDBasicEditPicForm::TurnLBtnClick);
    connect(TurnRBtn, &QPushButton::clicked, this, &TDBasicEditPicForm::TurnRBtnClick);
    connect(DeleteItemBtn, &QPushButton::clicked, this, &TDBasicEditPicForm::DeleteItemBtnClick);
    connect(callKelvo, &QPushButton::clicked, this, &TDBasicEditPicForm::callKelvoClick);
    // Changes made in Controls, such as a new format, reach the form through List.Changed and
    // ListChanged.
    connect(&List, &TOrderList::Changed, this, &TDBasicEditPicForm::ListChanged);
    // Texts are applied only once every tagged widget exists.
    TranslateForm(this);
    resize(1024, 700);
}

TDBasicEditPicForm::~TDBasicEditPicForm() = default;

bool TDBasicEditPicForm::Open(int index)
{
    return ShowItem(index);
}

bool TDBasicEditPicForm::ShowItem(int index)
{
    // The item is checked for editability before any question about its file is asked.
    if (!Edit.Editable(index))
        return false;
    const QString path = List.Item(index).PicturePath;
    // text number 68
    while (!QFileInfo::exists(path)) {
        // The "%s" in text 68 becomes the path. The loop repeats only while the answer is Retry
        // and the file is still missing; Abort or Ignore return false without showing anything.
        QString question = Text(68);
        question.replace(QLatin1String("%s"), path);
        const int answer = ShowMessageDialog(question, mkWarning, mbAbort | mbRetry | mbIgnore);
        if (answer != mrRetry)
            return false;
    }
    // While Updating is raised, any List.Changed caused by loading or by Edit.Show is ignored in
    // ListChanged.
    ++Updating;
    // Edit.Show runs only after the picture loaded; otherwise Edit keeps the item it had.
    const bool shown = LoadPicture(List.Item(index)) && Edit.Show(index);
    if (shown) {
        const TNodeStructure& item = *Edit.Item();
        // These values let ListChanged later react only when the format or the cropping type
        // really differs.
        LastFormat = item.FormatKey;
        LastCroppingType = item.CroppingType;
        QString caption = Text(1620);
        // Each replace fills the first "%d" that is left: first the 1-based index, then the count;
        // showing index 2 of 5 items gives "3" and then "5".
        caption.replace(caption.indexOf(QLatin1String("%d")), 2, QString::number(index + 1));
        caption.replace(caption.indexOf(QLatin1String("%d")), 2, QString::number(List.Count()));
        setWindowTitle(caption);
        const TFormatSpecification* format = item.Format();
        // The passport text is shown only for the product type "picset1".
        PassportText->setVisible(format && format->ProductType == QLatin1String("picset1"));
        Controls->FollowSelection();
    }
    --Updating;
    // The box is placed and the frame recomputed only after a successful show, once the counter is
    // back down.
    if (shown) {
        PlacePicture();
        Recompute();
    }
    return shown;
}

bool TDBasicEditPicForm::LoadPicture(const TNodeStructure& item)
{
    try {
        QSize screen = FallbackScreen;
        if (const QScreen* shown = QGuiApplication::primaryScreen())
            screen = shown->availableSize();
        // The largest the picture can be shown: the side panel and the buttons take the rest.
        // A smaller rendering lets the decoder shrink more.
        screen = (screen - QSize(SideWidth + 40, 80)).expandedTo(QSize(320, 240));
        // The stored picture lies turned against the screen when its turn is a quarter.
        if (item.Rotation % 180 != 0)
            screen.transpose();
        const TFileInfo info = GetFileInfo(item.PicturePath);
        const QSize stored(info.Width, info.Height);
        // A file whose size reads as empty ends in the same catch as one that cannot be decoded.
        if (stored.isEmpty())
            throw TImagingException(item.PicturePath, QStringLiteral("Edit"),
                                    QStringLiteral("no pixels"));
        // The picture is shrunk to fit the bounds and never enlarged: 6000 x 4000 into 1550 x 1000
        // gives 1500 x 1000, while 800 x 600 stays 800 x 600.
        const QSize target = stored.boundedTo(stored.scaled(screen, Qt::KeepAspectRatio));
        const TImage picture =
            Rotate(LoadScaled(item.PicturePath, QRect(), std::max(target.width(), 1),
                              std::max(target.height(), 1)),
                   item.Rotation);
        PaintBox->SetPicture(ToQImage(picture),
                             ToQImage(Adjust(picture, DarkBrightness, 0, 1.0, 0)));
        return true;
    } catch (const std::exception&) {
        ShowMessageDialog(Text(10010) + QLatin1Char('\r') + item.PicturePath, mkError, mbOK);
        return false;
    }
}

void TDBasicEditPicForm::PlacePicture()
{
    const QSize picture = Edit.Picture();
    if (picture.isEmpty())
        return;
    // The box keeps an 8-pixel border inside the dark panel.
    const QRect panel = PicturePanel->rect().adjusted(8, 8, -8, -8);
    // The box gets the aspect of Edit.Picture, which is what lets paintEvent scale without keeping
    // the aspect.
    const QRect fitted = FitToAspect(panel, picture.width(), picture.height());
    PaintBox->setGeometry(fitted);
}

void TDBasicEditPicForm::resizeEvent(QResizeEvent* event)
{
    // The frame's geometry is in box pixels, so it is placed again whenever the box is.
    QDialog::resizeEvent(event);
    PlacePicture();
    Recompute();
}

void TDBasicEditPicForm::Recompute()
{
    const TNodeStructure* item = Edit.Item();
    if (!item)
        return;
    // When the dealer flag CS_INTELLIGENTALWAYSCROP is set, the choice between the whole picture
    // and a crop is not offered.
    const bool offered = !Individualization().Flag(QStringLiteral("CS_INTELLIGENTALWAYSCROP"));
    FullBtn->setVisible(offered);
    CropBtn->setVisible(offered);
    FullBtn->setChecked(!Edit.CropActive());
    CropBtn->setChecked(Edit.CropActive());
    TurnFrameBtn->setEnabled(Edit.CropActive());
    callKelvo->setVisible(!ExternalEditor.isEmpty());
    // A negative neighbour means there is no editable item in that direction.
    PrevPicBtn->setEnabled(Edit.Neighbour(-1) >= 0);
    NextPicBtn->setEnabled(Edit.Neighbour(1) >= 0);

    // The ratio limits and the area are set before the geometry, so the handle applies them to the
    // new frame.
    Frame->StretchRatio = Edit.Ratio();
    const auto [low, high] = Edit.RatioRange();
    Frame->StretchRatioMin = low;
    Frame->StretchRatioMax = high;
    Frame->FormatWidth = item->Format() ? item->Format()->Width : 0;
    Frame->SetArea(PaintBox->rect());
    // The crop, in picture pixels, is converted to box pixels for the frame.
    Frame->setGeometry(CropToFrame(Edit.Crop(), Edit.Picture(), PaintBox->size()));
    Frame->setVisible(Edit.CropActive());
    // The darkening, the margin and the quality are brought in line with the frame just placed.
    FrameChanged();
}

void TDBasicEditPicForm::FrameChanged()
{
    const TNodeStructure* item = Edit.Item();
    if (!item)
        return;
    // The frame is converted back into a crop only while it is visible or cropping is on.
    if (Frame->isVisible() || Edit.CropActive()) {
        const QRect crop =
            FrameToCrop(Frame->Frame(), PaintBox->size(), Edit.Picture(), Frame->StretchRatio);
        // The crop is set only when it is new and the frame is not already where the current crop
        // would place it. Without the last test, conversion rounding would move the crop slightly
        // each time Recompute places the frame.
        if (!crop.isEmpty() && crop != Edit.Crop()
            && CropToFrame(Edit.Crop(), Edit.Picture(), PaintBox->size()) != Frame->Frame())
            Edit.SetCrop(crop);
    }
    // The safety margin is measured on the frame while cropping, otherwise on the whole box.
    const QRect frame = Edit.CropActive() ? Frame->Frame() : PaintBox->rect();
    const int margin = SafetyMargin(frame.size(), item->FormatWidth(), item->FormatHeight());
    Frame->Margin = margin;
    PaintBox->SetCrop(Edit.CropActive(), Frame->Frame(), margin);

    const TQualityVerdict verdict = Edit.Verdict();
    // Black text is used on the medium verdict colour and white on every other colour.
    const QColor text = verdict.Kind == TVerdict::Medium ? Qt::black : Qt::white;
    for (QWidget* coloured : std::initializer_list<QWidget*>{QualityBox, InfoLabel}) {
        QPalette colours = coloured->palette();
        colours.setColor(QPalette::Window, verdict.Colour);
        colours.setColor(QPalette::WindowText, text);
        coloured->setPalette(colours);
    }
    QPalette labelColours = QualityLabel->palette();
    labelColours.setColor(QPalette::WindowText, text);
    QualityLabel->setPalette(labelColours);
    QualityLabel->setText(Text(verdict.TextNumber));
    InfoLabel->setText(Edit.InfoText());
}

void TDBasicEditPicForm::FrameReleased()
{
    // The frame shows the crop as it was corrected to lie inside the picture.
    Frame->setGeometry(CropToFrame(Edit.Crop(), Edit.Picture(), PaintBox->size()));
    FrameChanged();
}

void TDBasicEditPicForm::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The click is mapped into panel coordinates because the box's geometry is relative to the
    // panel.
    if (!PaintBox->geometry().contains(PicturePanel->mapFrom(this, event->position().toPoint())))
        return;
    // A double-click on the picture resets the crop and then applies the crop mode again with the
    // reset crop.
    Edit.ResetCrop();
    Edit.SetCropActive(Edit.CropActive());
    Recompute();
}

void TDBasicEditPicForm::FullBtnClick()
{
    Edit.SetCropActive(false);
    Recompute();
}

void TDBasicEditPicForm::CropBtnClick()
{
    Edit.SetCropActive(true);
    Recompute();
}

void TDBasicEditPicForm::TurnFrameBtnClick()
{
    Edit.TurnFrame();
    Recompute();
}

void TDBasicEditPicForm::TurnLBtnClick()
{
    Edit.TurnLeft();
    // Edit turns the item, and the paint box turns its renderings by the same quarter without
    // reading the file again. Width and height have swapped, so the box is fitted anew.
    PaintBox->Turn(-90);
    PlacePicture();
    Recompute();
}

void TDBasicEditPicForm::TurnRBtnClick()
{
    Edit.TurnRight();
    PaintBox->Turn(90);
    PlacePicture();
    Recompute();
}

void TDBasicEditPicForm::LeaveItem()
{
    if (!Edit.Item())
        return;
    // Text 6060 is asked only for a modified item: Yes keeps the changes, No undoes them.
    if (Edit.Modified()) {
        if (ShowMessageDialog(Text(6060), mkQuestion, mbYes | mbNo) == mrYes)
            Edit.Keep();
        else
            Edit.Undo();
    }
    // The signal goes out while Updating is raised, so this form's ListChanged skips it while
    // other listeners, such as the main window, still hear it.
    ++Updating;
    Q_EMIT List.Changed();
    --Updating;
}

void TDBasicEditPicForm::Move(int step)
{
    // The neighbour is checked first, so nothing is kept or undone when no move is possible.
    if (Edit.Neighbour(step) < 0)
        return;
    LeaveItem();
    const int from = Edit.Index();
    const int count = List.Count();
    // An item whose picture cannot be shown is passed over.
    for (int i = 1; i < count; ++i) {
        // The double modulo wraps negative steps into range: from 0, step -1, i 1, count 5 gives
        // -1 % 5 = -1, then (-1 + 5) % 5 = 4. The loop stops before returning to the start item.
        const int candidate = ((from + step * i) % count + count) % count;
        if (Edit.Editable(candidate) && ShowItem(candidate))
            return;
    }
}

void TDBasicEditPicForm::DeleteItemBtnClick()
{
    const int index = Edit.Index();
    if (index < 0)
        return;
    // DeleteSelected works on the selection, so the selection is narrowed to this item first.
    List.Selected = {index};
    ++Updating;
    const bool deleted = List.DeleteSelected();
    --Updating;
    if (!deleted)
        return;
    if (List.Count() == 0) {
        QDialog::reject();
        return;
    }
    for (int i = 0; i < List.Count(); ++i) {
        // The item that moved into the deleted index is tried first, wrapping round; after
        // deleting index 4 with 4 items left, 4 % 4 gives item 0.
        const int candidate = (index + i) % List.Count();
        if (Edit.Editable(candidate) && ShowItem(candidate))
            return;
    }
    // When no remaining item can be shown, the dialog closes as cancelled.
    QDialog::reject();
}

void TDBasicEditPicForm::callKelvoClick()
{
    const TNodeStructure* item = Edit.Item();
    if (!item || ExternalEditor.isEmpty())
        return;
    // The process is a child of the form and is deleted later from its own finished handler.
    auto* editor = new QProcess(this);
    const int index = Edit.Index();
    // The index is captured so that a picture edited outside is reloaded only if the form still
    // shows that item.
    connect(editor, &QProcess::finished, this, [this, editor, index] {
        editor->deleteLater();
        if (Edit.Index() != index || !Edit.Item() || !LoadPicture(*Edit.Item()))
            return;
        // After a reload the crop starts over on the new picture.
        Edit.ResetCrop();
        Recompute();
    });
    // The path goes as one argument: no shell ever parses a file name.
    editor->start(ExternalEditor, {item->PicturePath, QStringLiteral("/EI")});
}

void TDBasicEditPicForm::ListChanged()
{
    const TNodeStructure* item = Edit.Item();
    // Updating above zero means the change came from this form.
    if (Updating || !item || !isVisible())
        return;
    if (item->FormatKey == LastFormat && item->CroppingType == LastCroppingType)
        return;
    LastFormat = item->FormatKey;
    LastCroppingType = item->CroppingType;
    // Only a real change of format or cropping type is passed on to Edit.FormatChanged.
    Edit.FormatChanged();
    Recompute();
}

void TDBasicEditPicForm::accept()
{
    // OK keeps the changes without asking, unlike reject, which asks through LeaveItem.
    Edit.Keep();
    ++Updating;
    Q_EMIT List.Changed();
    --Updating;
    QDialog::accept();
}

void TDBasicEditPicForm::reject()
{
    LeaveItem();
    QDialog::reject();
}

void TEditPicForm::showEvent(QShowEvent* event)
{
    // Before the window manager has framed the window, the frame height reads as zero or less, so
    // a title bar and borders are reckoned from the style instead.
    QSize frame = frameGeometry().size() - size();
    if (frame.height() <= 0) {
        const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        frame = QSize(2 * border, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * border);
    }
    const QSize available = screen() ? screen()->availableSize() : QSize(1024, 768);
    // The minimum is 1024 x 768, reduced to what the screen has room for once the frame is taken
    // off.
    setMinimumSize(TDMainWindow::MinimumSizeFor(available, frame));
    TDBasicEditPicForm::showEvent(event);
}

} // namespace ovo
