// The language file: loaded, then every text it holds expanded, references and all.
#include "FuzzEnvironment.h"

#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "foundation/UTools.h"

#include <QSet>

using namespace ovo;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::SetUpEnvironment(argc, argv);
    fuzz::InstallProgramFile("dealer/locale.inf", QStringLiteral("locale.inf"));
    Individualization(); // read once: no input changes it
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteInput(fuzz::ProgramFile(QStringLiteral("lang.def")), data, size);
    const TLanguageManager& language = Manager("DEF", true);
    // Every number the file names; each text the manager took must expand in its bound.
    QSet<int> numbers;
    const QString text =
        DecodeText(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        bool ok = false;
        const int number = line.left(line.indexOf(QLatin1Char('='))).toInt(&ok);
        if (ok)
            numbers.insert(number);
    }
    for (const int number : numbers) {
        const QString expanded = language.Text(number);
        if (expanded.size() > language.RawText(number).size() + TLanguageManager::MaxAddedLength)
            fuzz::Fail("an expansion added more than its bound");
    }
    ResetLanguageManager();
    return 0;
}
