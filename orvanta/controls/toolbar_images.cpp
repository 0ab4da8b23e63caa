/*
 * Computes what a toolbar needs before anything is drawn: which command owns which image, button
 * sizes, strip rectangles, recoloured image copies and gradient colours. ImageCommands drops the
 * separators, and ImageIndexOf looks up positions in that list, which match the order of images in
 * the strip cut by SliceStrip. The hot and disabled copies share one pixel walk and differ only in
 * the colour function passed to it. The functions keep no state between calls.
 */
#include "orvanta/controls/toolbar_images.h"

#include <algorithm>
#include <cmath>

namespace corv::controls {

// Commands {10, 0, 20} become {10, 20}, so command 20 owns image 1 although it stands at position
// 2.
std::vector<int> ImageCommands(const ToolbarResource& toolbar)
{
    std::vector<int> commands;
    for (int command : toolbar.commands)
        if (command != 0)
            commands.push_back(command);
    return commands;
}

int ImageIndexOf(const std::vector<int>& imageCommands, int command)
{
    if (command == 0)
        return -1;
    // If a command is listed twice, the first image is found.
    const auto it = std::find(imageCommands.begin(), imageCommands.end(), command);
    return it == imageCommands.end() ? -1 : static_cast<int>(it - imageCommands.begin());
}

void ToolbarButtonSize(const ToolbarResource& toolbar, bool anyText, int* width, int* height)
{
    *width = toolbar.imageWidth + 8;
    *height = toolbar.imageHeight + (anyText ? 23 : 7);
}

std::string CommandStringPart(const std::string& text, int index)
{
    std::size_t start = 0;
    // Each pass steps over one line feed; running out of them means the part is absent. For index
    // 1, "Open a file\nOpen" yields "Open".
    for (int i = 0; i < index; ++i) {
        const std::size_t feed = text.find('\n', start);
        if (feed == std::string::npos)
            return {};
        start = feed + 1;
    }
    const std::size_t end = text.find('\n', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<Rect> SliceStrip(int stripWidth, int stripHeight, int imageWidth, int count)
{
    std::vector<Rect> rects;
    if (imageWidth <= 0 || stripHeight <= 0)
        return rects;
    // The result may be shorter than count: a strip 50 wide with images of 16 gives 3 rectangles,
    // and the last 2 pixels are left over.
    for (int i = 0; i < count && (i + 1) * imageWidth <= stripWidth; ++i)
        rects.push_back(Rect{i * imageWidth, 0, (i + 1) * imageWidth, stripHeight});
    return rects;
}

PixelRows PixelRows::Make(int width, int height, int bytesPerPixel, int rowAlign)
{
    PixelRows rows;
    rows.width = std::max(width, 0);
    rows.height = std::max(height, 0);
    rows.bytesPerPixel = bytesPerPixel;
    // An alignment below 1 would divide by zero in the stride.
    const int align = std::max(rowAlign, 1);
    // Rounds the row up to a multiple of the alignment: 5 pixels of 3 bytes aligned to 4 give (15
    // + 3) / 4 * 4 = 16.
    rows.stride = (rows.width * bytesPerPixel + align - 1) / align * align;
    rows.data.assign(static_cast<std::size_t>(rows.stride) * rows.height, 0);
    return rows;
}

Rgb DisabledGrey(Rgb c)
{
    // The square root lifts the middle tones while black and white stay put: a luminance of 64
    // becomes 127.
    const double luminance = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    const auto g = static_cast<std::uint8_t>(std::clamp(std::trunc(255.0 * std::sqrt(luminance / 255.0)), 0.0, 255.0));
    return Rgb{g, g, g};
}

std::uint8_t HotChannel(std::uint8_t c)
{
    // An exponent above 1 darkens the middle tones and keeps both ends: 128 becomes 97.
    return static_cast<std::uint8_t>(std::clamp(std::trunc(255.0 * std::pow(c / 255.0, 1.4)), 0.0, 255.0));
}

namespace {

// Walks row by row with the stride, so fill bytes at row ends are never taken for pixels.
template <class Transform>
PixelRows TransformPixels(const PixelRows& image, std::optional<Rgb> key, Transform transform)
{
    // Starting from a full copy is what keeps fill bytes, alpha and key pixels, since the loop
    // writes only changed colours.
    PixelRows out = image;
    // At() reads three bytes per pixel, so narrower formats come back as plain copies.
    if (image.bytesPerPixel < 3)
        return out;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const Rgb colour = image.At(x, y);
            if (key && colour == *key)
                continue;
            const Rgb changed = transform(colour);
            std::uint8_t* p = out.Pixel(x, y);
            p[0] = changed.r;
            p[1] = changed.g;
            p[2] = changed.b;
        }
    return out;
}

}  // namespace

PixelRows MakeDisabledImage(const PixelRows& image, std::optional<Rgb> key)
{
    return TransformPixels(image, key, DisabledGrey);
}

PixelRows MakeHotImage(const PixelRows& image, std::optional<Rgb> key)
{
    return TransformPixels(image, key, [](Rgb c) { return Rgb{HotChannel(c.r), HotChannel(c.g), HotChannel(c.b)}; });
}

std::vector<Rgb> GradientRows(int height, Rgb top, Rgb bottom)
{
    std::vector<Rgb> rows(static_cast<std::size_t>(std::max(height, 0)));
    const auto channel = [height](int t, int b, int r) {
        return static_cast<std::uint8_t>(std::trunc(b + (t - b) * static_cast<double>(r) / height));
    };
    // Height 4 from top 200 to bottom 100 gives 175, 150, 125, 100 from the top down. With no
    // height the loop never runs, so the channel function never divides by zero.
    for (int r = 0; r < height; ++r)
        rows[static_cast<std::size_t>(height - 1 - r)] =
            Rgb{channel(top.r, bottom.r, r), channel(top.g, bottom.g, r), channel(top.b, bottom.b, r)};
    return rows;
}

std::vector<Rgb> SideBarShades(int count, Rgb start, Rgb end)
{
    std::vector<Rgb> shades;
    count = std::clamp(count, 0, 256);
    for (int i = 0; i < count; ++i) {
        // A single shade takes the start colour, which avoids 0 / 0.
        const double f = count == 1 ? 0.0 : static_cast<double>(i) / (count - 1);
        const auto mix = [f](int a, int b) { return static_cast<std::uint8_t>(std::lround(a + (b - a) * f)); };
        shades.push_back(Rgb{mix(start.r, end.r), mix(start.g, end.g), mix(start.b, end.b)});
    }
    return shades;
}

int SideBarShadeOfRow(int rowFromBottom, int height, int count)
{
    if (height <= 0 || count <= 0)
        return 0;
    // With 64 shades over 200 rows, row 199 gives 64 * 199 / 200 = 63. The clamp keeps rows
    // outside the band on the first or last shade.
    return std::clamp(count * rowFromBottom / height, 0, count - 1);
}

}  // namespace corv::controls
