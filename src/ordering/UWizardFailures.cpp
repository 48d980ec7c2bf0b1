/*
 * Gives each wizard failure its message from a language text (kind 5 uses its own number), falling
 * back to a fixed English text; the no-image failure uses only that fallback.
 */
#include "UWizardFailures.h"

#include "environment/LanguageManager.h"

namespace ovo {

namespace {

std::string FailureMessage(int kind)
{
    const int number = kind == 5 ? 24501 : 24040;
    return TextOr(number, QStringLiteral("General Failure!")).toStdString();
}

} // namespace

EGeneralWizardFailure::EGeneralWizardFailure(int kind)
    : std::runtime_error(FailureMessage(kind))
    , Kind(kind)
{
}

ENoImageException::ENoImageException()
    : std::runtime_error("General Failure!")
{
}

} // namespace ovo
