#pragma once

#include "ordering/UWizardFailures.h"
#include "transmission/UQX4.h"

#include <exception>

namespace ovo {

// Runs a request of the wizard's lists; any failure but the service's own pause becomes the
// list's connection failure.
template <typename Request> void AskLab(int kind, Request request)
{
    try {
        request();
    } catch (const EServiceTemporaryUnavailableException&) {
        throw;
    } catch (const std::exception&) {
        throw EInternetConnectionException(kind);
    }
}

} // namespace ovo
