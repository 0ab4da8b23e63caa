// The engineering screens read the module's replies as pieces cut at delimiters.
#pragma once

#include "orvanta/core/response_parser.h"

#include <string>
#include <string_view>
#include <vector>

namespace corv {

using ReplyPieces = std::vector<std::string>;

// `text` cut at each of `delimiters`, as SplitString cuts it.
inline ReplyPieces SplitReply(std::string_view text, std::string_view delimiters)
{
    ReplyPieces pieces;
    SplitString(text, delimiters, &pieces);
    return pieces;
}

}  // namespace corv
