#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class QSettings;

namespace ovo {

// The user's settings tree: one INI file per application name in the user's config folder,
// a section per group. Values are strings; booleans "1"/"0"; unreadable values give the default.
class TSettingsTree {
public:
    TSettingsTree();
    ~TSettingsTree();
    TSettingsTree(const TSettingsTree&) = delete;
    TSettingsTree& operator=(const TSettingsTree&) = delete;

    static QString FileName();

    QString ReadString(const QString& section, const QString& key, const QString& fallback) const;
    int ReadInteger(const QString& section, const QString& key, int fallback) const;
    bool ReadBool(const QString& section, const QString& key, bool fallback) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList Keys(const QString& section) const;
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);
    void DeleteKey(const QString& section, const QString& key);
    void EraseSection(const QString& section);
    void Sync();

private:
    std::unique_ptr<QSettings> Settings;
};

struct TProxySettings {
    bool ProxyOpt = false;
    QString ProxyName;
    int ProxyPort = -1; // negative: take it from the environment
};

// What the shell reads when the main window is made and writes when it closes. Defaults marked
// "dealer" come from the dealer configuration.
struct TSettings {
    struct {
        int Left = -1; // negative: centre on the desktop
        int Top = 0;
        int Width = 1024;
        int Height = 768;
    } WinPos;

    struct {
        int FilterSurface = 0; // dealer; written masked to 7 bits
        bool Systray = false;  // dealer
        bool Desktop = false;  // dealer
        bool Startmen = false; // dealer
        bool QuickLaunch = false;
        bool KontextMenu = false; // dealer
        bool DirectLoad = false;  // dealer
        bool SendTo = false;      // dealer
        bool PictureFolder = false;
        QString PictureFolderPath;
        bool StartUp = false;
        bool ShowSplash = true;
        bool ShowSplash2 = true;
        bool ShowAppDlg = false; // dealer
        bool FullImgStd = false; // dealer
        QString StdAppDir;
        QString ExternalEditor; // the picture editor behind "ext. Bildbearbeitung"
        int StdBPS = 3000;
        QString StdMediaDir;
        QString StdWSDir = QStringLiteral("A:\\");
        bool DisConOpt = true;
        int AfterOrderOption = 1;      // 1 to 3; dealer
        int IntelligentAlwaysCrop = 0; // 0 auto ... 4 total free; dealer
        bool StdSendInternet = true;
        bool StdSendToShop = true;
        bool UpdateRequired = true;
        int ProductUseCase = -1;
        QString rescue; // a stored order the next start loads again: a broken transmission
    } Start;

    struct {
        int Gender = 0; // 0 "Herr", 1 "Frau", 2 "Firma"
        QString Name, FirstName, Street, Address2, Zip, ZipAdd, City, EMail, Phone;
        QString Land; // dealer
        int ShopID = 0;
        QString ShopName;
        QString SShopAdr;
    } Adress;

    TProxySettings IP;
    TProxySettings FTP;
    bool FtpPassiv = true;

    struct {
        int Mode = 2; // "Open", "Site", "User"
        bool Login = false;
        QString UserID;
        QString Password; // secret: kept in the keyring only
        bool ProxyLogin = false;
        QString ProxyUser;
        QString ProxyPassword; // secret: kept in the keyring only
    } FW;

    // The login of the lab's upload server; the dealer's when empty.
    struct {
        QString User;
        QString Password; // secret: kept in the keyring only
    } Upload;

    struct {
        bool FrameHelp = true;
        bool Explanation1 = true;
    } POPUPS;

    struct {
        QString Columns = QStringLiteral("40,15,25,20"); // detail columns, percent of the width
    } ListView;

    struct {
        bool useTransmissionOptimizer = true;
        bool useImageOptimizer = true;
        // Thumbnails kept in the cache the desktop's file managers share.
        bool useThumbnailCache = true;
        QString LANG;     // dealer
        QString VENDORID; // dealer
    } Options;

    QStringList OrderStore; // ten slots

    // Section "MD5": the digest of a downloaded file's name → the digest of its content,
    // "-1" after a failed download.
    QMap<QString, QString> FileMd5;
    // Keeps one download's digest at once, so that a crash before closing does not lose it.
    void RememberFileMd5(const QString& fileName, const QString& md5);
    QString StoredFileMd5(const QString& fileName) const;
    // Keeps "rescue" at once: a transmission that breaks off must find it after a crash.
    void RememberRescue(const QString& orderName);

    struct {
        int ccType = 1;
        QString ccName;   // secret
        QString ccNumber; // secret
        QString ccInstitute;
        int ccExpMonth = 11;
        int ccExpYear = 2;
        QString ccCSC; // only in memory, never stored
    } CC;

    // Fills every field from the tree, with the dealer defaults where the tree has none, takes
    // the proxy from the environment where the stored port is negative, and moves secrets left
    // in clear by older versions into the keyring.
    void Read(TSettingsTree& tree);
    // Writes every field; the program's version and place are written too.
    void Write(TSettingsTree& tree) const;
    // Hands the HTTP proxy to every client made from now on.
    void ApplyProxy() const;
};

// The text of a free order-store slot.
extern const QString FreeOrderStoreSlot;

// The scrambled 8-bit form in which older versions kept card fields.
constexpr quint16 CardFieldKey = 29317;
constexpr quint16 CardFieldMultiplier = 52845;
constexpr quint16 CardFieldAddend = 22719;

} // namespace ovo
