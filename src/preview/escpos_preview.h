// What an Epson-compatible receipt printer prints for an ESC/POS byte stream, as a picture: text in
// the printer's fonts and character tables with their attributes, barcodes, QR codes, raster
// pictures, stored logos as labelled boxes and cuts as dashed lines. Toolkit-free; used by the
// virtual printer, the preview command and the print history.
#pragma once

#include "core/errors.h"
#include "preview/mono_image.h"

namespace ruvelo::preview {

struct TPreviewOptions {
    // Font A columns of the printer: 48 is 80 mm paper (576 dots), 32 is 58 mm paper (384 dots).
    // Up to 32 columns take the 58 mm paper, more the 80 mm paper, widened when the columns need
    // it. 1 to 1000.
    int Columns = 48;
};

// Blank paper drawn around the printable area, so that codes keep their quiet zone.
constexpr int kPaperMargin = 24;

// The printable width in dots for a column count.
int PaperDots(int columns);

// The printed paper for a whole stream, margins included. Never throws for any stream: commands it
// does not know are skipped, a command cut off at the end is left out, and paper beyond about
// 3.7 m is not drawn. Throws ERuveloError only for options out of range.
TMonoImage RenderEscPosImage(const TBytes& data, const TPreviewOptions& options = {});

// The same as a PNG file's bytes.
TBytes RenderEscPosPng(const TBytes& data, const TPreviewOptions& options = {});

}  // namespace ruvelo::preview
