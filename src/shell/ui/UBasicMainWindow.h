#pragma once

#include "catalogue/UFees.h"
#include "catalogue/ui/UFormatPreselection.h"
#include "shell/UCommandQueue.h"
#include "shell/UHiddenOptions.h"
#include "shell/UOrderList.h"
#include "shell/USettings.h"
#include "shell/UWatchFolder.h"

#include <QMainWindow>
#include <QTimer>

#include <memory>

namespace ovo {

class TOrderControls;
class TOvoListView;
class TPricePanel;

class TDBasicMainWindow : public QMainWindow, public TCommandTarget {
    Q_OBJECT
public:
    explicit TDBasicMainWindow(const QStringList& arguments, QWidget* parent = nullptr);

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
    TPricePanel* PricePanel = nullptr;
    TFeeList Fees;
    TFormatPreselectionSettings Preselection;

    // After every change of items, copies, formats or options: totals and price panel.
    void ListChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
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
    using TDBasicMainWindow::TDBasicMainWindow;
};

} // namespace ovo
