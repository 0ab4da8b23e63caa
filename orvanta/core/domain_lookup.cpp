/*
 * Turns a host name into IPv4 address strings through getaddrinfo, and such a list into lines of
 * text.
 */
#include "orvanta/core/domain_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

namespace corv {

Result<std::vector<std::string>> ResolveIpv4(std::string_view host)
{
    const std::string name(host);
    // c_str() ends at the first zero byte, so a name with one inside would be looked up cut short.
    if (name.empty() || name.find('\0') != std::string::npos)
        return Error::Make(ErrorKind::InvalidArgument, "Invalid name!");
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address, not one per socket type
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found)
        return Error::Make(ErrorKind::NotFound, std::string("Invalid name! (") + ::gai_strerror(rc) + ")");
    std::vector<std::string> addresses;
    // Entries of another family, without an address or that cannot be formatted are passed over;
    // if nothing is left, the result is an error, not an empty list.
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || !a->ai_addr)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            continue;
        // A linear search drops repeats and keeps the order of first appearance.
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.emplace_back(text);
    }
    ::freeaddrinfo(found);
    if (addresses.empty())
        return Error::Make(ErrorKind::NotFound, "Invalid name!");
    return addresses;
}

std::string AddressLines(const std::vector<std::string>& addresses)
{
    std::string text;
    for (const std::string& address : addresses)
        text += address + "\r\n";
    return text;
}

}  // namespace corv
