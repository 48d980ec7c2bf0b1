#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

namespace ovo {

class TTnTCustomIniFile;

// One text of the skin-option list ("1" ... "100").
struct TSkinOption {
    QString Text;
};

// The dealer configuration: "locale.inf" beside the program, the same file in the data folder
// "net" over it, completed by "net/clientconfig.xml". Read once, on first use.
class TIndividualization {
public:
    // Reads the three files; the program folder and the user documents decide where they are.
    TIndividualization();

    // Any key of the dealer files, by its name ("CS_USEPROMODE", "AppName", "VENDORID"), as
    // read and derived; keys never read give their table default.
    QString Value(const QString& key) const;
    bool Flag(const QString& key) const;
    int Number(const QString& key) const;
    double Decimal(const QString& key) const;
    bool Knows(const QString& key) const;

    QString AppName() const { return Value(QStringLiteral("AppName")); }
    QString AppCaption() const { return Value(QStringLiteral("AppCaption")); }
    QString DesktopName() const { return Value(QStringLiteral("DesktopName")); }
    int ProtocolVersion() const { return Protocol; }
    int LabId() const;       // 730 when unset
    int GroupNumber() const; // -1: none
    int CoopId() const;      // 1 when unset
    int ClientType() const;  // 1 when unset
    int ShopNumber(int storedShopId) const;

    QStringList SkinOptions; // index 0 is option "1"
    double MinOrderValue = 0.0;
    QString AgbUrl;
    QString DsbUrl;
    const bool AlwaysOne = true; // a switch that no delivery turns off

private:
    void ReadLocale(const TTnTCustomIniFile& ini, bool first);
    void ReadClientConfig(const QString& fileName);
    void Derive();

    QHash<QString, QString> Values; // by lower-case key
    int Protocol = 3;
};

// The process-wide configuration, created on first use; rebuild reads all files again.
TIndividualization& Individualization(bool rebuild = false);
// Forgets the configuration (tests); the next access reads it again.
void ResetIndividualization();

// One value of "locale.inf" read by the plain INI convention, from "net" when the file is there.
QString LocaleValue(const QString& section, const QString& key, const QString& fallback);

// The distribution marker of "perso.inf" beside the program.
class TSoftwareIndividuals {
public:
    TSoftwareIndividuals();
    QString Source;
};

// VERSION2, else the marker of "perso.inf", else "CD" beside a disc edition, else "WWW".
QString DistributionMarker();

} // namespace ovo
