// The demo lab's layout families: each info.xml must describe the packages beside it, or the
// lab lists what it cannot hand out and hides what it has (data/lab/make-layouts.py writes both).
#include "foundation/PXmlModel.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace ovo;

namespace {

// Built from OVO_SOURCE_DIR at compile time. The trailing slash lets a family name be appended
// directly.
const QString Layouts = QStringLiteral(OVO_SOURCE_DIR "/data/lab/layouts/");

// Gives an empty string for a missing attribute. A missing ID thus yields the package name ".zip",
// and a missing Size fails its comparison.
QString Value(const TPXmlNode& node, const char* name)
{
    const TPXmlAttribute* attribute = node.FindAttribute(QLatin1String(name));
    return attribute ? attribute->Value : QString();
}

TEST(DemoLayoutFamilies, InfoListsEveryPackageWithItsRealSize)
{
    // Each subfolder is one family. Asserting the list is non-empty keeps an empty folder from
    // passing with no checks.
    const QStringList families = QDir(Layouts).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_FALSE(families.isEmpty());
    for (const QString& family : families) {
        SCOPED_TRACE(family.toStdString());
        const QDir folder(Layouts + family);
        TPXmlParser parser;
        ASSERT_TRUE(parser.ParseFile(folder.filePath(QStringLiteral("info.xml"))));
        const TPXmlNode* list = parser.Document->NodeAt(QStringLiteral("/DATA/LayoutList"));
        ASSERT_TRUE(list);
        std::vector<TPXmlNode*> entries;
        list->FindChildren(QStringLiteral("Layout"), entries);
        QStringList listed;
        for (const TPXmlNode* entry : entries) {
            const QString package = Value(*entry, "ID") + QStringLiteral(".zip");
            listed << package;
            EXPECT_EQ(Value(*entry, "PRODID"), family) << "the family folder is the PRODID";
            // Removed entries still count as listed, but they need no package file and no size.
            if (Value(*entry, "Removed") == QStringLiteral("1"))
                continue;
            const QFileInfo file(folder.filePath(package));
            ASSERT_TRUE(file.isFile()) << package.toStdString();
            // The attribute must equal the file's byte size written in decimal.
            EXPECT_EQ(Value(*entry, "Size"), QString::number(file.size())) << package.toStdString();
        }
        // The reverse check: every zip in the folder needs an entry.
        for (const QString& package : folder.entryList({QStringLiteral("*.zip")}, QDir::Files))
            EXPECT_TRUE(listed.contains(package)) << package.toStdString() << " is not listed";
    }
}

} // namespace
