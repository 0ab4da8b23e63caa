#include "orvanta/core/save_failure.h"

namespace corv {

namespace {

// The refusal without the file's name where it only repeats it: "write <file>: <why>" gives "<why>", "<file> is
// a FIFO, ..." gives "the file is a FIFO, ...". A refusal about another file stays whole.
std::string Reason(const std::string& file, const std::string& text)
{
    if (file.empty())
        return text;
    const std::size_t at = text.find(file);
    if (at == std::string::npos)
        return text;
    const std::size_t after = at + file.size();
    if (at == 0 && after < text.size() && text[after] == ' ')
        return "the file" + text.substr(after);
    const bool oneWordBefore = at > 1 && text[at - 1] == ' ' && text.find(' ') == at - 1;
    if (oneWordBefore && text.compare(after, 2, ": ") == 0 && after + 2 < text.size())
        return text.substr(after + 2);
    return text;
}

}  // namespace

std::string SaveFailureText(std::string_view what, const std::filesystem::path& file, const Error& error)
{
    return "The " + std::string(what) + " could not be saved to " + file.string() + ": " +
           Reason(file.string(), error.text);
}

}  // namespace corv
