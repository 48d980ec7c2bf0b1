/*
 * Loads numbered language texts and maintains the language the program runs in. TLanguageManager
 * parses lang.def, preferring the net folder's copy to the program folder's, into a table, and
 * expands "%number" references in its texts. Numbers from FirstDynamicNumber up come from the
 * TDynamicTexts set by SetDynamicTexts. Manager, Text and the other free functions share one
 * lazily created manager, which is rebuilt after the language file changes. TLanguageMaintainer
 * lists the languages from langs.xml and maps desktop languages to file codes. It switches
 * languages by copying lang.def.<code> over the net folder's lang.def and then rebuilding the
 * manager.
 */
#include "LanguageManager.h"

#include "UIndividualization.h"
#include "UMessageDialog.h"
#include "USettings.h"
#include "foundation/PXmlModel.h"
#include "foundation/UTools.h"
#include "foundation/UWholeFile.h"
#include "platform/UFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>
#include <utility>

namespace ovo {

namespace {

// Not owned here; RawText consults it only while it is non-null.
TDynamicTexts* Dynamic = nullptr;

std::unique_ptr<TLanguageManager>& ManagerInstance()
{
    static std::unique_ptr<TLanguageManager> instance;
    return instance;
}

std::unique_ptr<TLanguageMaintainer>& MaintainerInstance()
{
    static std::unique_ptr<TLanguageMaintainer> instance;
    return instance;
}

QString NetFolder()
{
    return UserDataFolder() + QStringLiteral("net/");
}

// "number=text" lines; the first line of a number counts.
QHash<int, QString> ParseTexts(QString content)
{
    QHash<int, QString> texts;
    // Windows line ends are normalised first; a lone trailing carriage return is removed below.
    content.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (const QString& line : content.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        bool ok = false;
        const int number = line.left(equals).toInt(&ok);
        // Lines without an integer before the first '=' are skipped, and a repeated number keeps
        // its first text.
        if (!ok || texts.contains(number))
            continue;
        QString value = line.mid(equals + 1);
        if (value.endsWith(QLatin1Char('\r')))
            value.chop(1);
        // Texts are cut to MaxTextLength characters.
        texts.insert(number, value.left(TLanguageManager::MaxTextLength));
    }
    return texts;
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    // An unreadable file gives empty bytes, just as an empty file does.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a copy cut short leaves behind (older versions copied in place; a crash leaves zeros):
// the start of the file it came from, a UTF-16 file cut inside a character, zeros, or no
// table of texts at all.
bool IsTornCopy(const QString& file, const QString& source)
{
    const QByteArray bytes = Contents(file);
    const QByteArray original = Contents(source);
    // Any shorter prefix of the source counts, including an empty file when the source is not
    // empty.
    if (bytes.size() < original.size() && original.startsWith(bytes))
        return true;
    // A UTF-16 little-endian byte order mark with an odd byte count means a character was cut.
    if (bytes.startsWith("\xFF\xFE") && bytes.size() % 2 != 0)
        return true;
    const QString text = ReadTextFile(file);
    return text.contains(QChar(0)) || ParseTexts(text).isEmpty();
}

} // namespace

// Shared across one whole expansion. Depth counts the current nesting and Lookups every text
// looked up; both are bounded by the Max constants.
struct TLanguageManager::TExpansion {
    int Depth = 0;
    int Lookups = 0;
};

void SetDynamicTexts(TDynamicTexts* texts)
{
    Dynamic = texts;
}

// The file is read only here, so a changed file needs a rebuilt manager.
TLanguageManager::TLanguageManager(const QByteArray& name)
    : FName(name)
    , Texts(ParseTexts(ReadTextFile(FileName())))
{
}

QString TLanguageManager::FileName()
{
    const QString net = NetFolder() + QStringLiteral("lang.def");
    // The net folder's copy, written by PrepareFirstStart and SwitchTo, overrides the program
    // folder's file.
    return QFileInfo::exists(net) ? net : ProgramFolder() + QStringLiteral("lang.def");
}

int TLanguageManager::LanguageCode() const
{
    return Individualization().Number(QStringLiteral("CS_LANGCODE"));
}

QString TLanguageManager::RawText(int number) const
{
    // Lower numbers come from the file table, and a missing number gives empty text. Higher
    // numbers come from the dynamic texts, and give empty text when none are set or the lookup
    // throws.
    if (number < FirstDynamicNumber)
        return Texts.value(number);
    try {
        return Dynamic ? Dynamic->DynamicText(number) : QString();
    } catch (...) {
        return QString();
    }
}

QString TLanguageManager::Text(int number) const
{
    // References are expanded each time a text is requested.
    return Expand(RawText(number));
}

QString TLanguageManager::Expand(const QString& text) const
{
    TExpansion expansion;
    return Expand(text, expansion);
}

// A reference that would nest too deep, look up one text too many or add too much stays as
// written ("%12"): the result is finite, and shows where the file is knotted.
QString TLanguageManager::Expand(const QString& text, TExpansion& expansion) const
{
    const QStringView input(text);
    // The output may grow by at most MaxAddedLength characters over the input.
    const qsizetype maxLength = text.size() + MaxAddedLength;
    QHash<int, QString> known; // every occurrence of a reference reads the same
    QString out;
    qsizetype from = 0;
    for (qsizetype percent; (percent = text.indexOf(QLatin1Char('%'), from)) >= 0;) {
        // A reference is '%' followed by any run of digits. A lone '%' or "%0" gives number 0 and
        // is kept as written.
        qsizetype end = percent + 1;
        while (end < text.size() && text.at(end) >= u'0' && text.at(end) <= u'9')
            ++end;
        out += input.sliced(from, percent - from);
        from = end;
        const QStringView reference = input.sliced(percent, end - percent);
        const int number = reference.sliced(1).toInt();
        // Each distinct number is looked up once per text. The nested call shares the counters, so
        // the limits hold across the whole tree. For example, "a%12b" with text 12 reading "x"
        // gives "axb".
        if (number > 0 && !known.contains(number) && expansion.Depth < MaxReferenceDepth
            && expansion.Lookups < MaxReferenceLookups) {
            ++expansion.Lookups;
            ++expansion.Depth;
            // Inserted text is final: its own references were expanded here.
            known.insert(number, Expand(RawText(number), expansion));
            --expansion.Depth;
        }
        const auto replacement = known.constFind(number);
        // The length check also counts the input still to come, so a replacement is used only if
        // the rest can still fit.
        if (replacement != known.cend()
            && out.size() + replacement->size() + (text.size() - end) <= maxLength)
            out += *replacement;
        else
            out += reference;
    }
    // Escapes are replaced only after expansion, so a "\p" turned into '%' is never read as a
    // reference.
    out += input.sliced(from);
    out.replace(QLatin1String("\\n"), QLatin1String("\r"));
    out.replace(QLatin1String("\\p"), QLatin1String("%"));
    out.replace(QLatin1String("\\r"), QLatin1String("\n"));
    return out;
}

TLanguageManager& Manager(const QByteArray& name, bool rebuild)
{
    std::unique_ptr<TLanguageManager>& instance = ManagerInstance();
    // A rebuild, or a name different from the existing manager's, replaces the manager; otherwise
    // the existing one is reused with its table.
    if (rebuild || (instance && instance->Name() != name))
        instance.reset();
    if (!instance)
        instance = std::make_unique<TLanguageManager>(name);
    return *instance;
}

TLanguageManager& DefaultManager()
{
    return Manager("DEF");
}

void ResetLanguageManager()
{
    ManagerInstance().reset();
}

QString Text(int number)
{
    std::unique_ptr<TLanguageManager>& instance = ManagerInstance();
    // Uses whatever manager exists, whatever its name, and creates the "DEF" one only when none
    // does.
    return (instance ? *instance : DefaultManager()).Text(number);
}

QString TextWith(int number, const QStringList& values)
{
    static const QRegularExpression placeholder(QStringLiteral("%[ds]"));
    QString text = Text(number);
    qsizetype from = 0;
    for (const QString& value : values) {
        // Values fill "%d" or "%s" placeholders from left to right; surplus values are dropped and
        // surplus placeholders stay. For example, "%s of %d" with "3" and "7" gives "3 of 7".
        const qsizetype at = text.indexOf(placeholder, from);
        if (at < 0)
            break;
        text.replace(at, 2, value);
        from = at + value.size(); // a value holding "%s" is not filled again
    }
    return text;
}

QString TextOr(int number, const QString& designed)
{
    const QString text = Text(number);
    // An empty text, including that of a missing number, falls back to the given one.
    return text.isEmpty() ? designed : text;
}

void TLanguageMaintainer::Load(const QString& currentCode)
{
    CurrentCode = currentCode;
    // The list is cleared first, so a missing or unparsable langs.xml, or one lacking
    // /DATA/LANGUAGES, leaves it empty.
    Languages.clear();
    TPXmlParser parser;
    const QString file = NetFolder() + QStringLiteral("langs.xml");
    if (!QFileInfo::exists(file) || !parser.ParseFile(file))
        return;
    const TPXmlNode* list = parser.Document->NodeAt(QStringLiteral("/DATA/LANGUAGES"));
    if (!list)
        return;
    std::vector<TPXmlNode*> entries;
    list->FindChildren(QStringLiteral("LANG"), entries);
    for (const TPXmlNode* entry : entries) {
        TLanguage language;
        language.CODE = entry->ValueByPath(QStringLiteral("CODE")).trimmed();
        // Descriptions may hold text references. Entries with an empty code are left out.
        language.DESCR = Manager().Expand(entry->ValueByPath(QStringLiteral("DESCR")));
        if (!language.CODE.isEmpty())
            Languages.append(language);
    }
}

int TLanguageMaintainer::CurrentIndex() const
{
    for (int i = 0; i < Languages.size(); ++i)
        if (Languages.at(i).CODE.compare(CurrentCode, Qt::CaseInsensitive) == 0)
            return i;
    // Codes compare case-insensitively. With no match the first language counts; -1 is returned
    // only for an empty list.
    return Languages.isEmpty() ? -1 : 0;
}

namespace {

// The code table: a desktop language and the code of its language file. Windows gives Bokmål
// and Nynorsk one language identifier, and Croatian, Serbian and Bosnian another; the first
// language of a code is the one its code stands for.
const std::pair<QLocale::Language, const char*> LanguageCodes[] = {
    {QLocale::Czech, "CZ"},     {QLocale::Danish, "DA"},          {QLocale::German, "DE"},
    {QLocale::Greek, "GR"},     {QLocale::English, "EN"},         {QLocale::Spanish, "ES"},
    {QLocale::Finnish, "FI"},   {QLocale::French, "FR"},          {QLocale::Hungarian, "HU"},
    {QLocale::Icelandic, "IS"}, {QLocale::Italian, "IT"},         {QLocale::Japanese, "JP"},
    {QLocale::Dutch, "NL"},     {QLocale::NorwegianBokmal, "NW"}, {QLocale::NorwegianNynorsk, "NW"},
    {QLocale::Polish, "PL"},    {QLocale::Portuguese, "PT"},      {QLocale::Romanian, "RO"},
    {QLocale::Russian, "RU"},   {QLocale::Croatian, "CR"},        {QLocale::Serbian, "CR"},
    {QLocale::Bosnian, "CR"},   {QLocale::Slovak, "SK"},          {QLocale::Swedish, "SW"},
    {QLocale::Ukrainian, "UA"}, {QLocale::Slovenian, "SI"},       {QLocale::Estonian, "ET"},
};

} // namespace

QString TLanguageMaintainer::DefaultCode(QLocale::Language language)
{
    // The first row matching the language wins. A language not in the table falls back to the
    // configured client language.
    for (const auto& [known, code] : LanguageCodes) {
        if (known == language)
            return QString::fromLatin1(code);
    }
    return Individualization().Value(QStringLiteral("CS_CLIENTLANGUAGE"));
}

QLocale TLanguageMaintainer::LocaleOfCode(const QString& code)
{
    for (const auto& [language, known] : LanguageCodes) {
        if (code.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return QLocale(language);
    }
    // An unknown code gives the C locale.
    return QLocale::c();
}

void TLanguageMaintainer::PrepareFirstStart(TSettings* settings, QLocale::Language language)
{
    const QString code = DefaultCode(language);
    // With a pending code the copy step is skipped, and that code, not this call's, is the one
    // stored.
    if (PendingCode.isEmpty()) {
        const QString target = NetFolder() + QStringLiteral("lang.def");
        const QString source = ProgramFolder() + QStringLiteral("lang.def.") + code;
        // Nothing happens without a source file for the code, or when an intact lang.def is
        // already in the net folder; a torn one is overwritten.
        if (!QFileInfo::exists(source)
            || (QFileInfo::exists(target) && !IsTornCopy(target, source)))
            return;
        if (!QDir().mkpath(NetFolder()) || !CopyWholeFile(source, target))
            return;
    }
    // With settings the code is stored now; without them it waits in PendingCode for a later call
    // that brings settings.
    if (settings) {
        settings->Options.LANG = PendingCode.isEmpty() ? code : PendingCode;
        PendingCode.clear();
    } else {
        PendingCode = code;
    }
    // Rebuilt so that the texts come from the file just copied.
    Manager(DefaultManager().Name(), true);
}

bool TLanguageMaintainer::SwitchTo(int index, TSettings& settings)
{
    if (index < 0 || index >= Languages.size())
        return false;
    // Nothing changes without the user's yes.
    if (ShowMessageDialog(Text(11002), mkQuestion, mbYes | mbNo) != mrYes)
        return false;
    const QString code = Languages.at(index).CODE;
    const QString name = QStringLiteral("lang.def.") + code;
    // A language file in the net folder is preferred over the program folder's.
    QString source = NetFolder() + name;
    if (!QFileInfo::exists(source))
        source = ProgramFolder() + name;
    if (!QFileInfo::exists(source) || !QDir().mkpath(NetFolder())
        || !CopyWholeFile(source, NetFolder() + QStringLiteral("lang.def")))
        return false;
    // Settings and the current code change only after the copy has succeeded.
    settings.Options.LANG = code;
    CurrentCode = code;
    Manager(DefaultManager().Name(), true);
    return true;
}

QString PageInLanguage(const QString& path)
{
    // An existing file is returned as given; otherwise a language variant is sought.
    if (QFileInfo(path).isFile())
        return path;
    const QFileInfo page(path);
    const QString dealer = Individualization().Value(QStringLiteral("CS_CLIENTLANGUAGE"));
    for (const QString& code : {Maintainer().CurrentCode, dealer}) {
        if (code.isEmpty())
            continue;
        // The code goes between the base name and the suffix, so "help/index.html" with code DE
        // gives "help/index.DE.html". The current code is tried before the client language, and an
        // empty string means neither variant exists.
        const QString copy = page.path() + QLatin1Char('/') + page.completeBaseName()
                             + QLatin1Char('.') + code + QLatin1Char('.') + page.suffix();
        if (QFileInfo(copy).isFile())
            return copy;
    }
    return QString();
}

TLanguageMaintainer& Maintainer()
{
    std::unique_ptr<TLanguageMaintainer>& instance = MaintainerInstance();
    // Created lazily; ResetLanguageMaintainer destroys it.
    if (!instance)
        instance = std::make_unique<TLanguageMaintainer>();
    return *instance;
}

void ResetLanguageMaintainer()
{
    MaintainerInstance().reset();
}

} // namespace ovo
