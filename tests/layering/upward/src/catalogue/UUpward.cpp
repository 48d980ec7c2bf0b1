// A catalogue unit reaching up into the order list: the layer check must refuse it.
#include "ordering/UOrderList.h"
