// A monochrome picture of printed dots, as a thermal head makes them, and its PNG form.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/errors.h"

namespace ruvelo::preview {

// One byte per dot, 1 = ink. Coordinates outside the picture are ignored by every write and read
// as blank, so drawing code never has to clip.
class TMonoImage {
public:
    TMonoImage() = default;
    TMonoImage(int width, int height);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }

    bool At(int x, int y) const {
        return x >= 0 && y >= 0 && x < FWidth && y < FHeight &&
               FDots[static_cast<size_t>(y) * static_cast<size_t>(FWidth) +
                     static_cast<size_t>(x)] != 0;
    }
    void Set(int x, int y, bool ink = true) {
        if (x >= 0 && y >= 0 && x < FWidth && y < FHeight) {
            FDots[static_cast<size_t>(y) * static_cast<size_t>(FWidth) + static_cast<size_t>(x)] =
                ink ? 1 : 0;
        }
    }
    void FillRect(int x, int y, int w, int h, bool ink = true);
    // Adds blank rows at the bottom (never shrinks).
    void GrowTo(int height);
    // Room for `height` rows without moving the dots again.
    void ReserveRows(int height) {
        FDots.reserve(static_cast<size_t>(FWidth) * static_cast<size_t>(std::max(height, 0)));
    }
    // Copies the ink of `src` with its top-left corner at (x, y), each dot scaled sx by sy; with
    // `ink` false the dots are cleared instead (white on black).
    void Draw(const TMonoImage& src, int x, int y, int sx = 1, int sy = 1, bool ink = true);
    // The picture turned by 180 degrees.
    TMonoImage Rotated180() const;

    const std::vector<uint8_t>& Dots() const { return FDots; }

private:
    int FWidth = 0;
    int FHeight = 0;
    std::vector<uint8_t> FDots;
};

// A grey-scale PNG of one bit per pixel: ink black, paper white. Throws ERuveloError when zlib
// fails (out of memory).
TBytes EncodePng(const TMonoImage& image);

}  // namespace ruvelo::preview
