// The camera data reader: a file of any bytes, taken as a picture.
#include "FuzzEnvironment.h"

#include "pictures/UExifManager.h"

#include <QDir>

using namespace ovo;

namespace {

// A value is written from one block of at most 64 KiB; the widest rule, a byte as up to three
// digits and a comma, takes four characters per byte.
constexpr qsizetype MaxValueLength = 4 * 65536;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::SetUpEnvironment(argc, argv);
    ExifManager(); // silences exiv2 once
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file =
        fuzz::WriteInput(QDir::homePath() + QStringLiteral("/input.jpg"), data, size);
    const TExifManager& manager = ExifManager();
    const TExifTagList tags = manager.ReadTags(file);
    for (const TExifInfo& info : tags) {
        if (info.NameNumber < 2530 || info.NameNumber > 2635)
            fuzz::Fail("a tag without a name number was listed");
        if (info.Value.size() > MaxValueLength)
            fuzz::Fail("a value is longer than its block allows");
    }
    const QList<TExifMenuEntry> entries = TExifManager::MenuEntries(tags);
    if (entries.isEmpty() != tags.isEmpty() || entries.size() > TExifManager::MenuTags.size())
        fuzz::Fail("the menu does not follow the tags");
    QString text;
    manager.TagsAsText(file, text);
    if (text.count(QLatin1Char('\r')) != tags.size())
        fuzz::Fail("the listing left out tags");
    return 0;
}
