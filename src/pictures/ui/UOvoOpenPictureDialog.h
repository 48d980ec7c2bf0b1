#pragma once

#include <QFileDialog>
#include <QImage>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <functional>

class QLabel;

namespace ovo {

// What the preview pane shows for one name.
struct TPicturePreview {
    QImage Picture;       // upright; null for a folder, a missing name or a file that failed
    QSize PixelSize;      // the file's size in pixels, upright
    QString Error;        // the toolkit's message when the file could not be read
    bool Readable = true; // false when the file itself could not be opened for reading
};

// The picture open dialog: Qt's own file dialog (the same on every desktop) with a pane that
// previews the selected picture upright, read off the user-interface thread so that browsing
// through large pictures stays smooth.
class TOvoOpenPictureDialog : public QFileDialog {
    Q_OBJECT
public:
    // An empty filter offers every picture format the toolkit can load.
    explicit TOvoOpenPictureDialog(QWidget* parent = nullptr, const QString& folder = QString(),
                                   const QString& filter = QString());
    ~TOvoOpenPictureDialog() override;

    // Previews that name as a selection change to it would; nothing happens when it already
    // shows or is being read.
    void PreviewFile(const QString& fileName);
    // The name whose preview was asked for last; empty for none.
    QString PreviewedFile() const { return Wanted; }
    // True until the pane shows what was asked for last.
    bool PreviewPending() const { return Pending; }

    // The dialog's size on a screen with this much room.
    static QSize FittingSize(const QSize& available);

    // The preview rule for one name, upright; runs on a worker thread.
    static TPicturePreview ReadPreview(const QString& fileName, int maxSide);
    // Replaceable so that tests can hold a reading back; called on a worker thread.
    using TPreviewReader = std::function<TPicturePreview(const QString& fileName, int maxSide)>;
    TPreviewReader Reader = &ReadPreview;

    QWidget* PicturePanel;
    QLabel* PictureLabel; // "Grafik:" or the picture's size
    QLabel* PaintPanel;   // bevelled; "(Leer)" or a message when there is no picture
    QWidget* PaintBox;    // the picture, fitted

    static constexpr int PreviewSide = 512; // pixels of the longer side read for the pane

    // Tool tips go with the dialog.
    void done(int result) override;

Q_SIGNALS:
    // The pane shows what there is to show for this name (also a folder or a failure).
    void PreviewShown(const QString& fileName);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FollowSelection();
    void Show(const QString& fileName, const TPicturePreview& preview);
    void ShowEmpty();

    QString Wanted;
    bool Pending = false;
    int Generation = 0; // of the last request; older results are dropped
    bool Centred = false;
    QTimer BlankTimer;   // clears a previous picture when a reading takes a while
    QThreadPool Readers; // one thread: a new selection drops the readings not yet begun
};

} // namespace ovo
