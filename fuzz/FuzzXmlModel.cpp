// The XML model: whatever it reads, it writes so that it reads back the same.
#include "FuzzEnvironment.h"

#include "foundation/PXmlModel.h"

using namespace ovo;

namespace {

// Paths of the document element's children, with their attributes: decoding and lookups.
void LookUp(const TPXmlDocument& document)
{
    // Only two levels are visited, and paths start below the root: a root DATA with a child FORMAT
    // holding NAME gives "/FORMAT/NAME".
    for (const auto& top : document.Root->Children) {
        for (const auto& child : top->Children) {
            const QString path = QLatin1Char('/') + top->Name + QLatin1Char('/') + child->Name;
            (void)document.ValueAt(path);
            // Each attribute of a grandchild is looked up relative to its parent, for example
            // "SURFACE/Kind" from the FORMAT element.
            for (const auto& attribute : child->Attributes)
                (void)top->ValueByPath(child->Name + QLatin1Char('/') + attribute->Name);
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
    TPXmlParser first;
    // fromRawData wraps the fuzzer's bytes without copying them, so they only need to stay valid
    // for this call. An input the parser refuses is no failure.
    if (!first.ParseString(
            QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size))))
        return 0;
    LookUp(*first.Document);
    // Both encodings are checked: each written form must parse again and compare equal to the
    // first document, so nothing is lost on the way round.
    for (const bool unicode : {false, true}) {
        const QByteArray written = SerializeDocument(*first.Document, unicode);
        if (written.isEmpty())
            fuzz::Fail("a document that was read is refused for writing");
        TPXmlParser second;
        if (!second.ParseString(written))
            fuzz::Fail("a written document does not read back");
        if (!(*second.Document == *first.Document))
            fuzz::Fail("a written document reads back different");
    }
    return 0;
}
