#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>

namespace ovo {

struct TSettings;

// Numbers from 900000 up are computed by the main window (order name, addresses, dealer
// values), not read from the file.
class TDynamicTexts {
public:
    virtual ~TDynamicTexts() = default;
    virtual QString DynamicText(int number) = 0;
};
void SetDynamicTexts(TDynamicTexts* texts);

// The texts of the program by number, from "lang.def" in the data folder "net" or beside the
// program.
class TLanguageManager {
public:
    explicit TLanguageManager(const QByteArray& name = "DEF");

    // The text with its references ("%12") and escapes expanded; empty when there is none.
    QString Text(int number) const;
    QString Expand(const QString& text) const;
    // The text as written in the file (or computed for dynamic numbers).
    QString RawText(int number) const;
    bool HasText(int number) const { return Texts.contains(number); }

    QByteArray Name() const { return FName; }
    int LanguageCode() const;
    static QString FileName();

    static constexpr int FirstDynamicNumber = 900000;
    static constexpr qsizetype MaxTextLength = 4096; // characters of one text in the file
    // Texts that refer to themselves, directly or through others, must still expand to
    // something finite: an expansion nests references at most this deep, looks up at most
    // this many texts, and adds at most this many characters to the text it expands.
    static constexpr int MaxReferenceDepth = 16;
    static constexpr int MaxReferenceLookups = 256;
    static constexpr qsizetype MaxAddedLength = 4 * MaxTextLength;

private:
    struct TExpansion;
    QString Expand(const QString& text, TExpansion& expansion) const;

    QByteArray FName;
    QHash<int, QString> Texts;
};

// The process-wide manager; rebuilt when asked, or when another name is asked for.
TLanguageManager& Manager(const QByteArray& name = "DEF", bool rebuild = false);
TLanguageManager& DefaultManager();
void ResetLanguageManager();
// Text(number) of the process-wide manager.
QString Text(int number);
// Text(number) with its "%d" and "%s" filled by the values in the order they stand; a
// placeholder without a value stays, a value without a placeholder is left out.
QString TextWith(int number, const QStringList& values);
// For messages this program added to the language files: a lab's own files may not have them
// yet, and a message must never come up empty, so the designed text stands in.
QString TextOr(int number, const QString& designed);

struct TLanguage {
    QString CODE;
    QString DESCR;
};

// The languages on offer and the choice of the language.
class TLanguageMaintainer {
public:
    // The current language is the LANG setting; the list comes from "net/langs.xml".
    void Load(const QString& currentCode);
    int Count() const { return int(Languages.size()); }
    int CurrentIndex() const;

    // The code of the user's language, else the dealer's client language.
    static QString DefaultCode(QLocale::Language language = QLocale::system().language());
    // The language a code stands for; the C locale for a code the table does not know.
    static QLocale LocaleOfCode(const QString& code);

    // On a first start, the delivery's file for the user's language becomes the language file.
    // settings is the main window's, or null before it exists (the code then stays pending).
    void PrepareFirstStart(TSettings* settings,
                           QLocale::Language language = QLocale::system().language());

    // Makes the chosen language current when its file is at hand: "lang.def." + code in the
    // data folder "net" or beside the program. Asks first; false when the user declined or
    // there is no file.
    bool SwitchTo(int index, TSettings& settings);

    QList<TLanguage> Languages;
    QString CurrentCode;
    QString PendingCode;
};

// A page of the lab in the current language: the file itself where the update left it
// ("text/agb.html"), else its copy in the current language ("text/agb.EN.html"), else in the
// dealer's; empty when none is there.
QString PageInLanguage(const QString& path);

TLanguageMaintainer& Maintainer();
void ResetLanguageMaintainer();

} // namespace ovo
