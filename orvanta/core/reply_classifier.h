// Decides whether the text gathered after a command holds its final result. Results are matched as whole
// lines, never as parts of a line ("OK" inside "+COPS: 0,0,"BOOK"" is not a result), and the module's echo
// of the command is skipped together with anything that arrived before it (an unsolicited code, or the
// late reply of an earlier command).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corv {

enum class ReplyState { Incomplete, Ok, Error };

struct ReplyCheck {
    ReplyState state = ReplyState::Incomplete;
    int code = -1;  // the number of "+CME ERROR: <n>" / "+CMS ERROR: <n>", -1 for a plain error
};

// Complete lines of the gathered text (ended by LF, CRs dropped; empty ones dropped), starting after the
// echo of `command` when the echo is there. A trailing "> " prompt counts as a line of its own: it is
// never followed by a line end. A numeric final result of ATV0 (a digit ended by a CR alone, "0\r") is a
// line too, in its verbose form ("OK").
std::vector<std::string_view> ReplyLines(std::string_view gathered, std::string_view command);

// A line matches a token when it equals the token, or when the token is a prefix ending in ':' ("+CREG:")
// and the line starts with it. The OK token is looked for first. With the error token "ERROR" the
// "+CME ERROR:" and "+CMS ERROR:" forms are errors too.
ReplyCheck ClassifyReply(std::string_view gathered, std::string_view command, std::string_view okToken,
                         std::string_view errToken);

// True when a reply line (after the echo) starts with `expected`.
bool ReplyHasLine(std::string_view gathered, std::string_view command, std::string_view expected);

// Where the echo of `command` begins: the command at the start of a line and ended by its CR (or LF).
// npos while it has not come whole.
std::size_t FindEcho(std::string_view gathered, std::string_view command);

}  // namespace corv
