#pragma once

#include "templates/ULayoutInformation.h"

#include <memory>

namespace ovo {

class TFormatSpecification;

// The layout of a new order item of a template product: the product's package extracted into
// a working folder of its own in "tmp" (named by key, the time in milliseconds when empty),
// its template read from there. Null when the package cannot be extracted or holds no
// readable "layout.xml".
std::shared_ptr<TLayoutInformation> NewLayoutInstance(const TFormatSpecification& product,
                                                      QString key = QString());

} // namespace ovo
