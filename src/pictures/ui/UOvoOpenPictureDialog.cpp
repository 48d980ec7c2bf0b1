/*
 * Extends Qt's non-native file dialog with a square pane on the right that previews the selected
 * picture upright. Changes to the selection reach PreviewFile, which starts one reading on a
 * single-thread pool and tags it with a generation number. The result comes back to the interface
 * thread through a queued call, and only a result whose generation still matches is passed to
 * Show. A timer blanks the old picture only when a reading runs longer than BlankDelay, and the
 * destructor waits for the pool so that no reading outlives the dialog.
 */
#include "UOvoOpenPictureDialog.h"

#include "environment/LanguageManager.h"
#include "environment/ui/UTranslate.h"
#include "pictures/UImagingToolkit.h"

#include <QAbstractItemView>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <QTransform>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace ovo {

namespace {

// The picture scaled to fit the box, centred; transparent around it, so that the panel's text
// shows through when there is no picture.
class TPaintBox : public QWidget {
public:
    explicit TPaintBox(QWidget* parent)
        : QWidget(parent)
    {
    }

    void SetPicture(const QImage& picture)
    {
        Picture = picture;
        update();
    }

protected:
    // Example: a 4000x3000 picture in a 200x200 box is scaled to 200x150 and centred, leaving 25
    // pixels above and below it.
    void paintEvent(QPaintEvent*) override
    {
        if (Picture.isNull() || width() < 1 || height() < 1)
            return;
        const QSize fitted = Picture.size().scaled(size(), Qt::KeepAspectRatio);
        QRect target(QPoint(), fitted);
        target.moveCenter(rect().center());
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, Picture);
    }

private:
    QImage Picture;
};

QString PictureCaption()
{
    return TextOr(25320, QStringLiteral("Grafik:"));
}

QString EmptyCaption()
{
    return TextOr(25321, QStringLiteral("(Leer)"));
}

// A reading that takes longer than this blanks the previous picture; quicker ones replace it
// without a flicker.
constexpr int BlankDelay = 200; // ms

} // namespace

TOvoOpenPictureDialog::TOvoOpenPictureDialog(QWidget* parent, const QString& folder,
                                             const QString& filter)
    : QFileDialog(parent, StripHotkey(TextOr(27011, QStringLiteral("Bilder laden"))), folder,
                  filter.isEmpty() ? LoadableFilter(TextOr(620, QStringLiteral("Alle Bilddateien")),
                                                    TextOr(621, QStringLiteral("Alle Dateien")))
                                   : filter)
{
    setObjectName(QStringLiteral("OpenPictureDialog"));
    // The pane needs Qt's own dialog: a desktop's dialog cannot take it.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFiles);
    setViewMode(QFileDialog::Detail);

    // Without a parent or a screen, the size is fitted to 1366x728.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize size = FittingSize(screen ? screen->availableGeometry().size() : QSize(1366, 728));
    resize(size);
    // Pattern lists would crowd the type box; the names say enough.
    setOption(QFileDialog::HideNameFilterDetails, true);
    // Qt's dialog starts with narrow columns that cut long camera names short: the name takes
    // what the others leave, and they fit their contents once the folder is read.
    if (auto* view = findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        if (auto* model = qobject_cast<QFileSystemModel*>(view->model()))
            connect(model, &QFileSystemModel::directoryLoaded, view, [view] {
                for (int column = 1; column < view->header()->count(); ++column)
                    view->resizeColumnToContents(column);
            });
    }

    // Square, so that landscape and portrait pictures show equally large.
    const int side = std::max(200, size.width() / 4);
    PicturePanel = Tagged(new QWidget(this), "PicturePanel");
    PicturePanel->setFixedWidth(side + 6);
    PictureLabel = Tagged(new QLabel(PictureCaption(), PicturePanel), "PictureLabel");
    PaintPanel = Tagged(new QLabel(EmptyCaption(), PicturePanel), "PaintPanel");
    PaintPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PaintPanel->setAlignment(Qt::AlignCenter);
    PaintPanel->setWordWrap(true);
    PaintPanel->setMargin(4);
    PaintPanel->setFixedSize(side, side);
    PaintBox = Tagged(new TPaintBox(PaintPanel), "PaintBox");
    auto* paint = new QVBoxLayout(PaintPanel);
    paint->setContentsMargins(0, 0, 0, 0);
    paint->addWidget(PaintBox);
    auto* pane = new QVBoxLayout(PicturePanel);
    pane->setContentsMargins(6, 4, 0, 0);
    pane->addWidget(PictureLabel);
    pane->addWidget(PaintPanel);
    pane->addStretch(1);
    // The pane goes into a new column to the right of the dialog's grid and spans all of its rows.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(PicturePanel, 0, grid->columnCount(), grid->rowCount(), 1);

    // With one thread, Readers.clear() in PreviewFile can drop readings that have not started, so
    // only the newest one waits behind the one already running.
    Readers.setMaxThreadCount(1);
    BlankTimer.setSingleShot(true);
    BlankTimer.setInterval(BlankDelay);
    // Pending is false once Show has run, so a timeout that arrives after the result has no
    // effect.
    connect(&BlankTimer, &QTimer::timeout, this, [this] {
        if (!Pending)
            return;
        PictureLabel->setText(PictureCaption());
        PaintPanel->setText(QString());
        PaintPanel->setToolTip(QString());
        static_cast<TPaintBox*>(PaintBox)->SetPicture(QImage());
    });
    // The same name may come from several of these signals, but PreviewFile returns at once for
    // the name it already wants.
    if (auto* view = findChild<QAbstractItemView*>(QStringLiteral("listView"));
        view && view->selectionModel())
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &TOvoOpenPictureDialog::FollowSelection);
    connect(this, &QFileDialog::currentChanged, this, &TOvoOpenPictureDialog::FollowSelection);
    connect(this, &QFileDialog::directoryEntered, this, &TOvoOpenPictureDialog::FollowSelection);
}

TOvoOpenPictureDialog::~TOvoOpenPictureDialog()
{
    // A reading still running posts its result to this object: it must end first.
    Readers.clear();
    Readers.waitForDone();
}

// The result is at least the designed size, then the larger of the wanted size and half the room,
// but not more than 90% of the room. Example: 1920x1040 gives 1160x600, 3840x2160 gives 1920x1080,
// and 1024x600 gives 921x540.
QSize TOvoOpenPictureDialog::FittingSize(const QSize& available)
{
    // Room for Qt's side bar, four detail columns with whole camera names, and the pane; more
    // on a large screen, never more than most of the screen, never below the designed size.
    const auto side = [](int room, int wanted, int least) {
        return std::max(least, std::min(std::max(wanted, room / 2), room * 9 / 10));
    };
    return {side(available.width(), 1160, 720), side(available.height(), 600, 400)};
}

// Returns an empty result (no picture and no error) for anything that is not a regular file, so
// Show displays the empty caption.
TPicturePreview TOvoOpenPictureDialog::ReadPreview(const QString& fileName, int maxSide)
{
    TPicturePreview result;
    if (!QFileInfo(fileName).isFile())
        return result;
    try {
        const TPreview preview = LoadPreview(fileName, maxSide);
        const int turn = RotationOfOrientation(preview.Orientation);
        result.Picture =
            turn == 0 ? preview.Image : preview.Image.transformed(QTransform().rotate(turn));
        // For a quarter turn, width and height swap: a 4000x3000 file rotated by 90 is reported as
        // 3000x4000.
        result.PixelSize = turn % 180 == 0 ? QSize(preview.Width, preview.Height)
                                           : QSize(preview.Height, preview.Width);
    } catch (const std::exception& error) {
        result.Error = QString::fromUtf8(error.what());
        QFile file(fileName);
        // Readable tells Show whether to report a bad format or to show the file name.
        result.Readable = file.open(QIODevice::ReadOnly);
    }
    return result;
}

// Uses the first selected row of the list view. With no selection the name is empty, which clears
// the pane.
void TOvoOpenPictureDialog::FollowSelection()
{
    QString fileName;
    if (auto* view = findChild<QAbstractItemView*>(QStringLiteral("listView"));
        view && view->selectionModel()) {
        const QModelIndexList rows = view->selectionModel()->selectedRows();
        if (!rows.isEmpty())
            fileName = rows.first().data(QFileSystemModel::FilePathRole).toString();
    }
    PreviewFile(fileName);
}

// Each request increments Generation, so any result still in flight compares unequal and is
// dropped. Reader is copied into the task, so replacing it later does not affect a reading already
// queued. An empty name clears the pane at once and emits PreviewShown without starting a reading.
void TOvoOpenPictureDialog::PreviewFile(const QString& fileName)
{
    if (fileName == Wanted)
        return;
    Wanted = fileName;
    const int generation = ++Generation;
    Readers.clear();
    if (fileName.isEmpty()) {
        Pending = false;
        BlankTimer.stop();
        ShowEmpty();
        Q_EMIT PreviewShown(fileName);
        return;
    }
    Pending = true;
    BlankTimer.start();
    // Any exception is turned into an error, so a failing reader still produces a result and
    // clears Pending.
    Readers.start([this, reader = Reader, fileName, generation] {
        TPicturePreview preview;
        try {
            preview = reader(fileName, PreviewSide);
        } catch (const std::exception& error) {
            preview.Error = QString::fromUtf8(error.what());
        } catch (...) {
            preview.Error = fileName;
        }
        QMetaObject::invokeMethod(
            this,
            [this, fileName, generation, preview] {
                if (generation == Generation)
                    Show(fileName, preview);
            },
            Qt::QueuedConnection);
    });
}

// Runs on the interface thread. A successful reading replaces the caption with the pixel size
// only, for example " (3000x4000)".
void TOvoOpenPictureDialog::Show(const QString& fileName, const TPicturePreview& preview)
{
    Pending = false;
    BlankTimer.stop();
    auto* box = static_cast<TPaintBox*>(PaintBox);
    if (!preview.Picture.isNull()) {
        PictureLabel->setText(QStringLiteral(" (%1x%2)")
                                  .arg(preview.PixelSize.width())
                                  .arg(preview.PixelSize.height()));
        PaintPanel->setText(QString());
        PaintPanel->setToolTip(QString());
        box->SetPicture(preview.Picture);
    } else if (!preview.Error.isEmpty()) {
        // Said in the pane, not in a box: browsing past a broken file is no reason to stop.
        PictureLabel->setText(PictureCaption());
        PaintPanel->setText(
            DisplayText(TextOr(10010, QStringLiteral("Das Bild konnte nicht geöffnet werden:")))
            + QLatin1Char('\n')
            + (preview.Readable
                   ? DisplayText(TextOr(25322, QStringLiteral("Ungültiges Stream-Format")))
                   : QFileInfo(fileName).fileName()));
        PaintPanel->setToolTip(preview.Error);
        box->SetPicture(QImage());
    } else {
        ShowEmpty();
    }
    Q_EMIT PreviewShown(fileName);
}

void TOvoOpenPictureDialog::ShowEmpty()
{
    PictureLabel->setText(PictureCaption());
    PaintPanel->setText(EmptyCaption());
    PaintPanel->setToolTip(QString());
    static_cast<TPaintBox*>(PaintBox)->SetPicture(QImage());
}

// The dialog is centred on its screen only the first time it is shown; later shows keep wherever
// the user moved it.
void TOvoOpenPictureDialog::showEvent(QShowEvent* event)
{
    QFileDialog::showEvent(event);
    if (Centred)
        return;
    Centred = true;
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TOvoOpenPictureDialog::done(int result)
{
    QToolTip::hideText();
    QFileDialog::done(result);
}

} // namespace ovo
