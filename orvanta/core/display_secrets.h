// Secrets that a task sends to the module (an APN or login password) and that must never show in the data view
// or the data logs written from it: while registered, every occurrence in a displayed text, sent or received
// (the module's echo included), shows as asterisks.
#pragma once

#include <string>
#include <string_view>

namespace corv {

// Registers a secret for its lifetime; an empty text registers nothing.
class DisplaySecret {
public:
    explicit DisplaySecret(std::string secret);
    ~DisplaySecret();
    DisplaySecret(const DisplaySecret&) = delete;
    DisplaySecret& operator=(const DisplaySecret&) = delete;

private:
    std::string m_secret;
};

// The text with every registered secret replaced by as many asterisks.
std::string MaskDisplaySecrets(std::string_view text);
bool HasDisplaySecrets();
// The length of the longest end of the text that begins a registered secret without completing it: a
// receiver of text in pieces holds that much back until the next piece. 0 when there is none.
std::size_t SecretPrefixTailLength(std::string_view text);

}  // namespace corv
