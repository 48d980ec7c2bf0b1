#pragma once

#include <QCache>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QHashFunctions>
#include <QList>
#include <QListView>
#include <QPixmap>
#include <QPointer>

#include <functional>

class QHeaderView;
class QMenu;
class QAction;
class QStandardItemModel;

namespace ovo {

class TNodeStructure;
class TOrderList;
class TOrderListModel;
class THiddenOptionList;

// How normal and selected items look in one view. Fonts carry no colour: the text colours
// stand beside them.
struct TItemLook {
    QFont Font;
    QFont SelectedFont;
    QColor TextColour;
    QColor SelectedTextColour;
    QColor Colour; // tile fill or row background
    QColor SelectedColour;
};

// Looks of the list; skinning replaces them.
struct TListViewStyle {
    TItemLook Tiles;
    TItemLook Rows;
    QColor RowsBackground; // the details view's empty part
    QFont HeaderFont;
    QColor HeaderTextColour;
    QColor HeaderColour;
};

// The order list as tiles or detail rows. It shows the order list's items and selection and
// reports what the user asks for; the main window runs the commands.
class TOvoListView : public QListView {
    Q_OBJECT
public:
    enum class TViewStyle { Tiles, Details };
    Q_ENUM(TViewStyle)
    enum TColumn { NameColumn, CopiesColumn, FormatColumn, SizeColumn, ColumnCount };

    // Fills the "Exif-Infos" sub-menu for a picture; false when the picture has no camera data.
    using TExifFiller = std::function<bool(const QString& picturePath, QMenu* menu)>;

    explicit TOvoListView(TOrderList& list, QWidget* parent = nullptr);
    ~TOvoListView() override;

    TOrderList& OrderList() const { return List; }
    TOrderListModel* Model() const { return ListModel; }

    void SetView(TViewStyle view);
    // The language changed: the detail header and the menus take the new texts.
    void RefreshTexts();
    TViewStyle View() const { return ViewStyle; }

    // Tiles come from the two bitmaps only when both are there; else raised frames.
    void SetSkinBitmaps(const QPixmap& normal, const QPixmap& selected);
    bool Skinned() const { return !SkinNormal.isNull() && !SkinSelected.isNull(); }

    // The thumbnail image list's size; a grid cell is 16 wider and 22 higher.
    void SetThumbnailSize(const QSize& size);
    QSize ThumbnailSize() const { return Thumbnail; }
    QSize CellSize() const { return Thumbnail + QSize(16, 22); }

    void SetListStyle(const TListViewStyle& style);
    const TListViewStyle& ListStyle() const { return Style; }

    // Percentages of the client width; the last column takes the rest.
    void SetColumnPercentages(const QList<int>& percentages);
    void SetColumnAlignments(const QList<Qt::Alignment>& alignments);
    QList<int> ColumnWidths() const;
    QHeaderView* Header() const { return HeaderView; }

    // Option 9 (white frame) is read from these options.
    void SetHiddenOptions(THiddenOptionList* options);
    void SetExifFiller(TExifFiller filler) { ExifFiller = std::move(filler); }

    // Draw one item; failures leave it undrawn.
    void PaintTile(QPainter& painter, const QRect& tile, int row, bool selected);
    void PaintRow(QPainter& painter, const QRect& rect, int row, bool selected) const;
    int RowHeight() const;

    // The caption shortened at a word boundary, with "…", until it fits; a single word too
    // long for the width loses characters instead.
    static QString FitCaption(const QString& caption, const QFontMetrics& metrics, int width);
    // The tile's caption: copies and format. When it must be shortened and a format of the
    // same group exists in another surface, the words that tell the two apart come first,
    // so that "matt" and "glänzend" survive the shortening.
    static QString TileCaption(const TNodeStructure& item, const QFontMetrics& metrics, int width);

    // The pop-ups as they would open: the view pop-up for empty space; the item menu for a row,
    // or null when none opens (busy, or an item without content, which shows text 6005).
    QMenu* ViewPopup();
    QMenu* ItemPopup(int row);

Q_SIGNALS:
    // The user changed the selection; the order list's Selected already follows.
    void SelectionChanged();
    void ViewChanged(ovo::TOvoListView::TViewStyle view);
    void DuplicateRequested();
    void EditRequested();
    void DeleteRequested();
    // A double click with nothing selected.
    void AddPicturesRequested();
    // The user resized the detail columns; percentages of the client width.
    void ColumnPercentagesChanged(const QList<int>& percentages);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void updateGeometries() override;

private:
    struct TThumbKey {
        qint64 Image;
        int Rotation, Left, Top, Right, Bottom, Width, Height;
        bool operator==(const TThumbKey&) const = default;
    };
    friend size_t qHash(const TThumbKey& key, size_t seed)
    {
        return qHashMulti(seed, key.Image, key.Rotation, key.Left, key.Top, key.Right, key.Bottom,
                          key.Width, key.Height);
    }

    void ShowListSelection();
    void TakeUserSelection();
    void ResizeColumns();
    void PlaceHeader();
    void ApplyTileGeometry();
    void ApplyBackground();
    QPixmap TurnedThumbnail(const TNodeStructure& item, const QRect& crop, const QSize& size);
    const QPixmap& Badge(const QString& productType);
    void DrawPicture(QPainter& painter, const QRect& area, const TNodeStructure& item);
    void DrawEmpty(QPainter& painter, const QRect& area) const;
    void DrawGone(QPainter& painter, const QRect& area) const;
    QRect CaptionFrame(const QRect& tile, bool selected) const;
    void DrawCaption(QPainter& painter, const QRect& tile, const TNodeStructure& item,
                     bool selected) const;
    bool WhiteFrameOn() const;
    void UserResizedColumn(int column);

    TOrderList& List;
    TOrderListModel* ListModel;
    TViewStyle ViewStyle = TViewStyle::Tiles;
    QSize Thumbnail;
    TListViewStyle Style;
    QPixmap SkinNormal, SkinSelected;
    QPixmap ScaledSkinNormal, ScaledSkinSelected; // at the tile size
    QList<int> Percentages;
    QList<Qt::Alignment> Alignments;
    QHeaderView* HeaderView;
    QStandardItemModel* HeaderModel;
    QPointer<THiddenOptionList> HiddenOptions;
    TExifFiller ExifFiller;
    qreal RememberedFontSize = 0;
    bool Syncing = false;
    bool SizingColumns = false; // the columns follow the client width, not the user
    int KeptScroll = 0;
    QList<int> ShownSelection;
    QCache<TThumbKey, QPixmap> Thumbnails;
    QHash<QString, QPixmap> Badges; // null: no badge for that type

    QMenu* ViewMenu;
    QAction* ThumbnailsItem;
    QAction* DetailsItem;
    QMenu* ItemMenu;
    QList<QAction*> InfoLines;
    QAction* InfoSeparator;
    QMenu* ExifMenu;
    QAction* ExifSeparator;
    QAction* DuplicateItem;
    QAction* EditItem;
    QAction* DeleteItem;
};

} // namespace ovo
