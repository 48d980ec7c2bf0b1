// A widget of the catalogue must not reach the main window's widgets.
#include "shell/ui/UBasicMainWindow.h"
