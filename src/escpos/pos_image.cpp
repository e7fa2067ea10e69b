// Placeholder: the picture conversions are being written.
#include "escpos/pos_image.h"
