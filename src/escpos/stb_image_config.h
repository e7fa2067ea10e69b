// The one configuration of the image decoder: the formats a ticket picture may come in, decoded
// from memory (files are read by our own code so that names and errors stay ours).
#pragma once

#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ONLY_BMP
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_MAX_DIMENSIONS 65535
#include <stb/stb_image.h>
