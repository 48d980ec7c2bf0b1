#include "USettings.h"

#include "UIndividualization.h"
#include "USecretStore.h"
#include "foundation/UHttpClient.h"
#include "foundation/UTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace ovo {

const QString FreeOrderStoreSlot = QStringLiteral("<Nicht belegt>=");

namespace {

constexpr int OrderStoreSlots = 10;

// Secrets by their place in the tree; the keyring entry carries the same name.
const QString FirewallPassword = QStringLiteral("FW/Password");
const QString ProxyPassword = QStringLiteral("FW/ProxyPassword");
const QString CardName = QStringLiteral("CC/ccName");
const QString CardNumber = QStringLiteral("CC/ccNumber");

QString S(const char* text)
{
    return QString::fromLatin1(text);
}

// The proxy of the environment, by the rules once applied to the system's proxy setting:
// "host:port" (a port that is no number gives 80), a host alone gives port 0.
void ProxyFromEnvironment(TProxySettings& proxy, const char* variable, bool switchAlways)
{
    QString value = qEnvironmentVariable(variable);
    if (value.isEmpty())
        value = qEnvironmentVariable(QByteArray(variable).toUpper().constData());
    if (value.isEmpty()) {
        if (switchAlways)
            proxy.ProxyOpt = false;
        return;
    }
    // The environment writes an address ("http://user:secret@host:3128/"); only host and port
    // count.
    const qsizetype scheme = value.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        value = value.mid(scheme + 3);
    const qsizetype at = value.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        value = value.mid(at + 1);
    const qsizetype slash = value.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        value = value.left(slash);
    proxy.ProxyOpt = true;
    const qsizetype colon = value.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        proxy.ProxyName = value;
        proxy.ProxyPort = 0;
        return;
    }
    proxy.ProxyName = value.left(colon);
    bool ok = false;
    const int port = value.mid(colon + 1).toInt(&ok);
    proxy.ProxyPort = ok ? port : 80;
}

void ReadProxy(const TSettingsTree& tree, const QString& section, TProxySettings& proxy)
{
    proxy.ProxyOpt = tree.ReadBool(section, S("ProxyOpt"), false);
    proxy.ProxyName = tree.ReadString(section, S("ProxyName"), QString());
    proxy.ProxyPort = tree.ReadInteger(section, S("ProxyPort"), -1);
}

void WriteProxy(TSettingsTree& tree, const QString& section, const TProxySettings& proxy)
{
    tree.WriteBool(section, S("ProxyOpt"), proxy.ProxyOpt);
    tree.WriteString(section, S("ProxyName"), proxy.ProxyName);
    tree.WriteInteger(section, S("ProxyPort"), proxy.ProxyPort);
}

// A secret comes from the keyring. One that an older version left in the tree is moved there
// (or, without a keyring, dropped) and leaves the tree either way.
QString ReadSecret(TSettingsTree& tree, const QString& name, bool scrambled)
{
    const QString section = name.section(QLatin1Char('/'), 0, 0);
    const QString key = name.section(QLatin1Char('/'), 1);
    TSecretStore& store = TSecretStore::Instance();
    if (tree.ValueExists(section, key)) {
        QString value = tree.ReadString(section, key, QString());
        if (scrambled)
            value = FromAnsi(
                Unscramble(ToAnsi(value), CardFieldKey, CardFieldMultiplier, CardFieldAddend));
        tree.DeleteKey(section, key);
        if (!value.isEmpty())
            store.Write(name, value);
        return value;
    }
    return store.Read(name).value_or(QString());
}

void WriteSecret(const QString& name, const QString& value)
{
    TSecretStore& store = TSecretStore::Instance();
    if (value.isEmpty())
        store.Remove(name);
    else
        store.Write(name, value);
}

} // namespace

TSettingsTree::TSettingsTree()
    : Settings(std::make_unique<QSettings>(FileName(), QSettings::IniFormat))
{
}

TSettingsTree::~TSettingsTree() = default;

QString TSettingsTree::FileName()
{
    QString name = Individualization().AppName();
    if (name.isEmpty())
        name = QStringLiteral("Ovo");
    // The name comes from a data file: it names a file, never a path.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1Char('_'));
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QLatin1Char('/') + name + QStringLiteral(".ini");
}

QString TSettingsTree::ReadString(const QString& section, const QString& key,
                                  const QString& fallback) const
{
    const QVariant value = Settings->value(section + QLatin1Char('/') + key);
    return value.isValid() ? value.toString() : fallback;
}

int TSettingsTree::ReadInteger(const QString& section, const QString& key, int fallback) const
{
    bool ok = false;
    const int value = ReadString(section, key, QString()).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

bool TSettingsTree::ReadBool(const QString& section, const QString& key, bool fallback) const
{
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

bool TSettingsTree::ValueExists(const QString& section, const QString& key) const
{
    return Settings->contains(section + QLatin1Char('/') + key);
}

void TSettingsTree::WriteString(const QString& section, const QString& key, const QString& value)
{
    Settings->setValue(section + QLatin1Char('/') + key, value);
}

void TSettingsTree::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TSettingsTree::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, BoolText(value));
}

void TSettingsTree::DeleteKey(const QString& section, const QString& key)
{
    Settings->remove(section + QLatin1Char('/') + key);
}

void TSettingsTree::EraseSection(const QString& section)
{
    Settings->remove(section);
}

void TSettingsTree::Sync()
{
    Settings->sync();
}

void TSettings::Read(TSettingsTree& tree)
{
    const TIndividualization& dealer = Individualization();
    const auto flag = [&](const char* key) { return dealer.Flag(S(key)); };

    const QString winPos = S("WinPos");
    WinPos.Left = tree.ReadInteger(winPos, S("Left"), -1);
    WinPos.Top = tree.ReadInteger(winPos, S("Top"), 0);
    WinPos.Width = tree.ReadInteger(winPos, S("Width"), 1024);
    WinPos.Height = tree.ReadInteger(winPos, S("Height"), 768);

    const QString start = S("Start");
    const auto startBool = [&](const char* key, bool fallback) {
        return tree.ReadBool(start, S(key), fallback);
    };
    Start.FilterSurface =
        tree.ReadInteger(start, S("FilterSurface"), dealer.Number(S("CS_DEFAULTSURFACE")));
    Start.Systray = startBool("Systray", flag("USESYSTRAY"));
    Start.Desktop = startBool("Desktop", flag("USEDESKTOPICON"));
    Start.Startmen = startBool("Startmen", flag("USESTARTMENU"));
    Start.QuickLaunch = startBool("Quick Launch", false);
    Start.KontextMenu = startBool("Kontext Menu", flag("USECONTEXTMENU"));
    Start.DirectLoad = startBool("DirectLoad", flag("CS_DIRECTLOAD"));
    Start.SendTo = startBool("SendTo", flag("USESENDTOMENU"));
    Start.PictureFolder = startBool("Picture Folder", false);
    Start.PictureFolderPath = tree.ReadString(start, S("Picture Folder Path"), QString());
    Start.StartUp = startBool("StartUp", false);
    Start.ShowSplash = startBool("ShowSplash", true);
    Start.ShowSplash2 = startBool("ShowSplash2", true);
    Start.ShowAppDlg = startBool("ShowAppDlg", flag("CS_ALWAYSFORMATSELECTION"));
    Start.FullImgStd = startBool("FullImgStd", flag("CS_FULLIMGSTDOPT"));
    Start.StdAppDir = tree.ReadString(start, S("StdAppDir"), QString());
    Start.ExternalEditor = tree.ReadString(start, S("ExternalEditor"), QString());
    Start.StdBPS = tree.ReadInteger(start, S("StdBPS"), 3000);
    Start.StdMediaDir = tree.ReadString(start, S("StdMediaDir"), QString());
    Start.StdWSDir = tree.ReadString(start, S("StdWSDir"), S("A:\\"));
    Start.DisConOpt = startBool("DisConOpt", true);
    Start.AfterOrderOption = tree.ReadInteger(
        start, S("AfterOrderOption"), dealer.Number(S("CS_CLEARIMAGEPOOLAFTERTRANSFER")) + 1);
    Start.IntelligentAlwaysCrop = tree.ReadInteger(
        start, S("IntelligentAlwaysCrop"), dealer.Number(S("CS_INTELLIGENTALWAYSCROPDEFAULT")));
    Start.StdSendInternet = startBool("StdSendInternet", true);
    Start.StdSendToShop = startBool("StdSendToShop", true);
    Start.UpdateRequired = startBool("UpdateRequired", true);
    Start.ProductUseCase = tree.ReadInteger(start, S("ProductUseCase"), -1);

    const QString adress = S("Adress");
    const auto text = [&](const char* key) { return tree.ReadString(adress, S(key), QString()); };
    Adress.Gender = tree.ReadInteger(adress, S("Gender"), 0);
    Adress.Name = text("Name");
    Adress.FirstName = text("FirstName");
    Adress.Street = text("Street");
    Adress.Address2 = text("Address2");
    Adress.Zip = text("Zip");
    Adress.ZipAdd = text("ZipAdd");
    Adress.City = text("City");
    Adress.EMail = text("EMail");
    Adress.Phone = text("Phone");
    Adress.Land = tree.ReadString(adress, S("Land"), dealer.Value(S("DefLand")));
    Adress.ShopID = tree.ReadInteger(adress, S("ShopID"), 0);
    Adress.ShopName = text("ShopName");
    Adress.SShopAdr = text("SShopAdr");

    ReadProxy(tree, S("IP"), IP);
    ReadProxy(tree, S("FTP"), FTP);
    FtpPassiv = tree.ReadBool(S("FTP"), S("Passiv"), true);
    if (IP.ProxyPort < 0)
        ProxyFromEnvironment(IP, "http_proxy", true);
    if (FTP.ProxyPort < 0)
        ProxyFromEnvironment(FTP, "ftp_proxy", false);

    const QString fw = S("FW");
    FW.Mode = tree.ReadInteger(fw, S("Mode"), 2);
    FW.Login = tree.ReadBool(fw, S("Login"), false);
    FW.UserID = tree.ReadString(fw, S("UserID"), QString());
    FW.Password = ReadSecret(tree, FirewallPassword, false);
    FW.ProxyLogin = tree.ReadBool(fw, S("ProxyLogin"), false);
    FW.ProxyUser = tree.ReadString(fw, S("ProxyUser"), QString());
    FW.ProxyPassword = ReadSecret(tree, ProxyPassword, false);

    POPUPS.FrameHelp = tree.ReadBool(S("POPUPS"), S("FrameHelp"), true);
    POPUPS.Explanation1 = tree.ReadBool(S("POPUPS"), S("Explanation1"), true);

    // The older keys are read first; the newer ones win when present.
    const QString options = S("Options");
    const bool imageOptimizer = startBool("ImageOptimizer", true);
    const bool transmissionOptimizer = startBool("TransmissionOptimizer", true);
    Options.useImageOptimizer = tree.ReadBool(options, S("useImageOptimizer"), imageOptimizer);
    Options.useTransmissionOptimizer =
        tree.ReadBool(options, S("useTransmissionOptimizer"), transmissionOptimizer);
    Options.LANG = tree.ReadString(options, S("LANG"), dealer.Value(S("CS_CLIENTLANGUAGE")));
    if (Options.VENDORID.isEmpty())
        Options.VENDORID = tree.ReadString(options, S("VENDORID"), dealer.Value(S("VENDORID")));

    OrderStore.clear();
    for (int slot = 0; slot < OrderStoreSlots; ++slot)
        OrderStore.append(
            tree.ReadString(S("OrderStore"), QString::number(slot), FreeOrderStoreSlot));

    const QString cc = S("CC");
    CC.ccType = tree.ReadInteger(cc, S("ccType"), 1);
    CC.ccName = ReadSecret(tree, CardName, true);
    CC.ccNumber = ReadSecret(tree, CardNumber, true);
    CC.ccInstitute = tree.ReadString(cc, S("ccInstitute"), QString());
    CC.ccExpMonth = tree.ReadInteger(cc, S("ccExpMonth"), 11);
    CC.ccExpYear = tree.ReadInteger(cc, S("ccExpYear"), 2);
    // A security code is never kept; one found from an older version is dropped.
    tree.DeleteKey(cc, S("ccCSC"));
    tree.Sync();
}

void TSettings::Write(TSettingsTree& tree) const
{
    const QString program = S("Program");
    tree.WriteString(program, S("Version"), VersionText());
    if (QCoreApplication::instance()) {
        tree.WriteString(program, S("Filepath"), QCoreApplication::applicationFilePath());
        tree.WriteString(program, S("Instpath"),
                         QDir::toNativeSeparators(QCoreApplication::applicationDirPath())
                             + QLatin1Char('/'));
    }

    const QString winPos = S("WinPos");
    tree.WriteInteger(winPos, S("Left"), std::max(WinPos.Left, 0));
    tree.WriteInteger(winPos, S("Top"), std::max(WinPos.Top, 0));
    tree.WriteInteger(winPos, S("Width"), WinPos.Width);
    tree.WriteInteger(winPos, S("Height"), WinPos.Height);

    const QString start = S("Start");
    const auto startBool = [&](const char* key, bool value) {
        tree.WriteBool(start, S(key), value);
    };
    tree.WriteInteger(start, S("FilterSurface"), Start.FilterSurface & 0x7F);
    startBool("Systray", Start.Systray);
    startBool("Desktop", Start.Desktop);
    startBool("Startmen", Start.Startmen);
    startBool("Quick Launch", Start.QuickLaunch);
    startBool("Kontext Menu", Start.KontextMenu);
    startBool("DirectLoad", Start.DirectLoad);
    startBool("SendTo", Start.SendTo);
    startBool("Picture Folder", Start.PictureFolder);
    tree.WriteString(start, S("Picture Folder Path"), Start.PictureFolderPath);
    startBool("StartUp", Start.StartUp);
    startBool("ShowSplash", Start.ShowSplash);
    startBool("ShowSplash2", Start.ShowSplash2);
    startBool("ShowAppDlg", Start.ShowAppDlg);
    startBool("FullImgStd", Start.FullImgStd);
    tree.WriteString(start, S("StdAppDir"), Start.StdAppDir);
    tree.WriteString(start, S("ExternalEditor"), Start.ExternalEditor);
    tree.WriteInteger(start, S("StdBPS"), Start.StdBPS);
    tree.WriteString(start, S("StdMediaDir"), Start.StdMediaDir);
    tree.WriteString(start, S("StdWSDir"), Start.StdWSDir);
    startBool("DisConOpt", Start.DisConOpt);
    tree.WriteInteger(start, S("AfterOrderOption"), Start.AfterOrderOption);
    tree.WriteInteger(start, S("IntelligentAlwaysCrop"), Start.IntelligentAlwaysCrop);
    startBool("StdSendInternet", Start.StdSendInternet);
    startBool("StdSendToShop", Start.StdSendToShop);
    startBool("UpdateRequired", Start.UpdateRequired);
    startBool("ImageOptimizer", Options.useImageOptimizer);
    startBool("TransmissionOptimizer", Options.useTransmissionOptimizer);
    tree.WriteInteger(start, S("ProductUseCase"), Start.ProductUseCase);

    const QString adress = S("Adress");
    const auto text = [&](const char* key, const QString& value) {
        tree.WriteString(adress, S(key), value);
    };
    tree.WriteInteger(adress, S("Gender"), Adress.Gender);
    text("Name", Adress.Name);
    text("FirstName", Adress.FirstName);
    text("Street", Adress.Street);
    text("Address2", Adress.Address2);
    text("Zip", Adress.Zip);
    text("ZipAdd", Adress.ZipAdd);
    text("City", Adress.City);
    text("EMail", Adress.EMail);
    text("Phone", Adress.Phone);
    text("Land", Adress.Land);
    tree.WriteInteger(adress, S("ShopID"), Adress.ShopID);
    text("ShopName", Adress.ShopName);
    text("SShopAdr", Adress.SShopAdr);

    WriteProxy(tree, S("IP"), IP);
    WriteProxy(tree, S("FTP"), FTP);
    tree.WriteBool(S("FTP"), S("Passiv"), FtpPassiv);

    const QString fw = S("FW");
    tree.WriteInteger(fw, S("Mode"), FW.Mode);
    tree.WriteBool(fw, S("Login"), FW.Login);
    tree.WriteString(fw, S("UserID"), FW.UserID);
    WriteSecret(FirewallPassword, FW.Password);
    tree.WriteBool(fw, S("ProxyLogin"), FW.ProxyLogin);
    tree.WriteString(fw, S("ProxyUser"), FW.ProxyUser);
    WriteSecret(ProxyPassword, FW.ProxyPassword);

    tree.WriteBool(S("POPUPS"), S("FrameHelp"), POPUPS.FrameHelp);
    tree.WriteBool(S("POPUPS"), S("Explanation1"), POPUPS.Explanation1);

    const QString options = S("Options");
    tree.WriteBool(options, S("useTransmissionOptimizer"), Options.useTransmissionOptimizer);
    tree.WriteBool(options, S("useImageOptimizer"), Options.useImageOptimizer);
    tree.WriteString(options, S("LANG"), Options.LANG);
    tree.WriteString(options, S("VENDORID"), Options.VENDORID);

    for (int slot = 0; slot < OrderStoreSlots; ++slot)
        tree.WriteString(S("OrderStore"), QString::number(slot),
                         slot < OrderStore.size() ? OrderStore.at(slot) : FreeOrderStoreSlot);

    const QString cc = S("CC");
    tree.WriteInteger(cc, S("ccType"), CC.ccType);
    WriteSecret(CardName, CC.ccName);
    WriteSecret(CardNumber, CC.ccNumber);
    tree.WriteString(cc, S("ccInstitute"), CC.ccInstitute);
    tree.WriteInteger(cc, S("ccExpMonth"), CC.ccExpMonth);
    tree.WriteInteger(cc, S("ccExpYear"), CC.ccExpYear);
    tree.Sync();
}

void TSettings::ApplyProxy() const
{
    THttpProxy proxy;
    if (IP.ProxyOpt && !IP.ProxyName.isEmpty()) {
        proxy.Host = IP.ProxyName;
        proxy.Port = IP.ProxyPort > 0 ? IP.ProxyPort : 80;
        if (FW.ProxyLogin) {
            proxy.User = FW.ProxyUser;
            proxy.Password = FW.ProxyPassword;
        }
    }
    SetHttpProxy(proxy);
}

} // namespace ovo
