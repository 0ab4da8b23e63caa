// The one call through which every part of the program, on any thread, shows a text in the data view.
#pragma once

#include <string_view>

namespace corv {

// Implemented by the data view window. Calls may come from any thread, in any number.
class DisplaySink {
public:
    virtual ~DisplaySink() = default;
    virtual void Display(int kind, std::string_view text) = 0;
};

// Registers the data view; null unregisters it. Unregistering waits until calls already inside the sink have
// returned, so a window can unregister in its destructor and late worker threads never reach it.
void SetDisplaySink(DisplaySink* sink);

// Shows a text of a kind (DISPLAY_SENT, DISPLAY_RECEIVED, DISPLAY_NOTE, ...) in the data view; does nothing
// while no view is registered. The text ends at its first zero byte.
void DisplayText(int kind, std::string_view text);

}  // namespace corv
