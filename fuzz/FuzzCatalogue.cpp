// The catalogue "Formate.inf" as the lab sends it: loaded for every surface, then each format's
// sizes and prices, which come from the file's numbers.
#include "FuzzEnvironment.h"

#include "catalogue/UFormatSpecification.h"
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"

using namespace ovo;

namespace {

void Use(const TCatalogue& catalogue)
{
    for (int entry = 0; entry < catalogue.ChoiceList.size(); ++entry) {
        const TFormatSpecification* format = catalogue.FormatForChoice(entry, QString());
        if (format && catalogue.ChoiceIndexOf(*format) < 0)
            fuzz::Fail("a format of the choice list is not found in it");
    }
    for (const TFormatSpecification* format : catalogue.Formats()) {
        (void)catalogue.SubcategoryNames(*format);
        (void)catalogue.FindFormat(format->Key);
        (void)format->RequiredShortSide();
        (void)format->DisplayLabel();
        for (int k = 1; k <= 5; ++k)
            (void)format->TierUnitPrice(k);
        for (const int quantity : {1, 2, 99, 100000, format->Limit1, format->Limit4}) {
            (void)format->UnitPrice(quantity);
            (void)format->TotalPrice(quantity);
            (void)format->ProgressivePrice(quantity, 1);
            (void)format->SharePrice(quantity, 1);
            (void)format->PriceParts(quantity);
            (void)format->ArticleIdFor(quantity);
        }
    }
    (void)catalogue.IsCompatible(1, 2);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::SetUpEnvironment(argc, argv);
    fuzz::InstallProgramFile("dealer/locale.inf", QStringLiteral("locale.inf"));
    fuzz::InstallProgramFile("lab/lang.def.DE", QStringLiteral("lang.def"));
    // Read once: no input changes them, and the dealer decides where the data folder is.
    Individualization();
    Manager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const int surface : {0, 1}) {
        fuzz::WriteInput(TCatalogue::FileName(), data, size);
        ResetCatalogue();
        if (Catalogue().LoadCatalogue(quint8(surface), surface != 0))
            Use(Catalogue());
    }
    ResetCatalogue();
    return 0;
}
