// How the terminal core's logic shows text in the data view: a kind and the text. The data view
// implements it; tests record the calls.
#pragma once

#include <functional>
#include <string_view>

namespace corv {

inline constexpr int DISPLAY_SENT = 0;
inline constexpr int DISPLAY_RECEIVED = 1;
inline constexpr int DISPLAY_NOTE = 2;

using DisplayTextFn = std::function<void(int kind, std::string_view text)>;

}  // namespace corv
