// A model unit reaching into a widget: the layer check must refuse it.
#include "ui/UTranslate.h"
