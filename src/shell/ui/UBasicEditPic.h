#pragma once

#include "ordering/UPictureEdit.h"

#include <QDialog>
#include <QImage>
#include <QPixmap>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

namespace ovo {

class TOrderControls;
class TOrderList;
class TStretchHandleEx;
struct TSettings;

// The picture of the edit form: rendered once per picture and turn at screen size, shown
// fitted; outside the crop it is darkened.
class TEditPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TEditPaintBox(QWidget* parent = nullptr);

    // The turned picture at about screen size, and its darkened copy.
    void SetPicture(const QImage& normal, const QImage& dark);
    // A quarter turn of both renderings: clockwise for 90, anticlockwise for -90.
    void Turn(int degrees);
    QSize PictureSize() const { return Normal.size(); }
    void SetCrop(bool active, const QRect& frame, int margin);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage Normal, Dark;
    QPixmap ScaledNormal, ScaledDark; // at the box's size
    bool Cropping = false;
    QRect Frame;
    int Margin = 0;
};

// Fixes how one order item after another is printed: crop, turn, format, copies; every change
// goes into the order item, undone when the customer does not keep it.
class TDBasicEditPicForm : public QDialog {
    Q_OBJECT
public:
    TDBasicEditPicForm(TOrderList& list, TSettings& settings, QWidget* parent = nullptr);
    ~TDBasicEditPicForm() override;

    // Prepares the item at that index (asking while its file is missing); false when no item
    // could be shown.
    bool Open(int index);

    TPictureEdit Edit;

    TEditPaintBox* PaintBox;
    TStretchHandleEx* Frame;
    TOrderControls* Controls; // format, sub-format, copies, cropping types
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* PrevPicBtn;
    QPushButton* NextPicBtn;
    QPushButton* FullBtn;
    QPushButton* CropBtn;
    QPushButton* TurnFrameBtn;
    QPushButton* TurnLBtn;
    QPushButton* TurnRBtn;
    QPushButton* DeleteItemBtn;
    QPushButton* callKelvo;
    QFrame* QualityBox;
    QLabel* QualityLabel;
    QLabel* InfoLabel;
    QLabel* PassportText;

    void PrevPicBtnClick() { Move(-1); }
    void NextPicBtnClick() { Move(1); }
    void TurnLBtnClick();
    void TurnRBtnClick();
    void FullBtnClick();
    void CropBtnClick();
    void TurnFrameBtnClick();
    void DeleteItemBtnClick();
    void callKelvoClick();

    // The external editor of the main window; empty: none installed.
    QString ExternalEditor;

public Q_SLOTS:
    void accept() override;
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Shows the item; false when its picture cannot be read (the customer was told).
    bool ShowItem(int index);
    // The item's picture at about screen size, turned; false (the customer told) when unreadable.
    bool LoadPicture(const TNodeStructure& item);
    // Asks 6060 when the item changed; false when it could not be left.
    void LeaveItem();
    void Move(int step);
    void Recompute();
    void PlacePicture();
    void FrameChanged();
    void FrameReleased();
    void ListChanged();

    TOrderList& List;
    QWidget* PicturePanel;
    QString LastFormat;
    quint8 LastCroppingType = 0;
    int Updating = 0;
};

// The form as the program shows it: at least 1024 x 768 where the screen has room for it.
class TEditPicForm : public TDBasicEditPicForm {
    Q_OBJECT
public:
    using TDBasicEditPicForm::TDBasicEditPicForm;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace ovo
