// Rectangles in the controls' pixel arithmetic: right and bottom are exclusive, halves round toward zero
// unless a function says otherwise.
#pragma once

namespace corv::controls {

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    void Offset(int dx, int dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace corv::controls
