#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPrinter;
class QPushButton;
class QRadioButton;
class QTextBrowser;

namespace ovo {

struct TSettings;

// "AGB": the lab's terms from the data folder "text", to read and to print.
class TDAGBWindow : public QDialog {
    Q_OBJECT
public:
    explicit TDAGBWindow(QWidget* parent = nullptr);

    static QString TermsFile();
    // Prints the page as shown, without the page numbers Qt would add at the foot.
    void PrintTo(QPrinter& printer) const;

    QTextBrowser* WebBrowser;
    QPushButton* btnPrint;
    QPushButton* btnOK;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Print();
};

// The help pages of the delivery, from the data folder "files", "helpfiles" below it.
class TDHTMLHelp : public QDialog {
    Q_OBJECT
public:
    explicit TDHTMLHelp(QWidget* parent = nullptr);

    // The first of name + ".html", ".htm", ".mht" that exists; empty when none does or the
    // name would leave the help folder.
    static QString FindPage(const QString& name);
    // Shows the page and opens the window; false (and nothing opens) when there is none.
    bool ShowPage(const QString& name);
    bool ShowIndex();
    bool ShowContextHelp();

    QTextBrowser* WebBrowser;
};

// Explains full picture against crop and sets the default for new items.
class TDExplanation : public QDialog {
    Q_OBJECT
public:
    explicit TDExplanation(TSettings& settings, QWidget* parent = nullptr);

    QLabel* Label1;
    QRadioButton* Option1; // full picture with white border
    QRadioButton* option2; // crop to the format
    QCheckBox* CheckBox1;
    QPushButton* btnOK;

public Q_SLOTS:
    // OK and Enter store the choice; the frame's close does not.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TSettings& Settings;
};

// The welcome dialog at start.
class TSplash2Dlg : public QDialog {
    Q_OBJECT
public:
    explicit TSplash2Dlg(TSettings& settings, QWidget* parent = nullptr);

    QLabel* Label1;
    QPushButton* Button1; // the introduction
    QPushButton* Button2; // the price list; hidden until there is one
    QCheckBox* CheckBox1;
    QPushButton* BitBtn1;

public Q_SLOTS:
    // Every way out stores the box, the frame's close too.
    void done(int result) override;

Q_SIGNALS:
    void PriceListRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TSettings& Settings;
};

// "So funktioniert's": one picture; a click on it, "weiter" or Enter closes.
class TSplashDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSplashDlg(QWidget* parent = nullptr);

    static QString PictureFile();

    QLabel* Image1;
    QTextBrowser* Page; // the "howto" help page where the skin brings no picture
    QPushButton* PASpeedButton1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

// The program's name and version.
class TDAbout : public QDialog {
    Q_OBJECT
public:
    explicit TDAbout(QWidget* parent = nullptr);

    QLabel* ProgramName;
    QLabel* VersionLabel;
    QPushButton* OKBtn;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace ovo
