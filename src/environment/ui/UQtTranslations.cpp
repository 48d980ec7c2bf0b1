/*
 * Installs Qt's own "qtbase" catalogue for a language code, found in Qt's translations folder, as
 * the application's one Qt translator.
 */
#include "UQtTranslations.h"

#include "environment/LanguageManager.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace ovo {

bool InstallQtTranslations(const QString& code)
{
    static std::unique_ptr<QTranslator> installed;
    // The previous translator is removed first, so a failed load leaves Qt's English.
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(TLanguageMaintainer::LocaleOfCode(code), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

} // namespace ovo
