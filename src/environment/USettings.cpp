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

#include <algorithm>
#include <type_traits>

namespace ovo {

const QString FreeOrderStoreSlot = QStringLiteral("<Nicht belegt>=");

namespace {

constexpr int OrderStoreSlots = 10;
const QString Md5Section = QStringLiteral("MD5");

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

// A secret comes from the keyring, under "section/key". One that an older version left in the
// tree is moved there (or, without a keyring, dropped) and leaves the tree either way.
QString ReadSecret(TSettingsTree& tree, const QString& section, const QString& key, bool scrambled,
                   const QString& fallback)
{
    const QString name = section + QLatin1Char('/') + key;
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
    return store.Read(name).value_or(fallback);
}

void WriteSecret(const QString& name, const QString& value)
{
    TSecretStore& store = TSecretStore::Instance();
    if (value.isEmpty())
        store.Remove(name);
    else
        store.Write(name, value);
}

// How a key is kept beyond its plain value.
enum class TKeep {
    Plain,
    NotNegative,  // written as 0 at least (a centred window is stored at the corner)
    SevenBits,    // written masked to seven bits
    WhenEmpty,    // read only while the field is still empty
    Secret,       // in the keyring, never in the tree
    OldScrambled, // a secret that older versions kept scrambled in the tree
};

// Every key of the tree: section, key, field, the value when the tree has none, how it is
// kept. Reading and writing both walk this list. An older key comes before the newer key of
// the same field, whose fallback is then the value the older key gave.
template <class Settings, class Visit>
void ForEachKey(Settings& s, const TIndividualization& dealer, Visit&& key)
{
    const auto flag = [&](const char* name) { return dealer.Flag(QLatin1String(name)); };
    const auto number = [&](const char* name) { return dealer.Number(QLatin1String(name)); };
    const auto value = [&](const char* name) { return dealer.Value(QLatin1String(name)); };

    key(u"WinPos", u"Left", s.WinPos.Left, -1, TKeep::NotNegative);
    key(u"WinPos", u"Top", s.WinPos.Top, 0, TKeep::NotNegative);
    key(u"WinPos", u"Width", s.WinPos.Width, 1024);
    key(u"WinPos", u"Height", s.WinPos.Height, 768);

    key(u"Start", u"FilterSurface", s.Start.FilterSurface, number("CS_DEFAULTSURFACE"),
        TKeep::SevenBits);
    key(u"Start", u"Systray", s.Start.Systray, flag("USESYSTRAY"));
    key(u"Start", u"Desktop", s.Start.Desktop, flag("USEDESKTOPICON"));
    key(u"Start", u"Startmen", s.Start.Startmen, flag("USESTARTMENU"));
    key(u"Start", u"Quick Launch", s.Start.QuickLaunch, false);
    key(u"Start", u"Kontext Menu", s.Start.KontextMenu, flag("USECONTEXTMENU"));
    key(u"Start", u"DirectLoad", s.Start.DirectLoad, flag("CS_DIRECTLOAD"));
    key(u"Start", u"SendTo", s.Start.SendTo, flag("USESENDTOMENU"));
    key(u"Start", u"Picture Folder", s.Start.PictureFolder, false);
    key(u"Start", u"Picture Folder Path", s.Start.PictureFolderPath, QString());
    key(u"Start", u"StartUp", s.Start.StartUp, false);
    key(u"Start", u"ShowSplash", s.Start.ShowSplash, true);
    key(u"Start", u"ShowSplash2", s.Start.ShowSplash2, true);
    key(u"Start", u"ShowAppDlg", s.Start.ShowAppDlg, flag("CS_ALWAYSFORMATSELECTION"));
    key(u"Start", u"FullImgStd", s.Start.FullImgStd, flag("CS_FULLIMGSTDOPT"));
    key(u"Start", u"StdAppDir", s.Start.StdAppDir, QString());
    key(u"Start", u"ExternalEditor", s.Start.ExternalEditor, QString());
    key(u"Start", u"StdBPS", s.Start.StdBPS, 3000);
    key(u"Start", u"StdMediaDir", s.Start.StdMediaDir, QString());
    key(u"Start", u"StdWSDir", s.Start.StdWSDir, QStringLiteral("A:\\"));
    key(u"Start", u"DisConOpt", s.Start.DisConOpt, true);
    key(u"Start", u"AfterOrderOption", s.Start.AfterOrderOption,
        number("CS_CLEARIMAGEPOOLAFTERTRANSFER") + 1);
    key(u"Start", u"IntelligentAlwaysCrop", s.Start.IntelligentAlwaysCrop,
        number("CS_INTELLIGENTALWAYSCROPDEFAULT"));
    key(u"Start", u"StdSendInternet", s.Start.StdSendInternet, true);
    key(u"Start", u"StdSendToShop", s.Start.StdSendToShop, true);
    key(u"Start", u"UpdateRequired", s.Start.UpdateRequired, true);
    key(u"Start", u"ImageOptimizer", s.Options.useImageOptimizer, true);
    key(u"Start", u"TransmissionOptimizer", s.Options.useTransmissionOptimizer, true);
    key(u"Start", u"ProductUseCase", s.Start.ProductUseCase, -1);
    key(u"Start", u"rescue", s.Start.rescue, QString());

    key(u"Adress", u"Gender", s.Adress.Gender, 0);
    key(u"Adress", u"Name", s.Adress.Name, QString());
    key(u"Adress", u"FirstName", s.Adress.FirstName, QString());
    key(u"Adress", u"Street", s.Adress.Street, QString());
    key(u"Adress", u"Address2", s.Adress.Address2, QString());
    key(u"Adress", u"Zip", s.Adress.Zip, QString());
    key(u"Adress", u"ZipAdd", s.Adress.ZipAdd, QString());
    key(u"Adress", u"City", s.Adress.City, QString());
    key(u"Adress", u"EMail", s.Adress.EMail, QString());
    key(u"Adress", u"Phone", s.Adress.Phone, QString());
    key(u"Adress", u"Land", s.Adress.Land, value("DefLand"));
    key(u"Adress", u"ShopID", s.Adress.ShopID, 0);
    key(u"Adress", u"ShopName", s.Adress.ShopName, QString());
    key(u"Adress", u"SShopAdr", s.Adress.SShopAdr, QString());

    key(u"IP", u"ProxyOpt", s.IP.ProxyOpt, false);
    key(u"IP", u"ProxyName", s.IP.ProxyName, QString());
    key(u"IP", u"ProxyPort", s.IP.ProxyPort, -1);
    key(u"FTP", u"ProxyOpt", s.FTP.ProxyOpt, false);
    key(u"FTP", u"ProxyName", s.FTP.ProxyName, QString());
    key(u"FTP", u"ProxyPort", s.FTP.ProxyPort, -1);
    key(u"FTP", u"Passiv", s.FtpPassiv, true);

    key(u"FW", u"Mode", s.FW.Mode, 2);
    key(u"FW", u"Login", s.FW.Login, false);
    key(u"FW", u"UserID", s.FW.UserID, QString());
    key(u"FW", u"Password", s.FW.Password, QString(), TKeep::Secret);
    key(u"FW", u"ProxyLogin", s.FW.ProxyLogin, false);
    key(u"FW", u"ProxyUser", s.FW.ProxyUser, QString());
    key(u"FW", u"ProxyPassword", s.FW.ProxyPassword, QString(), TKeep::Secret);
    key(u"Upload", u"User", s.Upload.User, value("UploadUser"));
    key(u"Upload", u"Password", s.Upload.Password, value("UploadPassword"), TKeep::Secret);

    key(u"POPUPS", u"FrameHelp", s.POPUPS.FrameHelp, true);
    key(u"POPUPS", u"Explanation1", s.POPUPS.Explanation1, true);

    key(u"ListView", u"Columns", s.ListView.Columns, QStringLiteral("40,15,25,20"));

    key(u"Options", u"useTransmissionOptimizer", s.Options.useTransmissionOptimizer,
        s.Options.useTransmissionOptimizer);
    key(u"Options", u"useImageOptimizer", s.Options.useImageOptimizer, s.Options.useImageOptimizer);
    key(u"Options", u"useThumbnailCache", s.Options.useThumbnailCache, true);
    key(u"Options", u"LANG", s.Options.LANG, value("CS_CLIENTLANGUAGE"));
    key(u"Options", u"VENDORID", s.Options.VENDORID, value("VENDORID"), TKeep::WhenEmpty);

    // Ten slots are kept whatever the list holds; reading fills the list to ten first.
    for (int slot = 0; slot < OrderStoreSlots; ++slot) {
        if constexpr (std::is_const_v<Settings>)
            key(u"OrderStore", QString::number(slot),
                slot < s.OrderStore.size() ? s.OrderStore.at(slot) : FreeOrderStoreSlot,
                FreeOrderStoreSlot);
        else
            key(u"OrderStore", QString::number(slot), s.OrderStore[slot], FreeOrderStoreSlot);
    }

    key(u"CC", u"ccType", s.CC.ccType, 1);
    key(u"CC", u"ccName", s.CC.ccName, QString(), TKeep::OldScrambled);
    key(u"CC", u"ccNumber", s.CC.ccNumber, QString(), TKeep::OldScrambled);
    key(u"CC", u"ccInstitute", s.CC.ccInstitute, QString());
    key(u"CC", u"ccExpMonth", s.CC.ccExpMonth, 11);
    key(u"CC", u"ccExpYear", s.CC.ccExpYear, 2);
}

struct TReader {
    TSettingsTree& Tree;

    void operator()(QStringView section, QStringView key, int& field, int fallback,
                    TKeep = TKeep::Plain) const
    {
        field = Tree.ReadInteger(section.toString(), key.toString(), fallback);
    }
    void operator()(QStringView section, QStringView key, bool& field, bool fallback,
                    TKeep = TKeep::Plain) const
    {
        field = Tree.ReadBool(section.toString(), key.toString(), fallback);
    }
    void operator()(QStringView section, QStringView key, QString& field, const QString& fallback,
                    TKeep keep = TKeep::Plain) const
    {
        if (keep == TKeep::Secret || keep == TKeep::OldScrambled)
            field =
                ReadSecret(Tree, section.toString(), key.toString(), keep == TKeep::OldScrambled,
                           fallback);
        else if (keep != TKeep::WhenEmpty || field.isEmpty())
            field = Tree.ReadString(section.toString(), key.toString(), fallback);
    }
};

struct TWriter {
    TSettingsTree& Tree;

    void operator()(QStringView section, QStringView key, int field, int,
                    TKeep keep = TKeep::Plain) const
    {
        if (keep == TKeep::NotNegative)
            field = std::max(field, 0);
        else if (keep == TKeep::SevenBits)
            field &= 0x7F;
        Tree.WriteInteger(section.toString(), key.toString(), field);
    }
    void operator()(QStringView section, QStringView key, bool field, bool,
                    TKeep = TKeep::Plain) const
    {
        Tree.WriteBool(section.toString(), key.toString(), field);
    }
    void operator()(QStringView section, QStringView key, const QString& field, const QString&,
                    TKeep keep = TKeep::Plain) const
    {
        if (keep == TKeep::Secret || keep == TKeep::OldScrambled)
            WriteSecret(section.toString() + QLatin1Char('/') + key.toString(), field);
        else
            Tree.WriteString(section.toString(), key.toString(), field);
    }
};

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

QStringList TSettingsTree::Keys(const QString& section) const
{
    Settings->beginGroup(section);
    const QStringList keys = Settings->childKeys();
    Settings->endGroup();
    return keys;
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
    OrderStore = QStringList(OrderStoreSlots, FreeOrderStoreSlot);
    ForEachKey(*this, Individualization(), TReader{tree});
    if (IP.ProxyPort < 0)
        ProxyFromEnvironment(IP, "http_proxy", true);
    if (FTP.ProxyPort < 0)
        ProxyFromEnvironment(FTP, "ftp_proxy", false);
    FileMd5.clear();
    for (const QString& key : tree.Keys(Md5Section))
        FileMd5.insert(key, tree.ReadString(Md5Section, key, QString()));
    // A security code is never kept; one found from an older version is dropped.
    tree.DeleteKey(QStringLiteral("CC"), QStringLiteral("ccCSC"));
    tree.Sync();
}

void TSettings::Write(TSettingsTree& tree) const
{
    const QString program = QStringLiteral("Program");
    tree.WriteString(program, QStringLiteral("Version"), VersionText());
    if (QCoreApplication::instance()) {
        tree.WriteString(program, QStringLiteral("Filepath"),
                         QCoreApplication::applicationFilePath());
        tree.WriteString(program, QStringLiteral("Instpath"),
                         QDir::toNativeSeparators(QCoreApplication::applicationDirPath())
                             + QLatin1Char('/'));
    }
    ForEachKey(*this, Individualization(), TWriter{tree});
    for (auto digest = FileMd5.cbegin(); digest != FileMd5.cend(); ++digest)
        tree.WriteString(Md5Section, digest.key(), digest.value());
    tree.Sync();
}

void TSettings::RememberFileMd5(const QString& fileName, const QString& md5)
{
    const QString key = Md5OfText(ToAnsi(fileName));
    FileMd5.insert(key, md5);
    TSettingsTree tree;
    tree.WriteString(Md5Section, key, md5);
    tree.Sync();
}

void TSettings::RememberRescue(const QString& orderName)
{
    Start.rescue = orderName;
    TSettingsTree tree;
    tree.WriteString(QStringLiteral("Start"), QStringLiteral("rescue"), orderName);
    tree.Sync();
}

QString TSettings::StoredFileMd5(const QString& fileName) const
{
    return FileMd5.value(Md5OfText(ToAnsi(fileName)));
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
