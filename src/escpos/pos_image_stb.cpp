// The image decoder's implementation, compiled once and without our warning flags (third-party
// code that we do not edit).
#define STB_IMAGE_IMPLEMENTATION
#include "escpos/stb_image_config.h"
