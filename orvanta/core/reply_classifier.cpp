#include "orvanta/core/reply_classifier.h"

#include <cstdlib>

namespace corv {

namespace {

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool LineMatches(std::string_view line, std::string_view token)
{
    if (token.empty())
        return false;
    if (line == token)
        return true;
    return token.back() == ':' && line.starts_with(token);
}

// "+CME ERROR: 10" -> 10; "+CME ERROR:" with nothing after it is not a final result.
bool ParseExtendedError(std::string_view line, int& code)
{
    for (std::string_view prefix : {std::string_view("+CME ERROR:"), std::string_view("+CMS ERROR:")}) {
        if (!line.starts_with(prefix))
            continue;
        std::string_view rest = TrimBlanks(line.substr(prefix.size()));
        if (rest.empty())
            return false;
        std::string digits(rest);
        char* end = nullptr;
        long value = std::strtol(digits.c_str(), &end, 10);
        code = (end && *end == '\0') ? static_cast<int>(value) : -1;  // a text form keeps no number
        return true;
    }
    return false;
}

// The verbose form of a numeric result code (ATV0): "0" is "OK", "4" is "ERROR".
std::string_view VerboseResult(std::string_view code)
{
    static constexpr std::string_view kResults[] = {"OK",     "CONNECT",     "RING",   "NO CARRIER", "ERROR",
                                                     "",       "NO DIALTONE", "BUSY",   "NO ANSWER"};
    if (code.size() != 1 || code[0] < '0' || code[0] > '8')
        return {};
    return kResults[code[0] - '0'];
}

std::string_view TrimLine(std::string_view line)
{
    while (!line.empty() && (line.front() == '\r' || line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line;
}

}  // namespace

std::size_t FindEcho(std::string_view gathered, std::string_view command)
{
    while (!command.empty() && (command.back() == '\r' || command.back() == '\n'))
        command.remove_suffix(1);
    if (command.empty())
        return std::string_view::npos;
    const auto lineEnd = [](char c) { return c == '\r' || c == '\n'; };
    for (std::size_t at = gathered.find(command); at != std::string_view::npos;
         at = gathered.find(command, at + 1)) {
        const std::size_t end = at + command.size();
        if ((at == 0 || lineEnd(gathered[at - 1])) && end < gathered.size() && lineEnd(gathered[end]))
            return at;
    }
    return std::string_view::npos;
}

std::vector<std::string_view> ReplyLines(std::string_view gathered, std::string_view command)
{
    // A line is complete at its LF; CRs around it are dropped. The echo ends with a CR alone and runs into
    // the CR LF that opens the reply ("AT\r\r\nOK\r\n"), which gives the lines "AT" and "OK". Under ATV0 a
    // final result is its number ended by a CR alone ("0\r") while information lines still end with CR LF:
    // such a number is a line of its own, given in its verbose form, so that every reader of the lines sees
    // the result the classifier sees. Any other CR alone stays inside its line.
    while (!command.empty() && (command.back() == '\r' || command.back() == '\n'))
        command.remove_suffix(1);
    std::vector<std::string_view> lines;
    const auto addLine = [&lines](std::string_view line) {
        line = TrimLine(line);
        if (!line.empty())
            lines.push_back(line);
    };
    std::size_t start = 0;    // of the line being collected
    std::size_t segment = 0;  // of the text since the last CR or LF
    for (std::size_t end = gathered.find_first_of("\r\n"); end != std::string_view::npos;
         end = gathered.find_first_of("\r\n", end + 1)) {
        const std::string_view piece = gathered.substr(segment, end - segment);
        const std::size_t pieceStart = segment;
        segment = end + 1;
        if (gathered[end] == '\n') {
            addLine(gathered.substr(start, end - start));
            start = end + 1;
            continue;
        }
        const bool crAlone = end + 1 >= gathered.size() || gathered[end + 1] != '\n';
        if (!crAlone)
            continue;
        const std::string_view verbose = VerboseResult(piece);
        const bool echo = !command.empty() && piece == command;
        if (verbose.empty() && !echo)
            continue;
        addLine(gathered.substr(start, pieceStart - start));
        lines.push_back(echo ? piece : verbose);
        start = end + 1;
    }
    std::string_view tail = gathered.substr(start);
    while (!tail.empty() && tail.front() == '\r')
        tail.remove_prefix(1);
    bool prompt = tail == "> " || tail == ">";
    if (prompt)
        lines.push_back(">");
    while (!tail.empty() && tail.back() == '\r')
        tail.remove_suffix(1);

    // Drop everything up to and including the echo of the command.
    if (!command.empty()) {
        bool echoFound = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] == command) {
                lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                echoFound = true;
                break;
            }
        }
        // The echo may still wait for the CR that ends it.
        if (!echoFound && !prompt && tail == command)
            lines.clear();
    }
    return lines;
}

ReplyCheck ClassifyReply(std::string_view gathered, std::string_view command, std::string_view okToken,
                         std::string_view errToken)
{
    auto lines = ReplyLines(gathered, command);
    for (std::string_view line : lines) {
        if (LineMatches(line, okToken))
            return {ReplyState::Ok, -1};
    }
    for (std::string_view line : lines) {
        if (LineMatches(line, errToken))
            return {ReplyState::Error, -1};
        int code = -1;
        if (errToken == "ERROR" && ParseExtendedError(line, code))
            return {ReplyState::Error, code};
    }
    return {};
}

bool ReplyHasLine(std::string_view gathered, std::string_view command, std::string_view expected)
{
    if (expected.empty())
        return false;
    for (std::string_view line : ReplyLines(gathered, command)) {
        if (line.starts_with(expected))
            return true;
    }
    return false;
}

}  // namespace corv
