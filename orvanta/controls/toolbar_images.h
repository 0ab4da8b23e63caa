// The images of toolbars and menu items apart from drawing: the description of a toolbar (image size and the
// command of each button, 0 for a separator), the cutting of a strip of images into single images, and the
// hot and disabled copies made from each image by colour arithmetic.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvanta/controls/skin_colour.h"
#include "orvanta/controls/skin_geometry.h"

namespace corv::controls {

// Transparent colour of 24-bit toolbar images.
inline constexpr Rgb kToolbarKey{0, 128, 0};

struct ToolbarResource {
    int imageWidth = 0;
    int imageHeight = 0;
    std::vector<int> commands;  // one per button, 0 for a separator
};

// Commands of the buttons that carry an image, in image order (separators take none).
std::vector<int> ImageCommands(const ToolbarResource& toolbar);
// Index of the command's image, -1 when it has none.
int ImageIndexOf(const std::vector<int>& imageCommands, int command);
// Button size: image width + 8 by image height + 7, or + 23 when any button shows a text.
void ToolbarButtonSize(const ToolbarResource& toolbar, bool anyText, int* width, int* height);
// Part `index` (0-based) of a command string "prompt\ntool tip\nbutton text"; empty when absent.
std::string CommandStringPart(const std::string& text, int index);

// Rectangles of up to `count` images of width `imageWidth` laid side by side in a strip; an image that would
// reach past the strip's right edge is not cut.
std::vector<Rect> SliceStrip(int stripWidth, int stripHeight, int imageWidth, int count);

// Pixel rows, top row first, 3 (RGB) or 4 (RGBA) bytes per pixel; rows may carry fill bytes at their end.
struct PixelRows {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 3;
    int stride = 0;  // bytes per row, fill included
    std::vector<std::uint8_t> data;

    static PixelRows Make(int width, int height, int bytesPerPixel, int rowAlign = 1);
    std::uint8_t* Pixel(int x, int y) { return data.data() + static_cast<std::size_t>(y) * stride + x * bytesPerPixel; }
    const std::uint8_t* Pixel(int x, int y) const
    {
        return data.data() + static_cast<std::size_t>(y) * stride + x * bytesPerPixel;
    }
    Rgb At(int x, int y) const
    {
        const std::uint8_t* p = Pixel(x, y);
        return Rgb{p[0], p[1], p[2]};
    }
};

// Disabled grey: trunc(255 * sqrt((0.299 R + 0.587 G + 0.114 B) / 255)) in all three channels.
Rgb DisabledGrey(Rgb colour);
// Hot channel: trunc(255 * (c / 255) ^ 1.4).
std::uint8_t HotChannel(std::uint8_t c);

// Copies with every pixel transformed; fill bytes and alpha stay as they were, and pixels equal to the key
// (when one is given) stay unchanged.
PixelRows MakeDisabledImage(const PixelRows& image, std::optional<Rgb> key);
PixelRows MakeHotImage(const PixelRows& image, std::optional<Rgb> key);

// Vertical gradient of a band, one colour per row from the top row down: the row r counted from the bottom
// is bottom + (top - bottom) * r / height per channel, truncated, so the top row stops one step short of
// the top colour.
std::vector<Rgb> GradientRows(int height, Rgb top, Rgb bottom);

// The side bar's shades: `count` colours from `start` to `end`, shade i at i / (count - 1) of the way; and
// the shade a row takes, row y of `height` counted from the bottom taking shade count * y / height.
std::vector<Rgb> SideBarShades(int count, Rgb start, Rgb end);
int SideBarShadeOfRow(int rowFromBottom, int height, int count);

}  // namespace corv::controls
