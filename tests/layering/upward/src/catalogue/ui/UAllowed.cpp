// A widget may use any model unit, and widgets of its own layer or below.
#include "environment/ui/UTranslate.h"
#include "ordering/UOrderList.h"
#include "UAllowedToo.h"
