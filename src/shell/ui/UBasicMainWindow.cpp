/*
 * Provides the program's main window. It owns the settings, the order list and its controls, the
 * price panel, the optional image tray, the watch folder and the command queue, and wires them
 * together. The constructor reads the settings and the catalogue and builds the widgets. The first
 * show then checks the service state and the catalogue, applies shell integration, starts the
 * watch folder, queues the program's own arguments and starts Timer1, which works off one queued
 * command every half second. Pictures from every source end in AddPictures or PoolDrop, each list
 * change reprices through ListChanged, and OrderCommand checks the order before running the order
 * wizard.
 */
#include "UBasicMainWindow.h"

#include "UBasicEditPic.h"
#include "ULayoutEditDlg.h"
#include "UOptionsDlg.h"
#include "UOrderControls.h"
#include "UOvoListView.h"
#include "UPricePanel.h"
#include "catalogue/UFormatSpecification.h"
#include "catalogue/UPriceCalculation.h"
#include "catalogue/ui/UBasicPriceDlg.h"
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "environment/UMessageDialog.h"
#include "environment/ui/UCopiesEdit.h"
#include "environment/ui/UInfoWindows.h"
#include "environment/ui/ULoginDlg.h"
#include "environment/ui/UModal.h"
#include "environment/ui/UQtTranslations.h"
#include "environment/ui/UTranslate.h"
#include "ordering/UOrderPriceReport.h"
#include "ordering/UWizardFailures.h"
#include "ordering/ui/UOWController.h"
#include "ordering/ui/USFLRun.h"
#include "pictures/UImagingToolkit.h"
#include "pictures/ui/UExifMenu.h"
#include "pictures/ui/UImagePool.h"
#include "platform/UFolders.h"
#include "shell/UShellIntegration.h"
#include "templates/ULayoutInformation.h"
#include "transmission/UQX4.h"
#include "transmission/USFLManager.h"
#include "transmission/UTransmissionOrder.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace ovo {

TDBasicMainWindow::TDBasicMainWindow(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent)
    , WatchFolder([this](const QStringList& files) { AddPictures(files); })
    , OwnArguments(arguments)
{
    setObjectName(QStringLiteral("MainWindow"));
    SetDynamicTexts(this);
    // The start time of the run serves as the order's name, and text 900002 shows it.
    OrderName = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // The connection dialog is stored as a function, and CatalogueCheck calls it when the
    // catalogue has to be fetched.
    ConnectionDialog = [this] {
        TLoginDlg dialog(Settings, this);
        return dialog.ShowConnectionDialog();
    };
    const QString caption = Individualization().AppCaption();
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Ovo") : caption);

    TSettingsTree tree;
    // The settings are read first because the proxy, the language and the catalogue filter below
    // depend on them.
    Settings.Read(tree);
    Settings.ApplyProxy();
    TQX4Context lab;
    lab.Settings = &Settings;
    // Both functions read Settings when called, so changes made later in the options dialog are
    // seen.
    lab.CurrentVendor = [this] { return Settings.Options.VENDORID; };
    lab.CustomerEmail = [this] {
        // The email from the settings is preferred; the wizard's customer email is used when the
        // settings have none.
        return Settings.Adress.EMail.isEmpty() ? OrderWizard().Data.Customer.Email
                                               : Settings.Adress.EMail;
    };
    SetQX4Context(lab);
    Maintainer().PrepareFirstStart(&Settings);
    Maintainer().Load(Settings.Options.LANG);
    InstallQtTranslations(Settings.Options.LANG);
    // The low seven bits of FilterSurface select the catalogue. A failed load marks an update as
    // required, which makes CatalogueCheck connect at the first show.
    if (!Catalogue().LoadCatalogue(quint8(Settings.Start.FilterSurface & 0x7F)))
        Settings.Start.UpdateRequired = true;
    // Hidden options 1 to 20 are registered, each switched off.
    for (int number = 1; number <= 20; ++number)
        HiddenOptions.AddOption(number, false);
    // Switching option 12 acts like a hand-over's "init", after the event that switched it.
    connect(&HiddenOptions, &THiddenOptionList::InitRequested, this,
            &TDBasicMainWindow::ReceiveInit, Qt::QueuedConnection);
    const TIndividualization& dealer = Individualization();
    // The larger thumbnail side is used, at least 16: 120 x 90 gives 120.
    const int thumbnailSide = std::max(dealer.Number(QStringLiteral("CS_THUMBNAILWIDTH")),
                                       dealer.Number(QStringLiteral("CS_THUMBNAILHEIGHT")));
    OrderList = std::make_unique<TOrderList>(Settings, PictureOpener(std::max(thumbnailSide, 16)));
    // A SelectedChoice of -1 means no preselected format, and then CurrentFormatKey is left unset.
    if (Catalogue().SelectedChoice >= 0)
        OrderList->CurrentFormatKey =
            Catalogue().ChoiceList.at(Catalogue().SelectedChoice).Format->Key;
    // Returns the chosen format key and number of copies, or nullopt when cancelled;
    // PoolPicturesToOrder stops on nullopt.
    OrderList->ChooseFormat = [this]() -> std::optional<std::pair<QString, int>> {
        BringToFront();
        TDFormatPreselection dialog(this);
        QList<TFormatSpecification*> formats;
        for (const TChoiceEntry& entry : Catalogue().ChoiceList)
            formats.append(entry.Format);
        dialog.Fill(
            formats, Catalogue().SelectedChoice, &Preselection,
            [this](const TFormatSpecification& format) {
                // The dialog marks formats by whether the order list can use them.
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
    ListView1->SetExifFiller(FillMenu);
    // The detail columns as the user left them; a setting that does not read keeps the design.
    QList<int> columns;
    // Each share is clamped to 0 to 100 and the list is used only if the sum is at most 100.
    // "30,40,30" is applied, while "60,60" sums to 120 and keeps the designed widths.
    for (const QString& share : Settings.ListView.Columns.split(QLatin1Char(',')))
        columns.append(std::clamp(share.trimmed().toInt(), 0, 100));
    if (std::accumulate(columns.begin(), columns.end(), 0) <= 100)
        ListView1->SetColumnPercentages(columns);
    connect(ListView1, &TOvoListView::ColumnPercentagesChanged, this,
            [this](const QList<int>& percentages) {
                QStringList shares;
                for (int share : percentages)
                    shares.append(QString::number(share));
                Settings.ListView.Columns = shares.join(QLatin1Char(','));
            });
    ListView1->SetThumbnailSize(
        QSize(std::max(dealer.Number(QStringLiteral("CS_THUMBNAILWIDTH")), 16),
              std::max(dealer.Number(QStringLiteral("CS_THUMBNAILHEIGHT")), 16)));
    connect(ListView1, &TOvoListView::SelectionChanged, OrderControls,
            &TOrderControls::FollowSelection);
    connect(ListView1, &TOvoListView::DuplicateRequested, this,
            [this] { OrderList->DuplicateSelected(); });
    connect(ListView1, &TOvoListView::EditRequested, this, [this] { EditPicture(); });
    connect(ListView1, &TOvoListView::DeleteRequested, this,
            [this] { OrderList->DeleteSelected(); });
    connect(ListView1, &TOvoListView::AddPicturesRequested, OrderControls,
            &TOrderControls::MenuItem1Click);
    PricePanel = new TPricePanel;
    connect(PricePanel, &TPricePanel::FormatClicked, OrderControls, &TOrderControls::SelectFormat);
    connect(OrderList.get(), &TOrderList::Changed, this, &TDBasicMainWindow::ListChanged);
    // Back from another program: pictures may have been moved or deleted meanwhile.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                // Pictures are checked on return to the program only while the list is not busy.
                if (state == Qt::ApplicationActive && !OrderList->Busy)
                    OrderList->CheckPictures();
            });
    connect(&HiddenOptions, &THiddenOptionList::Changed, this, &TDBasicMainWindow::ListChanged);

    CreateCommands();
    auto* side = new QWidget;
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(OrderControls);
    sideLayout->addWidget(PricePanel, 1);
    auto* commands = new QGridLayout;
    commands->addWidget(PriceBtn, 0, 0);
    commands->addWidget(HowToBtn, 0, 1);
    commands->addWidget(SettingsBtn, 1, 0);
    commands->addWidget(AGBsBtn, 1, 1);
    commands->addWidget(callKelvo, 2, 0, 1, 2);
    commands->addWidget(closeBtn, 3, 0);
    commands->addWidget(orderBtn, 3, 1);
    sideLayout->addLayout(commands);
    auto* splitter = new QSplitter;
    splitter->addWidget(side);
    auto* listArea = new QWidget;
    auto* listLayout = new QVBoxLayout(listArea);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(NoPicsInfo);
    listLayout->addWidget(ListView1, 1);
    if (Individualization().Flag(QStringLiteral("CS_SHOWLAYOUTPOOLS"))) {
        CreateImagePool();
        auto* tray = new QWidget;
        auto* trayLayout = new QVBoxLayout(tray);
        trayLayout->setContentsMargins(0, 0, 0, 0);
        trayLayout->addWidget(ImagePoolCount);
        trayLayout->addWidget(MainImagePool, 1);
        auto* pictures = new QSplitter(Qt::Vertical);
        pictures->setObjectName(QStringLiteral("PictureSplitter"));
        pictures->addWidget(tray);
        pictures->addWidget(listArea);
        pictures->setStretchFactor(1, 1);
        pictures->setCollapsible(0, false);
        pictures->setCollapsible(1, false);
        // Two rows of the tray; the order below takes the rest.
        pictures->setSizes({2 * MainImagePool->CellSize().height() + 40, 400});
        splitter->addWidget(pictures);
    } else {
        splitter->addWidget(listArea);
    }
    splitter->setStretchFactor(1, 1);
    splitter->setCollapsible(0, false);
    splitter->setCollapsible(1, false);
    // Room for the price grid's four columns beside the list.
    splitter->setSizes({460, 560});
    setCentralWidget(splitter);
    // Prices, the order button and the hint are set once before the first show.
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
    // While the list is busy, pricing waits for the Changed signal that follows.
    if (OrderList->Busy)
        return;
    const TOrderGoods goods{OrderFormats(Catalogue()), OrderItems(*OrderList), &HiddenOptions,
                            &Fees};
    PricePanel->Refresh(goods, OrderPrices(Catalogue(), goods, OrderWizard().Data));
    orderBtn->setEnabled(OrderList->Count() > 0);
    // An empty tray tells its own hint.
    NoPicsInfo->setVisible(OrderList->Count() == 0
                           && (!MainImagePool || MainImagePool->Count() > 0));
}

TDBasicMainWindow::~TDBasicMainWindow()
{
    // The context's functions capture this window, so they are replaced before it is destroyed.
    SetQX4Context(TQX4Context());
    SetDynamicTexts(nullptr);
}

void TDBasicMainWindow::ReceiveArgument(const QString& argument)
{
    if (ClosingFlag)
        return;
    // A "loadorder" command also prepares the order store at once, before the queue works it off.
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
    // The observer is told before the pictures are added.
    if (Observer)
        Observer->AddPictures(files);
    if (!MainImagePool) {
        // Without a tray the pictures go straight into the order.
        OrderList->AddPictures(files);
        return;
    }
    MainImagePool->AddPictures(files);
    // With DirectLoad, the tray's selected entries go into the order as well, after a format is
    // chosen.
    if (Settings.Start.DirectLoad) {
        QStringList selected;
        for (const TImagePoolEntryPtr& entry : MainImagePool->SelectedEntries())
            selected.append(entry->FileName);
        PoolPicturesToOrder(selected);
    }
}

void TDBasicMainWindow::CreateImagePool()
{
    MainImagePool = Tagged(new TImagePool(&Settings), "MainImagePool");
    MainImagePool->SetItemSpacing(QSize(5, 5));
    MainImagePool->SetArrangeMode(11);
    MainImagePool->SetExifFiller(FillMenu);
    // Beside a tray the order fills from it.
    NoPicsInfo->setProperty("Tag", 25330);
    NoPicsInfo->setText(
        TextOr(25330, QStringLiteral("Ziehen Sie Bilder aus der Leiste hierher oder doppelklicken "
                                     "Sie auf ein Bild, um es zu bestellen.")));
    connect(MainImagePool, &TImagePool::CountsChanged, this, &TDBasicMainWindow::ListChanged);
    ImagePoolCount = Tagged(new QLabel, "ImagePoolCount");
    MainImagePool->RegisterCountLabel(ImagePoolCount);
    // A request with nothing selected opens the picture chooser instead.
    connect(MainImagePool, &TImagePool::PicturesRequested, this, [this] {
        QStringList selected;
        for (const TImagePoolEntryPtr& entry : MainImagePool->SelectedEntries())
            selected.append(entry->FileName);
        if (selected.isEmpty())
            OrderControls->MenuItem1Click();
        else
            PoolPicturesToOrder(selected);
    });
}

void TDBasicMainWindow::PoolPicturesToOrder(const QStringList& files)
{
    if (files.isEmpty() || !OrderList->ChooseFormat)
        return;
    // The format dialog is asked once for all files; cancelling it adds nothing.
    const auto chosen = OrderList->ChooseFormat();
    if (!chosen)
        return;
    OrderList->CreateItems(files, false, chosen->second, chosen->first, true, -1);
}

void TDBasicMainWindow::PoolDrop(const QStringList& files, int row)
{
    if (files.isEmpty())
        return;
    // Onto a template item: into its empty picture areas.
    if (row >= 0 && row < OrderList->Count() && OrderList->Item(row).Layout) {
        if (OrderList->FillLayoutItem(row, files) == 0
            && !OrderList->Item(row).Layout->HasEmptyArea())
            ShowMessageDialog(TextOr(25335, QStringLiteral("Alle Bildfelder dieses Produkts "
                                                           "sind schon gefüllt.")),
                              mkInformation, mbOK);
        return;
    }
    // Files dropped outside the rows, or several files at once, become new items; a single file
    // dropped onto a row replaces that row's picture.
    if (row < 0 || row >= OrderList->Count() || files.size() > 1) {
        PoolPicturesToOrder(files);
        return;
    }
    // With more than one item selected, a replacement is refused with text 6004.
    if (OrderList->Selected.size() > 1) {
        ShowMessageDialog(Text(6004), mkInformation, mbOK);
        return;
    }
    OrderList->ReplacePicture(row, files.first());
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
    // showEvent fires again each time the window is shown after hiding, and the first-show work
    // must run only once.
    if (Shown)
        return;
    Shown = true;
    FirstShow();
}

void TDBasicMainWindow::FirstShow()
{
    PlaceWindow();
    // The close is queued so that it happens after showEvent has returned.
    if (!ServiceState()) {
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    const TIndividualization& dealer = Individualization();
    if (dealer.Flag(QStringLiteral("CS_FORCEWEBUPDATEATSTART")))
        Settings.Start.UpdateRequired = true;
    // CatalogueCheck may set MustClose when the connection dialog is cancelled.
    CatalogueCheck();
    if (MustClose) {
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    // While an exit is requested, the welcome, shell and argument steps are skipped.
    if (!ExitRequested) {
        ListChanged();
        if (dealer.Flag(QStringLiteral("CS_SHOWSPLASHDLG")) && Settings.Start.ShowSplash2) {
            TSplash2Dlg welcome(Settings, this);
            welcome.Button2->show();
            connect(&welcome, &TSplash2Dlg::PriceListRequested, this,
                    &TDBasicMainWindow::PriceBtnClick);
            ExecModal(welcome);
        }
        // The shortcuts are brought in line with the settings after the welcome dialog.
        ApplyShellIntegration(Settings, TShellFolders::Current());
        if (Settings.Start.PictureFolder)
            WatchFolder.Start(Settings.Start.PictureFolderPath);
        // The own command line goes the same way as a hand-over, once.
        for (const QString& argument : OwnArguments)
            ReceiveArgument(argument);
        if (dealer.Flag(QStringLiteral("CS_SHOWEXPLANATION1")) && Settings.POPUPS.Explanation1) {
            TDExplanation explanation(Settings, this);
            ExecModal(explanation);
        }
        TranslateForm(this);
        OrderControls->FollowSelection();
    }
    // Small screens get a maximised window.
    if (screen() && ShouldMaximise(screen()->size()))
        showMaximized();
    // Timer1 starts last, so no queued command runs before the catalogue and the window are ready.
    Timer1.start();
}

bool TDBasicMainWindow::ShouldMaximise(const QSize& screen)
{
    // Example: 1024 x 768 and 1366 x 768 maximise, while 1280 x 1024 does not.
    return screen.width() <= 1024 || screen.height() <= 768;
}

QString TDBasicMainWindow::ServiceText()
{
    const TServiceState& service = Catalogue().Service;
    // The catalogue's disabled text gets the catalogue's URL in place of "$DISABLEDURL".
    return Text(service.DISABLEDTAG).replace(QLatin1String("$DISABLEDURL"), service.DISABLEDURL);
}

bool TDBasicMainWindow::ServiceState()
{
    const TServiceState& service = Catalogue().Service;
    // A DISABLED of 0 means normal service, 2 or more refuses ordering in OrderCommand, and 3 or
    // more closes the program here.
    if (service.DISABLED == 0)
        return true;
    const QString text = ServiceText();
    // Only a web page is opened from what the catalogue says.
    const QUrl url(service.DISABLEDURL);
    // Only http and https addresses are offered for opening; any other text is shown without a
    // link.
    const bool web =
        url.isValid()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    if (web) {
        if (ShowMessageDialog(text, mkQuestion, mbYes | mbNo) == mrYes)
            QDesktopServices::openUrl(url);
    } else {
        ShowMessageDialog(text, mkInformation, mbOK);
    }
    if (service.DISABLED >= 3)
        MustClose = true;
    return !MustClose;
}

void TDBasicMainWindow::CatalogueCheck()
{
    const TIndividualization& dealer = Individualization();
    TCatalogue& catalogue = Catalogue();
    // A store locator is needed while the vendor is still the dealer's default.
    const bool noStoreChosen =
        dealer.Flag(QStringLiteral("CS_SFL"))
        && Settings.Options.VENDORID == dealer.Value(QStringLiteral("VENDORID"));
    // LABID 99 without a shop name also forces a new connection.
    const bool noShop =
        dealer.Number(QStringLiteral("LABID")) == 99 && catalogue.Info.shopname.isEmpty();
    if (!catalogue.ChoiceList.isEmpty() && !Settings.Start.UpdateRequired && !noStoreChosen
        && !noShop)
        return;
    // Closing the window now ends the program instead of hiding it.
    ExitRequested = true;
    // Cancelling the connection closes the program.
    if (ConnectionDialog() != mrOk) {
        MustClose = true;
        return;
    }
    if (dealer.Flag(QStringLiteral("CS_SFL")))
        ChooseStoreFront();
    catalogue.LoadCatalogue(quint8(Settings.Start.FilterSurface & 0x7F));
    // The boxes and the grid showed the formats of the catalogue just replaced.
    OrderControls->FillFormats();
    ListChanged();
    if (!catalogue.ChoiceList.isEmpty())
        Settings.Start.UpdateRequired = false;
    else
        // Until the price update can fetch one, say plainly why the format box stays empty.
        ShowMessageDialog(
            TextOr(26164,
                   QStringLiteral("Die Preisliste konnte nicht geladen werden. Bitte prüfen Sie "
                                  "die Internetverbindung und starten Sie das Programm erneut.")),
            mkWarning, mbOK);
    // Reset only after a catalogue load; the earlier return leaves it set, along with MustClose.
    ExitRequested = false;
}

void TDBasicMainWindow::ChooseStoreFront()
{
    TSFLManager& locator = SFLManager();
    if (!RunStoreFrontLocator(locator, this))
        return;
    // The chosen store's catalogue and prices are the ones to load and order from.
    Settings.Options.VENDORID = locator.VendorId;
    bool numbered = false;
    // A store ID that is not a positive number leaves ShopID unchanged.
    const int shop = locator.ChosenStoreFront.StoreFrontId.toInt(&numbered);
    if (numbered && shop > 0)
        Settings.Adress.ShopID = shop;
}

void TDBasicMainWindow::hideEvent(QHideEvent* event)
{
    // Pictures arriving while the window is hidden wait for it.
    WatchFolder.Stop();
    QMainWindow::hideEvent(event);
}

void TDBasicMainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag carrying URLs is accepted; dropEvent then filters for tray pictures or local files.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TDBasicMainWindow::dropEvent(QDropEvent* event)
{
    // A drag from the tray is handled first; it never reaches AddPictures.
    if (const QStringList files = PoolDragFiles(event->mimeData()); !files.isEmpty()) {
        event->acceptProposedAction();
        const QPoint at = ListView1->viewport()->mapFrom(this, event->position().toPoint());
        // Back onto the tray, or anywhere but the order: nothing to do.
        if (ListView1->viewport()->rect().contains(at))
            PoolDrop(files, ListView1->indexAt(at).isValid() ? ListView1->indexAt(at).row() : -1);
        return;
    }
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
    // From here on, a queued hand-over or a timer tick does nothing.
    ClosingFlag = true;
    Timer1.stop();
    WatchFolder.Stop();
    // The settings are saved before CleanUp removes the working files.
    SaveSettings();
    CleanUp();
    event->accept();
}

void TDBasicMainWindow::WorkOffQueue()
{
    if (ClosingFlag)
        return;
    // The timer is stopped while one command runs, so a dialog's event loop cannot start a second
    // command. It is restarted only if the command did not close the window.
    Timer1.stop();
    Commands.WorkOffOne(*this);
    if (!ClosingFlag)
        Timer1.start();
}

void TDBasicMainWindow::PlaceWindow()
{
    const QRect desktop = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // The stored size is at least 200 x 150 and is bounded to the desktop minus the window frame.
    const QSize size(std::max(Settings.WinPos.Width, 200), std::max(Settings.WinPos.Height, 150));
    resize(size.boundedTo(desktop.size() - (frameGeometry().size() - this->size())));
    // A negative left position means no stored place, so the window is centred.
    if (Settings.WinPos.Left < 0) {
        move(desktop.center() - rect().center());
        return;
    }
    // A position from another screen layout must not leave the window out of reach.
    const QPoint stored(Settings.WinPos.Left, Settings.WinPos.Top);
    // Example: stored (3000, 100) on a 1920-wide desktop does not intersect it, so the window goes
    // to the desktop's top-left.
    move(desktop.intersects(QRect(stored, size)) ? stored : desktop.topLeft());
}

void TDBasicMainWindow::SaveSettings()
{
    try {
        // A minimised or maximised geometry is not stored, so the next start restores the normal
        // size.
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

void TDBasicMainWindow::CreateCommands()
{
    const TIndividualization& dealer = Individualization();
    // The handler may be a lambda or a member function; connect accepts either with this as
    // context.
    auto button = [this](const char* caption, const char* name, int tag, auto handler) {
        auto* created = Tagged(new QPushButton(QString::fromUtf8(caption)), name, tag);
        connect(created, &QPushButton::clicked, this, handler);
        return created;
    };
    orderBtn = button("Bestellen", "orderBtn", 27000, [this] { OrderCommand(); });
    QFont bold = orderBtn->font();
    bold.setBold(true);
    orderBtn->setFont(bold);
    orderBtn->setDefault(true);
    PriceBtn = button("Preise und Artikel", "PriceBtn", 27001, &TDBasicMainWindow::PriceBtnClick);
    HowToBtn = button("So funktioniert's", "HowToBtn", 27002, &TDBasicMainWindow::HowToBtnClick);
    SettingsBtn =
        button("Einstellungen", "SettingsBtn", 27003, &TDBasicMainWindow::SettingsBtnClick);
    AGBsBtn = button("AGBs", "AGBsBtn", 27004, &TDBasicMainWindow::AGBsBtnClick);
    closeBtn = button("Abbrechen", "closeBtn", 27005, [this] { close(); });
    callKelvo =
        button("ext. Bildbearbeitung", "callKelvo", 27006, &TDBasicMainWindow::callKelvoClick);
    // The external-editor button is shown only with the dealer flag CS_USEKELVO.
    callKelvo->setVisible(dealer.Flag(QStringLiteral("CS_USEKELVO")));
    // The language text tells a newcomer how pictures get in.
    NoPicsInfo = Tagged(new QLabel(QStringLiteral("Keine Bilder geladen")), "NoPicsInfo", 6001);
    NoPicsInfo->setAlignment(Qt::AlignCenter);
    NoPicsInfo->setWordWrap(true);
    NoPicsInfo->setMargin(24);
    QFont larger = NoPicsInfo->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.3);
    NoPicsInfo->setFont(larger);

    const auto menu = [this](const char* caption, int tag) {
        QMenu* created = menuBar()->addMenu(QString::fromUtf8(caption));
        created->setProperty("Tag", tag);
        return created;
    };
    const auto item = [this](QMenu* parent, const char* caption, int tag, auto handler) {
        // Each entry gets a tag like the buttons, so translation reaches the menu items too.
        QAction* action = parent->addAction(QString::fromUtf8(caption), this, handler);
        action->setProperty("Tag", tag);
        return action;
    };
    QMenu* file = menu("&Datei", 27010);
    item(file, "Bilder laden", 27011, [this] { OrderControls->MenuItem1Click(); });
    item(file, "Alle Bilder löschen", 27012, [this] { OrderList->RemoveAll(true); });
    file->addSeparator();
    item(file, "Bestellung abschicken", 27013, [this] { OrderCommand(); });
    file->addSeparator();
    item(file, "Einstellungen", 27003, &TDBasicMainWindow::SettingsBtnClick);
    file->addSeparator();
    // The exit is marked as requested before the window closes.
    item(file, "Beenden", 27014, [this] {
        ExitRequested = true;
        close();
    });
    QMenu* edit = menu("&Bearbeiten", 27015);
    item(edit, "Bild kopieren", 27016, [this] { OrderList->DuplicateSelected(); });
    item(edit, "Bild bearbeiten", 1050, [this] { EditPicture(); });
    item(edit, "Bild löschen", 27017, [this] { OrderList->DeleteSelected(); });
    QMenu* help = menu("&Hilfe", 27018);
    item(help, "So funktioniert's", 27002, &TDBasicMainWindow::HowToBtnClick);
    item(help, "Preise und Artikel", 27001, &TDBasicMainWindow::PriceBtnClick);
    item(help, "AGBs", 27004, &TDBasicMainWindow::AGBsBtnClick);
    help->addSeparator();
    item(help, "Info", 27019, &TDBasicMainWindow::InfoClick);

    TaskBarPop = new QMenu(this);
    TaskBarPop->setObjectName(QStringLiteral("TaskBarPop"));
    item(TaskBarPop, "Anzeigen", 27020, [this] { BringToFront(); });
    item(TaskBarPop, "Einste&llungen", 27021, [this] {
        BringToFront();
        SettingsBtnClick();
    });
    item(TaskBarPop, "&Beenden", 27022, [this] {
        ExitRequested = true;
        close();
    });
    // The tray icon exists only where the desktop has a tray; a click or double-click goes through
    // ReceiveInit, as a hand-over's "init" does.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        TaskBarIcon = new QSystemTrayIcon(windowIcon(), this);
        TaskBarIcon->setToolTip(windowTitle());
        TaskBarIcon->setContextMenu(TaskBarPop);
        connect(TaskBarIcon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger
                        || reason == QSystemTrayIcon::DoubleClick)
                        ReceiveInit();
                });
        TaskBarIcon->show();
    }
}

QString TDBasicMainWindow::DynamicText(int number)
{
    const TIndividualization& dealer = Individualization();
    QString text;
    switch (number) {
    case 900000:
        // ProductUseCase 0 and 1 have names; any other value gives an empty text.
        text = Settings.Start.ProductUseCase == 0   ? QStringLiteral("Standardsortiment")
               : Settings.Start.ProductUseCase == 1 ? QStringLiteral("Qualitätssortiment")
                                                    : QString();
        break;
    case 900001:
        text = dealer.AppCaption();
        break;
    case 900002:
        text = OrderName;
        break;
    case 900010:
        text = Catalogue().Info.shopname;
        break;
    case 900030:
        text = dealer.Value(QStringLiteral("CS_DEALERWEBPAGEURL"));
        break;
    case 900251:
        text = UserDataFolder() + QStringLiteral("files");
        break;
    case 900260:
        text = FormatAmount(dealer.MinOrderValue);
        break;
    case 900270:
        text = Catalogue().CdAddress.join(QLatin1Char('\n'));
        break;
    case 900300:
        text = QCoreApplication::applicationVersion();
        break;
    case 900301:
        text = QStringLiteral("Version ") + QCoreApplication::applicationVersion();
        break;
    default:
        break;
    }
    // An empty result becomes a single space.
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

bool TDBasicMainWindow::OrderCommand(bool useCase)
{
    Q_UNUSED(useCase); // the order store hands orders over once it exists
    const TIndividualization& dealer = Individualization();
    // The window is disabled during the checks; TEnable enables it again on every return.
    setEnabled(false);
    struct TEnable {
        QWidget* Window;
        ~TEnable() { Window->setEnabled(true); }
    } enable{this};
    if (Catalogue().Service.DISABLED >= 2) {
        // The lab has suspended ordering; the start-up message said why.
        ShowMessageDialog(ServiceText(), mkInformation, mbOK);
        return false;
    }
    // Unless allowed, empty items are selected and shown: Yes removes them, No orders with them,
    // and any other answer stops.
    if (!dealer.Flag(QStringLiteral("CS_ALLOWEMPTYORDERITEMS"))) {
        QList<int> empty;
        for (int index = 0; index < OrderList->Count(); ++index)
            if (!OrderList->Item(index).HasContent())
                empty.append(index);
        if (!empty.isEmpty()) {
            OrderList->Selected = empty;
            Q_EMIT OrderList->Changed();
            const int answer = ShowMessageDialog(Text(6024), mkQuestion, mbYes | mbNo | mbAbort);
            if (answer != mrYes && answer != mrNo)
                return false;
            if (answer == mrYes) {
                OrderList->RemoveSelected();
                // If removing the empty items empties the order, text 6025 ends the command.
                if (OrderList->Count() == 0) {
                    ShowMessageDialog(Text(6025), mkInformation, mbOK);
                    return false;
                }
            }
        }
    }
    const TOrderGoods goods{OrderFormats(Catalogue()), OrderItems(*OrderList), &HiddenOptions,
                            &Fees};
    // The minimum order value is checked against the value from MinimumCheckValue.
    if (!MinimumOrderValueReached(dealer.MinOrderValue, MinimumCheckValue(goods))) {
        ShowMessageDialog(Text(26141), mkInformation, mbOK);
        return false;
    }
    if (!CheckOrderCounts(goods.Formats))
        return false;
    // With CS_WARNBADIMAGES, red-quality items are selected and the order goes on only with Yes.
    if (dealer.Flag(QStringLiteral("CS_WARNBADIMAGES"))) {
        QList<int> bad;
        for (int index = 0; index < OrderList->Count(); ++index)
            if (QualityColour(OrderList->Item(index)) == TQuality::Red)
                bad.append(index);
        if (!bad.isEmpty()) {
            OrderList->Selected = bad;
            Q_EMIT OrderList->Changed();
            if (ShowMessageDialog(Text(24180), mkQuestion, mbYes | mbNo) != mrYes)
                return false;
        }
    }
    // The wizard's pages are this window's children: they would be disabled with it.
    setEnabled(true);
    return RunOrderWizard();
}

TWizardHost TDBasicMainWindow::WizardHost()
{
    TWizardHost host;
    host.Window = this;
    host.Settings = &Settings;
    host.ItemList = OrderList.get();
    host.Fees = &Fees;
    host.Shop = &PickupShop;
    host.Money = [](double amount) { return FormatAmount(amount); };
    // The weight is computed once when the host is built, while GoodsTotal is computed each time
    // the wizard calls it.
    host.Weight = OrderWeight(OrderItems(*OrderList));
    host.GoodsTotal = [this] {
        return GoodsTotal(
            TOrderGoods{OrderFormats(Catalogue()), OrderItems(*OrderList), &HiddenOptions, &Fees});
    };
    host.FillOrder = [this](TTransmissionOrder& order) {
        FillOrderGoods(order, *OrderList, Fees, HiddenOptions, Settings);
    };
    host.AfterOrderOption = Settings.Start.AfterOrderOption;
    // Removing pictures clears the order and the tray, then reprices.
    host.RemovePictures = [this] {
        OrderList->RemoveAll(false);
        if (MainImagePool)
            MainImagePool->Items().Clear();
        ListChanged();
    };
    host.MethodsChanged = [this] { ListChanged(); };
    return host;
}

bool TDBasicMainWindow::RunOrderWizard()
{
    TOWController& wizard = OrderWizard();
    wizard.SetHost(WizardHost());
    try {
        wizard.Run();
    } catch (const ENoImageException&) {
        return false; // the wizard said so
    } catch (const std::exception& error) {
        ShowMessageDialog(QString::fromUtf8(error.what()), mkError, mbOK);
        return false;
    }
    ListChanged();
    return true;
}

void TDBasicMainWindow::SettingsBtnClick()
{
    TOptionsDlg dialog(Settings, this);
    dialog.Load();
    RunOptions(dialog);
}

void TDBasicMainWindow::InfoClick()
{
    TOptionsDlg dialog(Settings, this);
    dialog.Load();
    dialog.PageControl->setCurrentWidget(dialog.HilfeSheet);
    RunOptions(dialog);
}

void TDBasicMainWindow::RunOptions(TOptionsDlg& dialog)
{
    ExecModal(dialog);
    // Only a language change retranslates; prices are refreshed in every case.
    if (dialog.LanguageChanged)
        Retranslate();
    ListChanged();
}

void TDBasicMainWindow::Retranslate()
{
    InstallQtTranslations(Settings.Options.LANG);
    Fees.LoadFees(); // their names are language texts
    TranslateForm(this);
    ListView1->RefreshTexts();
    if (MainImagePool)
        MainImagePool->RefreshTexts();
    OrderControls->FollowSelection();
    ListChanged();
}

void TDBasicMainWindow::AGBsBtnClick()
{
    TDAGBWindow terms(this);
    terms.setWindowTitle(QStringLiteral("AGB"));
    ExecModal(terms);
}

void TDBasicMainWindow::PriceBtnClick()
{
    TPriceDlg prices(this);
    QList<TFormatSpecification*> formats;
    for (const TChoiceEntry& entry : Catalogue().ChoiceList)
        formats.append(entry.Format);
    prices.Fill(formats, TOrderPrices::FromCatalogue(Catalogue()));
    ExecModal(prices);
}

void TDBasicMainWindow::HowToBtnClick()
{
    TSplashDlg introduction(this);
    ExecModal(introduction);
}

void TDBasicMainWindow::EditPicture()
{
    // Nothing happens without a selection or while the list is busy; only the first selected item
    // is edited.
    if (OrderList->Selected.isEmpty() || OrderList->Busy)
        return;
    const int index = OrderList->Selected.first();
    if (!OrderList->Item(index).HasContent()) {
        ShowMessageDialog(Text(6005), mkInformation, mbOK);
        return;
    }
    // Template items open the layout dialog instead of the picture form.
    if (OrderList->Item(index).Layout) {
        TLayoutEditDlg dialog(*OrderList->Item(index).Layout, this);
        if (ExecModal(dialog) == QDialog::Accepted)
            OrderList->LayoutEdited(index);
        return;
    }
    TEditPicForm form(*OrderList, Settings, this);
    if (Individualization().Flag(QStringLiteral("CS_USEKELVO")))
        form.ExternalEditor = Settings.Start.ExternalEditor;
    if (!form.Open(index))
        return;
    ExecModal(form);
    // The item the form showed last becomes the selection, and Changed lets the list view and
    // prices catch up.
    const int shown = form.Edit.Index();
    if (shown >= 0 && shown < OrderList->Count())
        OrderList->Selected = {shown};
    Q_EMIT OrderList->Changed();
}

void TDBasicMainWindow::callKelvoClick()
{
    QStringList arguments;
    for (int index : OrderList->Selected)
        if (!OrderList->Item(index).PicturePath.isEmpty())
            arguments.append(OrderList->Item(index).PicturePath);
    arguments.append(QStringLiteral("/EI"));
    const QString editor = Settings.Start.ExternalEditor;
    // The paths go as separate arguments: no shell ever parses a file name.
    if (!editor.isEmpty() && QFileInfo(editor).isExecutable()
        && QProcess::startDetached(editor, arguments, QFileInfo(editor).absolutePath()))
        return;
    if (ShowMessageDialog(Text(3260), mkQuestion, mbYes | mbNo) != mrYes)
        return;
    const QUrl page(Text(3261).trimmed());
    if (page.scheme() == QLatin1String("http") || page.scheme() == QLatin1String("https"))
        QDesktopServices::openUrl(page);
}

// The base window shows no hint; TDMainWindow overrides this.
void TDBasicMainWindow::ShowTierHint(const QString& /*text*/) {}

void TDBasicMainWindow::CleanUp()
{
    // "tmp" is the staging folder; on a case-insensitive file system it is "Tmp" itself.
    for (const char* folder : {"PCSFiles", "Temp", "Tmp", "tmp"})
        EmptyFolder(QLatin1String(folder), false);
    const QString net = UserDataFolder() + QStringLiteral("net/");
    // The update and test files in the user's "net" folder are removed.
    for (const char* file : {"update.inf", "UpdateF.inf", "UpdateH.inf", "test.txt"})
        QFile::remove(net + QLatin1String(file));
}

TDMainWindow::TDMainWindow(const QStringList& arguments, QWidget* parent)
    : TDBasicMainWindow(arguments, parent)
{
    PricePanel->ShowFlatFee = true;
    imgMegaHint = Tagged(new QLabel, "imgMegaHint");
    imgMegaHint->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(24));
    imgMegaHint->hide();
    OrderControls->layout()->addWidget(imgMegaHint);
    HintTimer.setSingleShot(true);
    // The hint hides itself, together with its tooltip, 5 seconds after it is shown.
    HintTimer.setInterval(5000);
    connect(&HintTimer, &QTimer::timeout, this, [this] {
        imgMegaHint->hide();
        QToolTip::hideText();
    });
}

QSize TDMainWindow::MinimumSizeFor(const QSize& available, const QSize& frame)
{
    // Example: 1366 x 728 available with a frame of 2 x 30 gives 1364 x 698, bounded to 1024 x
    // 698.
    return QSize(1024, 768).boundedTo(available - frame);
}

void TDMainWindow::FirstShow()
{
    // Before the window manager has framed the window its frame is unknown: reckon with a
    // title bar and borders, or a 768-pixel screen would hide the bottom row.
    QSize frame = frameGeometry().size() - size();
    if (frame.height() <= 0) {
        const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        frame = QSize(2 * border, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * border);
    }
    // Without a screen, 1024 x 768 is assumed.
    setMinimumSize(MinimumSizeFor(screen() ? screen()->availableSize() : QSize(1024, 768), frame));
    TDBasicMainWindow::FirstShow();
}

void TDMainWindow::ShowTierHint(const QString& text)
{
    if (!Individualization().Flag(QStringLiteral("CS_USEMEGAHINT")))
        return;
    const int copies = OrderControls->CopiesEdt->value();
    // The hint appears only when copies rise above the last count; a lower or equal count just
    // becomes the new baseline.
    if (copies <= HintCopies) {
        HintCopies = copies;
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // Hints come at most once every 10 seconds.
    if (LastHint.isValid() && LastHint.secsTo(now) < 10)
        return;
    LastHint = now;
    HintCopies = copies;
    imgMegaHint->setToolTip(text);
    // While the hint is showing, only its tooltip text is updated.
    if (HintTimer.isActive())
        return;
    imgMegaHint->show();
    HintTimer.start();
    if (isActiveWindow()) {
        const QPoint below = imgMegaHint->mapToGlobal(QPoint(0, imgMegaHint->height()));
        const QPoint above = imgMegaHint->mapToGlobal(QPoint(0, -60));
        // The tooltip goes below the icon when the window's top is at least 50 pixels down,
        // otherwise 60 pixels above the icon; both texts are HTML-escaped.
        QToolTip::showText(geometry().top() >= 50 ? below : above,
                           QStringLiteral("<b>%1</b><br>%2")
                               .arg(Text(11102).toHtmlEscaped(), text.toHtmlEscaped()),
                           imgMegaHint);
    }
}

} // namespace ovo
