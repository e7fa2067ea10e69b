// Placeholder: the Epson graphic commands are being written.
#include "escpos/epson_graphics.h"
