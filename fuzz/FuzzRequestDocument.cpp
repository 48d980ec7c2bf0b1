// The lab server's reading of a request document: decoded, parsed within the lab's bounds,
// card data masked; what it keeps and shows must still be a document.
#include "FuzzEnvironment.h"

#include "RequestDocument.h"

using namespace ovo;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::SetUpEnvironment(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto request = labd::TRequestDocument::Parse(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    (void)request.Shown();
    (void)request.Value(QStringLiteral("/DATA/ORDER/TAN"));
    (void)request.Has(QStringLiteral("/DATA/PAYMENT/CARD"));
    if (!request.WellFormed())
        return 0;
    const QByteArray kept = request.Kept();
    if (request.HoldsCard()) {
        TPXmlParser parser;
        if (kept.isEmpty() || !parser.ParseString(kept))
            fuzz::Fail("the masked request is no document");
    }
    return 0;
}
