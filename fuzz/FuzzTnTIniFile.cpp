// The two INI readers: the dealer files' Unicode reader and the plain 8-bit convention.
#include "FuzzEnvironment.h"

#include "environment/UTnTIniFile.h"
#include "foundation/UTools.h"

#include <QDir>
#include <QStringList>

using namespace ovo;

namespace {

// Every typed read of the first sections with the first keys the input names.
void ReadAll(const TTnTCustomIniFile& ini, const QStringList& keys)
{
    // Bounded, as lookups of long names measure the string copies rather than the reader.
    QStringList sections = ini.ReadSections().mid(0, 8);
    sections.removeIf([](const QString& section) { return section.size() > 64; });
    for (const QString& section : sections) {
        for (const QString& key : keys) {
            (void)ini.ReadBool(section, key, false); // reads the integer, which reads the text
            (void)ini.ReadFloat(section, key, -1.0);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::SetUpEnvironment(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file =
        fuzz::WriteInput(QDir::homePath() + QStringLiteral("/input.inf"), data, size);
    QStringList keys;
    const QString text =
        DecodeText(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && equals <= 64 && keys.size() < 16) // the plain reader trims its keys
            keys += QStringList{line.left(equals), line.left(equals).trimmed()};
    }
    ReadAll(TTnTIniFile(file), keys);
    ReadAll(TIniFile(file), keys);
    return 0;
}
