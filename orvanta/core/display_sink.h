// How the terminal core's logic shows text in the data view: a kind (DISPLAY_SENT, DISPLAY_RECEIVED,
// DISPLAY_NOTE) and the text. Left empty, the logic objects call DisplayText; tests record the calls.
#pragma once

#include "orvanta/core/display_render.h"

#include <functional>
#include <string_view>

namespace corv {

using DisplayTextFn = std::function<void(int kind, std::string_view text)>;

}  // namespace corv
