/*
 * Builds the dealer configuration in layers: locale.inf beside the program, then locale.inf in the
 * "net" folder of the data folder named after the caption if it exists, then clientconfig.xml from
 * that folder, and finally Derive, which corrects values that depend on each other. Every value is
 * kept as text in one hash by lower-case key, so lookups ignore case and Flag, Number and Decimal
 * convert on each call. Individualization holds a single instance created on first use, and each
 * time it creates one it installs a dealer lookup that answers from it.
 */
#include "UIndividualization.h"

#include "UTnTIniFile.h"
#include "foundation/PXmlModel.h"
#include "foundation/UTools.h"
#include "platform/UFolders.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace ovo {

namespace {

enum class TKind { Text, Flag, Number, Decimal };

// One table row: the INI section and key, how the text is read and converted, and the default as
// text, which ReadLocale parses into the type the kind needs ("1" for true in a flag).
struct TKey {
    const char* Section;
    const char* Name;
    TKind Kind;
    const char* Default;
};

// Addresses of our own web page and order service; a delivery sets its lab's in "locale.inf".
constexpr const char* MakerWebPage = "https://www.ovo-photo.example/";
constexpr const char* MakerDataCenter = "https://order.ovo-photo.example/";

// Every key with its default. AppName, AppCaption, DesktopName, SID, ICONNAME, ICONPATH and the
// skin options follow rules of their own (ReadLocale).
const TKey Keys[] = {
    {"VENDOR", "VendorName", TKind::Text, ""},
    {"VENDOR", "VendorUrl", TKind::Text, ""},
    {"VENDOR", "LabName", TKind::Text, ""},
    {"VENDOR", "SupportEmail", TKind::Text, ""},
    {"UPDATE", "SourceURL", TKind::Text, ""},
    {"UPDATE", "AppServer", TKind::Text, ""},
    {"UPDATE", "AppBaseURL", TKind::Text, ""},
    {"UPDATE", "UploadUser", TKind::Text, ""}, // basic authentication at the image servers
    {"UPDATE", "UploadPassword", TKind::Text, ""},
    {"APP", "ShowDealer", TKind::Flag, "1"},
    {"APP", "Express", TKind::Flag, "0"},
    {"APP", "DualCurrency", TKind::Flag, "0"},
    {"CURRENCY", "EUROFACTOR", TKind::Decimal, "1.95583"},
    {"CURRENCY", "ALTFACTOR", TKind::Decimal, "1.95583"},
    {"CURRENCY", "name", TKind::Text, ""},
    {"SETTINGS", "DefLand", TKind::Text, ""},
    {"SETTINGS", "CS_NAMECAT", TKind::Flag, "1"},
    {"SETTINGS", "CS_DIRECTLOAD", TKind::Flag, "0"},
    {"SETTINGS", "CS_CLIENTLANGUAGE", TKind::Text, "DE"},
    {"SETTINGS", "AppKind", TKind::Number, "-1"},
    {"SETTINGS", "OIDAppKind", TKind::Number, "-1"},
    {"SETTINGS", "COOPID", TKind::Number, "-1"},
    {"SETTINGS", "CLIENTTYPE", TKind::Number, "-1"},
    {"SETTINGS", "LABID", TKind::Number, "-1"},
    {"SETTINGS", "GID", TKind::Number, "-1"},
    {"SETTINGS", "VERSION2", TKind::Text, ""},
    {"SETTINGS", "SHOWIMAGESIZES", TKind::Flag, "1"},
    {"SETTINGS", "DEFAULTVALIDCUSTOMER", TKind::Flag, "0"},
    {"SETTINGS", "FORCECC", TKind::Flag, "0"},
    {"SETTINGS", "IPWARNING", TKind::Flag, "1"},
    {"SETTINGS", "LEADINGCURRENCY", TKind::Flag, "0"},
    {"SETTINGS", "SHOWSHIPPING", TKind::Flag, "0"},
    {"SETTINGS", "SHOWTRANSFER", TKind::Flag, "0"},
    {"SETTINGS", "PAPERCROPPING", TKind::Flag, "1"},
    {"SETTINGS", "TRANSOPT", TKind::Flag, "0"},
    {"SETTINGS", "IMGOPT", TKind::Flag, "0"},
    {"SETTINGS", "REGISTERDEALER", TKind::Flag, "0"},
    {"SETTINGS", "REGISTERID", TKind::Number, "-1"},
    {"SETTINGS", "USEDESKTOPICON", TKind::Flag, "0"},
    {"SETTINGS", "USESTARTMENU", TKind::Flag, "0"},
    {"SETTINGS", "USESYSTRAY", TKind::Flag, "0"},
    {"SETTINGS", "USECONTEXTMENU", TKind::Flag, "0"},
    {"SETTINGS", "USESENDTOMENU", TKind::Flag, "0"},
    {"SETTINGS", "USEAUTOSTART", TKind::Flag, "0"},
    {"SETTINGS", "USEFULLIMAGEASSTAND", TKind::Flag, "1"},
    {"SETTINGS", "DownloadConfigFiles", TKind::Flag, "1"},
    {"SETTINGS", "UseOrdering2", TKind::Flag, "0"},
    {"SETTINGS", "CS_USEPROMODE", TKind::Flag, "0"},
    {"SETTINGS", "CS_USEMEGAHINT", TKind::Flag, "1"},
    {"SETTINGS", "CS_ALLOWCDORDER", TKind::Flag, "0"},
    {"SETTINGS", "CS_ALLOWINCOMPLETELAYOUTS", TKind::Flag, "0"},
    {"SETTINGS", "CS_ALLOWEMPTYORDERITEMS", TKind::Flag, "1"},
    {"SETTINGS", "CS_SHOWLAYOUTPOOLS", TKind::Flag, "0"},
    {"SETTINGS", "CS_SHOWSPLASHDLG", TKind::Flag, "1"},
    {"SETTINGS", "CS_SHOWEXPLANATION1", TKind::Flag, "1"},
    {"SETTINGS", "CS_SHOWCONNECTIONSETTINGS", TKind::Flag, "1"},
    {"SETTINGS", "CS_SHOWCROPPINGINFO", TKind::Flag, "1"},
    {"SETTINGS", "CS_SHOWCONTINUEONLINEORDER", TKind::Flag, "1"},
    {"SETTINGS", "CS_FULLIMGSTDOPT", TKind::Flag, "0"},
    {"SETTINGS", "CS_LANGCODE", TKind::Number, "1"},
    {"SETTINGS", "CS_FORCEWEBUPDATEATSTART", TKind::Flag, "0"},
    {"SETTINGS", "CS_INTELLIGENTALWAYSCROP", TKind::Flag, "0"},
    {"SETTINGS", "CS_INTELLIGENTALWAYSCROPDEFAULT", TKind::Number, "0"},
    {"SETTINGS", "CS_MAXORDERPERPRINT", TKind::Number, "100"},
    {"SETTINGS", "CS_ALWAYSFORGETUSECASE", TKind::Flag, "0"},
    {"SETTINGS", "CS_ORDERCONFIRMATIONBEFOREORDERING", TKind::Flag, "0"},
    {"SETTINGS", "CS_FORMATCHANGEWARNING", TKind::Flag, "0"},
    {"SETTINGS", "CS_ALWAYSFORMATSELECTION", TKind::Flag, "0"},
    {"SETTINGS", "CS_SKIPPAYMENTWITHOUTCHOICE", TKind::Flag, "0"},
    {"SETTINGS", "CS_SKIPDELIVERYWITHOUTCHOICE", TKind::Flag, "0"},
    {"SETTINGS", "CS_ENFORCEORDERLIMITS", TKind::Flag, "1"},
    {"SETTINGS", "CS_SHOWORDERMANAGERAFTERORDER", TKind::Flag, "0"},
    {"SETTINGS", "CS_USEKELVO", TKind::Flag, "0"},
    {"SETTINGS", "CS_VISUALIZEWHITEFRAME", TKind::Flag, "1"},
    {"SETTINGS", "CS_UPDATELOGO", TKind::Flag, "1"},
    {"SETTINGS", "CS_UPDATEBANNER", TKind::Flag, "1"},
    {"SETTINGS", "CS_UPDATEHISTFILE", TKind::Flag, "1"},
    {"SETTINGS", "CS_UPDATEAGB", TKind::Flag, "1"},
    {"SETTINGS", "CS_UPDATEAVAILABLELANGUAGES", TKind::Flag, "1"},
    {"SETTINGS", "CS_UPDAETAVAILABLECOUNTRIES", TKind::Flag, "1"},
    {"SETTINGS", "CS_UPDATESTOREFRONTINFOS", TKind::Flag, "1"},
    {"SETTINGS", "CS_THUMBNAILHEIGHT", TKind::Number, "100"},
    {"SETTINGS", "CS_THUMBNAILWIDTH", TKind::Number, "100"},
    {"SETTINGS", "CS_DEALERWEBPAGEURL", TKind::Text, MakerWebPage},
    {"SETTINGS", "CS_AGBCONFIRMATIONMODE", TKind::Number, "0"},
    {"SETTINGS", "CS_REMEBERVARIABLESINORDERWIZARD", TKind::Flag, "1"},
    {"SETTINGS", "CS_SUPPORTTWAININTERFACE", TKind::Flag, "1"},
    {"SETTINGS", "CS_PROTOCOL", TKind::Number, "3"},
    {"SETTINGS", "CS_DATACENTER", TKind::Text, MakerDataCenter},
    {"SETTINGS", "VENDORID", TKind::Text, ""},
    {"SETTINGS", "CS_SFL", TKind::Flag, "0"},
    {"SETTINGS", "CS_CLIENTSIDECROPPING", TKind::Flag, "0"},
    {"SETTINGS", "CS_UNITSOFMESSUREMENT", TKind::Text, "cm"},
    {"SETTINGS", "CS_UNITSOFMESSUREMENTFACTOR", TKind::Decimal, "1.0"},
    {"SETTINGS", "CS_KONTINGENTMODE", TKind::Flag, "0"},
    {"SETTINGS", "CS_TARGETICCPROFILE", TKind::Text, ""},
    {"SETTINGS", "CS_ALLOWMIXINGOFCATEGORIES", TKind::Flag, "0"},
    {"SETTINGS", "CS_WARNBADIMAGES", TKind::Flag, "0"},
    {"SETTINGS", "CS_PRICEGRIDSELECTPRODUCT", TKind::Flag, "0"},
    {"SETTINGS", "CS_EXTERNALDPI", TKind::Flag, "0"},
    {"SETTINGS", "CS_ASKBEFORECLOSE", TKind::Flag, "0"},
    {"SETTINGS", "CS_CLEARIMAGEPOOLAFTERTRANSFER", TKind::Number, "0"},
    {"SETTINGS", "CS_DEFAULTSURFACE", TKind::Number, "0"},
    {"SETTINGS", "CS_PICKUPSORTCRITERIA_L1", TKind::Number, "2"},
    {"SETTINGS", "CS_PICKUPSORTCRITERIA_L2", TKind::Number, "3"},
    {"SETTINGS", "CS_PICKUPSORTCRITERIA_L3", TKind::Number, "4"},
};

// CS_SKINOPTION1 to CS_SKINOPTION100, stored at index 0 to 99 of SkinOptions.
constexpr int SkinOptionCount = 100;

QString Lower(const char* key)
{
    return QString::fromLatin1(key).toLower();
}

std::unique_ptr<TIndividualization>& Instance()
{
    static std::unique_ptr<TIndividualization> instance;
    return instance;
}

// Without an application object a fixed name is used, so the default icon name is still set.
QString ExecutableName()
{
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                      : QStringLiteral("ovo");
    return QFileInfo(path).fileName();
}

QString NetFile(const QString& caption, const QString& name)
{
    return UserDataFolderFor(caption) + QStringLiteral("net/") + name;
}

} // namespace

// SkinOptions is sized first because both readers assign by index. The net file is found through
// the caption of the first pass, and clientconfig.xml through the caption as the net pass may have
// changed it.
TIndividualization::TIndividualization()
{
    SkinOptions = QStringList(SkinOptionCount, QString());
    ReadLocale(TTnTIniFile(ProgramFolder() + QStringLiteral("locale.inf")), true);
    const QString net = NetFile(AppCaption(), QStringLiteral("locale.inf"));
    if (QFileInfo::exists(net))
        ReadLocale(TTnTIniFile(net), false);
    ReadClientConfig(NetFile(AppCaption(), QStringLiteral("clientconfig.xml")));
    Derive();
}

// Runs once per file; first marks the program-folder file. Table keys are stored anew on each pass
// with the table default as fallback, while AppName, AppCaption, DesktopName and SID fall back to
// what earlier passes left.
void TIndividualization::ReadLocale(const TTnTCustomIniFile& ini, bool first)
{
    for (const TKey& key : Keys) {
        const QString section = QString::fromLatin1(key.Section);
        const QString name = QString::fromLatin1(key.Name);
        const QString fallback = QString::fromLatin1(key.Default);
        QString value;
        switch (key.Kind) {
        case TKind::Text:
            value = ini.ReadString(section, name, fallback);
            break;
        case TKind::Flag:
            // The default "1" means true and anything else false; the result is kept as text.
            value = BoolText(ini.ReadBool(section, name, fallback == "1"));
            break;
        case TKind::Number:
            value = QString::number(ini.ReadInteger(section, name, fallback.toInt()));
            break;
        case TKind::Decimal:
            // Fifteen significant digits keep a factor such as 1.95583 unchanged when Decimal
            // parses it back, and QString::number always writes a point.
            value = QString::number(ini.ReadFloat(section, name, fallback.toDouble()), 'g', 15);
            break;
        }
        Values.insert(Lower(key.Name), value);
    }

    const QString app = QStringLiteral("APP");
    const QString name = ini.ReadString(app, QStringLiteral("AppName"), QString());
    // A later file without AppName keeps the earlier name; the first pass stores even an empty
    // one.
    if (!name.isEmpty() || first)
        Values.insert(QStringLiteral("appname"), name);
    const QString caption = ini.ReadString(app, QStringLiteral("AppCaption"), AppCaption());
    // The fallback is the caption so far, which is empty on the first pass; an empty caption
    // becomes AppName, so a file with AppName=Foto and no AppCaption gives the caption Foto.
    Values.insert(QStringLiteral("appcaption"), caption.isEmpty() ? AppName() : caption);
    // The first file defaults the desktop name to AppName; later files default to the name already
    // set.
    const QString desktop = first ? AppName() : DesktopName();
    Values.insert(QStringLiteral("desktopname"),
                  ini.ReadString(app, QStringLiteral("DesktopName"), desktop));

    const QString settings = QStringLiteral("SETTINGS");
    // The first non-empty SID wins; later files cannot change it.
    if (Value(QStringLiteral("SID")).isEmpty())
        Values.insert(QStringLiteral("sid"), ini.ReadString(settings, QStringLiteral("SID"), {}));
    // Icon keys come from the program folder's file only; the icon name defaults to the
    // executable's file name.
    if (first) {
        Values.insert(QStringLiteral("iconname"),
                      ini.ReadString(settings, QStringLiteral("ICONNAME"), ExecutableName()));
        Values.insert(
            QStringLiteral("iconpath"),
            ini.ReadString(settings, QStringLiteral("ICONPATH"), QStringLiteral("ovo-icon.ico")));
    }
    // Every pass overwrites all 100 skin options, with an empty text where the file has none.
    for (int i = 1; i <= SkinOptionCount; ++i) {
        const QString key = QStringLiteral("CS_SKINOPTION%1").arg(i);
        const QString value = ini.ReadString(settings, key, QString());
        Values.insert(key.toLower(), value);
        SkinOptions[i - 1] = value;
    }
}

// Each setting is the text of the VALUE child of its element under /DATA/SETTINGS. A missing or
// unparseable file, or a document without that node, returns early and leaves MinOrderValue,
// AgbUrl and DsbUrl at their prior values.
void TIndividualization::ReadClientConfig(const QString& fileName)
{
    TPXmlParser parser;
    if (!QFileInfo::exists(fileName) || !parser.ParseFile(fileName))
        return;
    const TPXmlNode* settings = parser.Document->NodeAt(QStringLiteral("/DATA/SETTINGS"));
    if (!settings)
        return;
    const auto value = [settings](const QString& element) {
        return settings->ValueByPath(element + QStringLiteral("/VALUE"));
    };
    for (int i = 1; i <= SkinOptionCount; ++i) {
        const QString key = QStringLiteral("CS_SKINOPTION%1").arg(i);
        const QString text = value(key);
        // An empty element leaves the skin option from locale.inf in place.
        if (text.isEmpty())
            continue;
        Values.insert(key.toLower(), text);
        SkinOptions[i - 1] = text;
    }
    const QString web = value(QStringLiteral("CS_DEALERWEBPAGEURL"));
    if (!web.isEmpty())
        Values.insert(QStringLiteral("cs_dealerwebpageurl"), web);
    // These three are set whenever the settings node exists, even from an absent element, and they
    // live only in fields, not in Values.
    MinOrderValue = ParseAnyDecimal(value(QStringLiteral("CS_MINORDERVALUE")));
    AgbUrl = value(QStringLiteral("CS_AGBURL"));
    DsbUrl = value(QStringLiteral("CS_DSBURL"));
}

void TIndividualization::Derive()
{
    // Depends on VENDORID alone: 3 without one, 4 with one.
    Protocol = Value(QStringLiteral("VENDORID")).isEmpty() ? 3 : 4;
    // A factor of zero becomes 1; likewise a maximum per print of zero becomes 100 below.
    if (Decimal(QStringLiteral("CS_UNITSOFMESSUREMENTFACTOR")) == 0.0)
        Values.insert(QStringLiteral("cs_unitsofmessurementfactor"), QStringLiteral("1"));
    if (Number(QStringLiteral("CS_MAXORDERPERPRINT")) == 0)
        Values.insert(QStringLiteral("cs_maxorderperprint"), QStringLiteral("100"));
    // Without its document there is nothing to confirm.
    int mode = Number(QStringLiteral("CS_AGBCONFIRMATIONMODE"));
    // Bit 1 goes with AgbUrl and bit 2 with DsbUrl: a mode of 3 with no AgbUrl but a DsbUrl
    // becomes 2.
    if (AgbUrl.isEmpty())
        mode &= ~1;
    if (DsbUrl.isEmpty())
        mode &= ~2;
    Values.insert(QStringLiteral("cs_agbconfirmationmode"), QString::number(mode));
}

// A key never stored gives an empty string, which Number reads as 0 and Flag as false.
QString TIndividualization::Value(const QString& key) const
{
    return Values.value(key.toLower());
}

// Any non-zero number is true; text that is not a number counts as false.
bool TIndividualization::Flag(const QString& key) const
{
    return Number(key) != 0;
}

int TIndividualization::Number(const QString& key) const
{
    return Value(key).toInt();
}

double TIndividualization::Decimal(const QString& key) const
{
    return ParsePointDecimal(Value(key), 0.0);
}

bool TIndividualization::Knows(const QString& key) const
{
    return Values.contains(key.toLower());
}

// -1 is the table default, so an unset LABID gives 730, while an explicit 0 is kept.
int TIndividualization::LabId() const
{
    const int id = Number(QStringLiteral("LABID"));
    return id == -1 ? 730 : id;
}

int TIndividualization::GroupNumber() const
{
    return Number(QStringLiteral("GID"));
}

int TIndividualization::CoopId() const
{
    const int id = Number(QStringLiteral("COOPID"));
    return id == -1 ? 1 : id;
}

int TIndividualization::ClientType() const
{
    const int type = Number(QStringLiteral("CLIENTTYPE"));
    return type == -1 ? 1 : type;
}

// REGISTERID wins only when REGISTERDEALER is set and the id is 0 or more; with the defaults (flag
// 0, id -1) storedShopId comes back.
int TIndividualization::ShopNumber(int storedShopId) const
{
    const int registered = Number(QStringLiteral("REGISTERID"));
    if (Flag(QStringLiteral("REGISTERDEALER")) && registered >= 0)
        return registered;
    return storedShopId;
}

// rebuild drops the instance so all files are read again. The lookup calls Individualization on
// every query, so it answers from whatever instance is current, and it gives the caller's fallback
// for keys the configuration does not hold.
TIndividualization& Individualization(bool rebuild)
{
    std::unique_ptr<TIndividualization>& instance = Instance();
    if (rebuild)
        instance.reset();
    if (!instance) {
        instance = std::make_unique<TIndividualization>();
        SetDealerLookup([](const QString& key, const QString& fallback) {
            const TIndividualization& dealer = Individualization();
            return dealer.Knows(key) ? dealer.Value(key) : fallback;
        });
    }
    return *instance;
}

// Clearing the lookup as well stops it from creating a new instance on its next query.
void ResetIndividualization()
{
    Instance().reset();
    SetDealerLookup({});
}

// Reads the file itself, not the merged configuration. The net file, found in the data folder
// without a caption, replaces the program-folder file entirely when it exists, so a key found only
// in the program-folder file then gives fallback.
QString LocaleValue(const QString& section, const QString& key, const QString& fallback)
{
    const QString net = UserDataFolder() + QStringLiteral("net/locale.inf");
    const QString file =
        QFileInfo::exists(net) ? net : ProgramFolder() + QStringLiteral("locale.inf");
    return TIniFile(file).ReadString(section, key, fallback);
}

TSoftwareIndividuals::TSoftwareIndividuals()
{
    Source = TIniFile(ProgramFolder() + QStringLiteral("perso.inf"))
                 .ReadString(QStringLiteral("APP"), QStringLiteral("Source"), QString());
}

// The first non-empty source wins: with no VERSION2 and no Source in perso.inf, a program folder
// holding ICDV.inf gives "CD".
QString DistributionMarker()
{
    const QString version2 = Individualization().Value(QStringLiteral("VERSION2"));
    if (!version2.isEmpty())
        return version2;
    const QString source = TSoftwareIndividuals().Source;
    if (!source.isEmpty())
        return source;
    if (QFileInfo::exists(ProgramFolder() + QStringLiteral("ICDV.inf")))
        return QStringLiteral("CD");
    return QStringLiteral("WWW");
}

} // namespace ovo
