#pragma once

#include "catalogue/UFees.h"
#include "catalogue/ui/UFormatPreselection.h"
#include "environment/LanguageManager.h"
#include "environment/UHiddenOptions.h"
#include "environment/USettings.h"
#include "ordering/UOrderList.h"
#include "ordering/ui/UWizardHost.h"
#include "shell/UCommandQueue.h"
#include "shell/UWatchFolder.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <memory>

class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;

namespace ovo {

class TOptionsDlg;
class TOrderControls;
class TOvoListView;
class TPricePanel;

class TImagePool;

class TDBasicMainWindow : public QMainWindow, public TCommandTarget, public TDynamicTexts {
    Q_OBJECT
public:
    explicit TDBasicMainWindow(const QStringList& arguments, QWidget* parent = nullptr);
    ~TDBasicMainWindow() override;

    // Texts 900000 and up.
    QString DynamicText(int number) override;
    // A screen this small or smaller gets the whole screen at the first show.
    static bool ShouldMaximise(const QSize& screen);

    // The order command: the checks before an order may go. True when all passed.
    bool OrderCommand(bool useCase = false);
    // The order wizard over this window's order; false when it could not start.
    bool RunOrderWizard();
    void SettingsBtnClick();
    void InfoClick();
    void AGBsBtnClick();
    void PriceBtnClick();
    void HowToBtnClick();
    // The picture edit form on the first selected item.
    void EditPicture();
    // The selected pictures go to the external editor named in the settings.
    void callKelvoClick();

    // Hand-overs of later starts.
    void ReceiveArgument(const QString& argument);
    void ReceiveInit();

    // Sees every command the queue works off (the order list and store join later).
    void SetCommandObserver(TCommandTarget* observer) { Observer = observer; }

    void AddPictures(const QStringList& files) override;
    void RemoveAllPictures(bool ask) override;
    void PrepareOrderStore() override;
    void LoadStoredOrder(const QString& file) override;
    void BringToFront() override;

    TCommandQueue Commands;
    QTimer Timer1; // the queue worker
    bool ClosingFlag = false;
    TSettings Settings; // read at creation, written at close
    THiddenOptionList HiddenOptions;
    std::unique_ptr<TOrderList> OrderList;
    TWatchFolder WatchFolder;
    TOrderControls* OrderControls = nullptr;
    TOvoListView* ListView1 = nullptr;
    // The picture tray, where the dealer shows it; else null.
    TImagePool* MainImagePool = nullptr;
    QLabel* ImagePoolCount = nullptr;
    TPricePanel* PricePanel = nullptr;
    TFeeList Fees;
    TWizardShop PickupShop; // the shop the order is picked up at, once chosen
    TFormatPreselectionSettings Preselection;
    QString OrderName;
    bool MustClose = false;
    bool ExitRequested = false;
    // The connection dialog of the catalogue check; tests answer for it.
    std::function<int()> ConnectionDialog;

    QPushButton* orderBtn;
    QPushButton* PriceBtn;
    QPushButton* HowToBtn;
    QPushButton* SettingsBtn;
    QPushButton* AGBsBtn;
    QPushButton* closeBtn;
    QPushButton* callKelvo;
    QLabel* NoPicsInfo;
    QMenu* TaskBarPop;
    QSystemTrayIcon* TaskBarIcon = nullptr;

    // After every change of items, copies, formats or options: totals and price panel.
    void ListChanged();
    // After a change of language: every text of the window, the fee names and Qt's dialogs.
    void Retranslate();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    virtual void FirstShow();
    virtual void ShowTierHint(const QString& text);

private:
    void CreateCommands();
    void CreateImagePool();
    // Pictures of the tray dropped on the order list at that row (-1: empty space).
    void PoolDrop(const QStringList& files, int row);
    // The pictures become order items in a format the user chooses.
    void PoolPicturesToOrder(const QStringList& files);
    TWizardHost WizardHost();
    void RunOptions(TOptionsDlg& dialog);
    bool ServiceState();
    QString ServiceText();
    void CatalogueCheck();
    // The dealer lets the customer choose the store: its vendor and shop number are kept.
    void ChooseStoreFront();
    void WorkOffQueue();
    void PlaceWindow();
    void SaveSettings();
    void CleanUp();

    QStringList OwnArguments;
    bool Shown = false;
    TCommandTarget* Observer = nullptr;
};

class TDMainWindow : public TDBasicMainWindow {
    Q_OBJECT
public:
    explicit TDMainWindow(const QStringList& arguments, QWidget* parent = nullptr);

    // The designed minimum where the screen's free area has room for it with the frame
    // (title bar and borders) around the window; smaller otherwise.
    static QSize MinimumSizeFor(const QSize& available, const QSize& frame);

    QLabel* imgMegaHint;
    QTimer HintTimer;

protected:
    void FirstShow() override;
    void ShowTierHint(const QString& text) override;

private:
    QDateTime LastHint;
    int HintCopies = 0;
};

} // namespace ovo
