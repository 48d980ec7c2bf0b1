// The dealer configuration read from "locale.inf" beside the program: every key as read and
// derived, and the plain INI reading of the settings.
#include "FuzzEnvironment.h"

#include "environment/UIndividualization.h"

using namespace ovo;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::SetUpEnvironment(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteInput(fuzz::ProgramFile(QStringLiteral("locale.inf")), data, size);
    fuzz::ResetManagers();
    const TIndividualization& dealer = Individualization();
    (void)dealer.LabId();
    (void)dealer.GroupNumber();
    (void)dealer.CoopId();
    (void)dealer.ClientType();
    (void)dealer.ShopNumber(7);
    for (const char* key : {"CS_UNITSOFMESSUREMENTFACTOR", "EUROFACTOR", "CS_MAXORDERPERPRINT",
                            "CS_AGBCONFIRMATIONMODE", "CS_DATACENTER", "AppCaption"}) {
        const QString name = QString::fromLatin1(key);
        (void)dealer.Flag(name);
        (void)dealer.Decimal(name);
    }
    (void)DistributionMarker();
    (void)LocaleValue(QStringLiteral("SETTINGS"), QStringLiteral("CS_LANGCODE"), QString());
    fuzz::ResetManagers();
    return 0;
}
