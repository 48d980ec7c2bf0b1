#include "LanguageManager.h"

#include "UIndividualization.h"
#include "UMessageDialog.h"
#include "USettings.h"
#include "foundation/PXmlModel.h"
#include "foundation/UTools.h"
#include "platform/UFolders.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace ovo {

namespace {

constexpr int MaxTextLength = 4096;
// Texts may refer to texts; a cycle must end somewhere.
constexpr int MaxReferenceDepth = 16;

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

} // namespace

void SetDynamicTexts(TDynamicTexts* texts)
{
    Dynamic = texts;
}

TLanguageManager::TLanguageManager(const QByteArray& name)
    : FName(name)
{
    QString text = ReadTextFile(FileName());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        bool ok = false;
        const int number = line.left(equals).toInt(&ok);
        if (!ok || Texts.contains(number))
            continue;
        QString value = line.mid(equals + 1);
        if (value.endsWith(QLatin1Char('\r')))
            value.chop(1);
        Texts.insert(number, value.left(MaxTextLength));
    }
}

QString TLanguageManager::FileName()
{
    const QString net = NetFolder() + QStringLiteral("lang.def");
    return QFileInfo::exists(net) ? net : ProgramFolder() + QStringLiteral("lang.def");
}

int TLanguageManager::LanguageCode() const
{
    return Individualization().Number(QStringLiteral("CS_LANGCODE"));
}

QString TLanguageManager::RawText(int number) const
{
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
    return Text(number, 0);
}

QString TLanguageManager::Text(int number, int depth) const
{
    return Expand(RawText(number), depth);
}

QString TLanguageManager::Expand(const QString& text) const
{
    return Expand(text, 0);
}

QString TLanguageManager::Expand(const QString& text, int depth) const
{
    QString out = text;
    if (depth < MaxReferenceDepth) {
        qsizetype from = 0;
        for (;;) {
            const qsizetype percent = out.indexOf(QLatin1Char('%'), from);
            if (percent < 0)
                break;
            qsizetype end = percent + 1;
            while (end < out.size() && out.at(end).isDigit() && out.at(end).unicode() < 128)
                ++end;
            const QString reference = out.mid(percent, end - percent);
            const int number = reference.mid(1).toInt();
            if (number <= 0) {
                from = percent + 1;
                continue;
            }
            const QString replacement = Text(number, depth + 1);
            out.replace(reference, replacement);
            // Inserted text is final: its own references were expanded already.
            from = percent + replacement.size();
        }
    }
    out.replace(QLatin1String("\\n"), QLatin1String("\r"));
    out.replace(QLatin1String("\\p"), QLatin1String("%"));
    out.replace(QLatin1String("\\r"), QLatin1String("\n"));
    return out;
}

TLanguageManager& Manager(const QByteArray& name, bool rebuild)
{
    std::unique_ptr<TLanguageManager>& instance = ManagerInstance();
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
    return (instance ? *instance : DefaultManager()).Text(number);
}

QString TextOr(int number, const QString& designed)
{
    const QString text = Text(number);
    return text.isEmpty() ? designed : text;
}

void TLanguageMaintainer::Load(const QString& currentCode)
{
    CurrentCode = currentCode;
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
    return Languages.isEmpty() ? -1 : 0;
}

QString TLanguageMaintainer::DefaultCode(QLocale::Language language)
{
    static const QHash<QLocale::Language, const char*> codes = {
        {QLocale::Czech, "CZ"},      {QLocale::Danish, "DA"},          {QLocale::German, "DE"},
        {QLocale::Greek, "GR"},      {QLocale::English, "EN"},         {QLocale::Spanish, "ES"},
        {QLocale::Finnish, "FI"},    {QLocale::French, "FR"},          {QLocale::Hungarian, "HU"},
        {QLocale::Icelandic, "IS"},  {QLocale::Italian, "IT"},         {QLocale::Japanese, "JP"},
        {QLocale::Dutch, "NL"},      {QLocale::NorwegianBokmal, "NW"}, {QLocale::Polish, "PL"},
        {QLocale::Portuguese, "PT"}, {QLocale::Romanian, "RO"},        {QLocale::Russian, "RU"},
        {QLocale::Croatian, "CR"},   {QLocale::Slovak, "SK"},          {QLocale::Swedish, "SW"},
        {QLocale::Ukrainian, "UA"},  {QLocale::Slovenian, "SI"},       {QLocale::Estonian, "ET"},
    };
    if (const char* code = codes.value(language))
        return QString::fromLatin1(code);
    return Individualization().Value(QStringLiteral("CS_CLIENTLANGUAGE"));
}

void TLanguageMaintainer::PrepareFirstStart(TSettings* settings, QLocale::Language language)
{
    const QString code = DefaultCode(language);
    if (PendingCode.isEmpty()) {
        const QString target = NetFolder() + QStringLiteral("lang.def");
        const QString source = ProgramFolder() + QStringLiteral("lang.def.") + code;
        if (QFileInfo::exists(target) || !QFileInfo::exists(source))
            return;
        if (!CopyFileStream(source, target))
            return;
    }
    if (settings) {
        settings->Options.LANG = PendingCode.isEmpty() ? code : PendingCode;
        PendingCode.clear();
    } else {
        PendingCode = code;
    }
    Manager(DefaultManager().Name(), true);
}

bool TLanguageMaintainer::SwitchTo(int index, TSettings& settings)
{
    if (index < 0 || index >= Languages.size())
        return false;
    if (ShowMessageDialog(Text(11002), mkQuestion, mbYes | mbNo) != mrYes)
        return false;
    const QString code = Languages.at(index).CODE;
    const QString name = QStringLiteral("lang.def.") + code;
    QString source = NetFolder() + name;
    if (!QFileInfo::exists(source))
        source = ProgramFolder() + name;
    if (!QFileInfo::exists(source)
        || !CopyFileStream(source, NetFolder() + QStringLiteral("lang.def")))
        return false;
    settings.Options.LANG = code;
    CurrentCode = code;
    Manager(DefaultManager().Name(), true);
    return true;
}

TLanguageMaintainer& Maintainer()
{
    std::unique_ptr<TLanguageMaintainer>& instance = MaintainerInstance();
    if (!instance)
        instance = std::make_unique<TLanguageMaintainer>();
    return *instance;
}

void ResetLanguageMaintainer()
{
    MaintainerInstance().reset();
}

} // namespace ovo
