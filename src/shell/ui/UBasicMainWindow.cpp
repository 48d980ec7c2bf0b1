#include "UBasicMainWindow.h"

#include "UOrderControls.h"
#include "UOvoListView.h"
#include "UPricePanel.h"
#include "UTranslate.h"
#include "catalogue/UFormatSpecification.h"
#include "catalogue/UPriceCalculation.h"
#include "pictures/UImagingToolkit.h"
#include "platform/UFolders.h"
#include "shell/LanguageManager.h"
#include "shell/UIndividualization.h"
#include "shell/UMessageDialog.h"
#include "shell/UShellIntegration.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QUrl>
#include <QVBoxLayout>

namespace ovo {

TDBasicMainWindow::TDBasicMainWindow(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent)
    , WatchFolder([this](const QStringList& files) { AddPictures(files); })
    , OwnArguments(arguments)
{
    setObjectName(QStringLiteral("MainWindow"));
    const QString caption = Individualization().AppCaption();
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Ovo") : caption);

    TSettingsTree tree;
    Settings.Read(tree);
    Settings.ApplyProxy();
    Maintainer().PrepareFirstStart(&Settings);
    Maintainer().Load(Settings.Options.LANG);
    if (!Catalogue().LoadCatalogue(quint8(Settings.Start.FilterSurface & 0x7F)))
        Settings.Start.UpdateRequired = true;
    for (int number = 1; number <= 20; ++number)
        HiddenOptions.AddOption(number, false);
    // Switching option 12 acts like a hand-over's "init", after the event that switched it.
    connect(&HiddenOptions, &THiddenOptionList::InitRequested, this,
            &TDBasicMainWindow::ReceiveInit, Qt::QueuedConnection);
    const TIndividualization& dealer = Individualization();
    const int thumbnailSide = std::max(dealer.Number(QStringLiteral("CS_THUMBNAILWIDTH")),
                                       dealer.Number(QStringLiteral("CS_THUMBNAILHEIGHT")));
    OrderList = std::make_unique<TOrderList>(Settings, PictureOpener(std::max(thumbnailSide, 16)));
    if (Catalogue().SelectedChoice >= 0)
        OrderList->CurrentFormatKey =
            Catalogue().ChoiceList.at(Catalogue().SelectedChoice).Format->Key;
    OrderList->ChooseFormat = [this]() -> std::optional<std::pair<QString, int>> {
        BringToFront();
        TDFormatPreselection dialog(this);
        QList<TFormatSpecification*> formats;
        for (const TChoiceEntry& entry : Catalogue().ChoiceList)
            formats.append(entry.Format);
        dialog.Fill(
            formats, Catalogue().SelectedChoice, &Preselection,
            [this](const TFormatSpecification& format) {
                return OrderList->CanUseFormat(format.Key, true, false);
            },
            OrderList->CurrentFormatKey);
        const TFormatSpecification* chosen = dialog.Choose(OrderList->CurrentFormatKey);
        if (!chosen)
            return std::nullopt;
        return std::make_pair(chosen->Key, dialog.Copies());
    };
    Fees.LoadFees();

    OrderControls = new TOrderControls(*OrderList, Settings);
    connect(OrderControls, &TOrderControls::PicturesChosen, this,
            [this](const QStringList& files) { AddPictures(files); });
    ListView1 = Tagged(new TOvoListView(*OrderList), "ListView1");
    ListView1->SetHiddenOptions(&HiddenOptions);
    ListView1->SetThumbnailSize(
        QSize(std::max(dealer.Number(QStringLiteral("CS_THUMBNAILWIDTH")), 16),
              std::max(dealer.Number(QStringLiteral("CS_THUMBNAILHEIGHT")), 16)));
    connect(ListView1, &TOvoListView::SelectionChanged, OrderControls,
            &TOrderControls::FollowSelection);
    connect(ListView1, &TOvoListView::DuplicateRequested, this,
            [this] { OrderList->DuplicateSelected(); });
    connect(ListView1, &TOvoListView::DeleteRequested, this,
            [this] { OrderList->DeleteSelected(); });
    connect(ListView1, &TOvoListView::AddPicturesRequested, OrderControls,
            &TOrderControls::MenuItem1Click);
    PricePanel = new TPricePanel;
    connect(PricePanel, &TPricePanel::FormatClicked, OrderControls, &TOrderControls::SelectFormat);
    connect(OrderList.get(), &TOrderList::Changed, this, &TDBasicMainWindow::ListChanged);
    connect(&HiddenOptions, &THiddenOptionList::Changed, this, &TDBasicMainWindow::ListChanged);

    auto* side = new QWidget;
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(OrderControls);
    sideLayout->addWidget(PricePanel, 1);
    auto* splitter = new QSplitter;
    splitter->addWidget(side);
    splitter->addWidget(ListView1);
    splitter->setStretchFactor(1, 1);
    splitter->setCollapsible(0, false);
    splitter->setCollapsible(1, false);
    // Room for the price grid's four columns beside the list.
    splitter->setSizes({460, 560});
    setCentralWidget(splitter);
    ListChanged();
    setAcceptDrops(true);
    TranslateForm(this);
    Timer1.setInterval(500);
    connect(&Timer1, &QTimer::timeout, this, &TDBasicMainWindow::WorkOffQueue);
    // The desktop session is ending: no more hand-overs, close now.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] {
        ClosingFlag = true;
        Timer1.stop();
        close();
    });
}

void TDBasicMainWindow::ListChanged()
{
    if (OrderList->Busy)
        return;
    TOrderGoods goods{OrderFormats(Catalogue()), OrderItems(*OrderList), &HiddenOptions, &Fees};
    TOrderPrices prices = TOrderPrices::FromCatalogue(Catalogue());
    prices.GoodsTotal = GoodsTotal(goods);
    PricePanel->Refresh(goods, prices);
}

void TDBasicMainWindow::ReceiveArgument(const QString& argument)
{
    if (ClosingFlag)
        return;
    if (Commands.Enqueue(argument) == QLatin1String("loadorder"))
        PrepareOrderStore();
}

void TDBasicMainWindow::ReceiveInit()
{
    if (ClosingFlag)
        return;
    Commands.Init(*this);
}

void TDBasicMainWindow::AddPictures(const QStringList& files)
{
    if (Observer)
        Observer->AddPictures(files);
    OrderList->AddPictures(files);
}

void TDBasicMainWindow::RemoveAllPictures(bool ask)
{
    if (Observer)
        Observer->RemoveAllPictures(ask);
    OrderList->RemoveAll(ask);
}

void TDBasicMainWindow::PrepareOrderStore()
{
    if (Observer)
        Observer->PrepareOrderStore();
}

void TDBasicMainWindow::LoadStoredOrder(const QString& file)
{
    if (Observer)
        Observer->LoadStoredOrder(file);
}

void TDBasicMainWindow::BringToFront()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    if (Observer)
        Observer->BringToFront();
}

void TDBasicMainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (Shown)
        return;
    Shown = true;
    PlaceWindow();
    ApplyShellIntegration(Settings, TShellFolders::Current());
    if (Settings.Start.PictureFolder)
        WatchFolder.Start(Settings.Start.PictureFolderPath);
    // The own command line goes the same way as a hand-over, once.
    for (const QString& argument : OwnArguments)
        ReceiveArgument(argument);
    Timer1.start();
}

void TDBasicMainWindow::hideEvent(QHideEvent* event)
{
    // Pictures arriving while the window is hidden wait for it.
    WatchFolder.Stop();
    QMainWindow::hideEvent(event);
}

void TDBasicMainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TDBasicMainWindow::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    const QStringList files = ExpandDroppedPaths(paths);
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    AddPictures(files);
}

void TDBasicMainWindow::closeEvent(QCloseEvent* event)
{
    // A session that ends does not wait for an answer.
    if (!ClosingFlag && Individualization().Flag(QStringLiteral("CS_ASKBEFORECLOSE"))
        && OrderList->Count() > 0
        && ShowMessageDialog(Text(6050), mkQuestion, mbYes | mbNo) != mrYes) {
        event->ignore();
        return;
    }
    ClosingFlag = true;
    Timer1.stop();
    WatchFolder.Stop();
    SaveSettings();
    CleanUp();
    event->accept();
}

void TDBasicMainWindow::WorkOffQueue()
{
    if (ClosingFlag)
        return;
    Timer1.stop();
    Commands.WorkOffOne(*this);
    if (!ClosingFlag)
        Timer1.start();
}

void TDBasicMainWindow::PlaceWindow()
{
    const QRect desktop = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const QSize size(std::max(Settings.WinPos.Width, 200), std::max(Settings.WinPos.Height, 150));
    resize(size.boundedTo(desktop.size()));
    if (Settings.WinPos.Left < 0) {
        move(desktop.center() - rect().center());
        return;
    }
    // A position from another screen layout must not leave the window out of reach.
    const QPoint stored(Settings.WinPos.Left, Settings.WinPos.Top);
    move(desktop.intersects(QRect(stored, size)) ? stored : desktop.topLeft());
}

void TDBasicMainWindow::SaveSettings()
{
    try {
        if (!isMinimized() && !isMaximized()) {
            Settings.WinPos.Left = x();
            Settings.WinPos.Top = y();
            Settings.WinPos.Width = width();
            Settings.WinPos.Height = height();
        }
        TSettingsTree tree;
        Settings.Write(tree);
    } catch (...) {
        // Closing goes on; the settings of this run are lost, not the program's state.
    }
}

void TDBasicMainWindow::CleanUp()
{
    // "tmp" is the staging folder; on a case-insensitive file system it is "Tmp" itself.
    for (const char* folder : {"PCSFiles", "Temp", "Tmp", "tmp"})
        EmptyFolder(QLatin1String(folder), false);
    const QString net = UserDataFolder() + QStringLiteral("net/");
    for (const char* file : {"update.inf", "UpdateF.inf", "UpdateH.inf", "test.txt"})
        QFile::remove(net + QLatin1String(file));
}

} // namespace ovo
