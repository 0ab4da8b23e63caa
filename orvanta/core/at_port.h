// The one thing the send engine needs of the module's AT port: a place to hand bytes to.
// Received blocks travel the other way: the port's owner feeds them to the receive path.
#pragma once

#include "platform/result.h"

#include <string_view>

namespace corv {

class AtPort {
public:
    virtual ~AtPort() = default;
    // Hands the bytes to the port for writing, in order with earlier calls; never drops any.
    virtual Status QueueWrite(std::string_view bytes) = 0;
};

}  // namespace corv
