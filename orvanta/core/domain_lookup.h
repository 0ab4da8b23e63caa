// Host-name lookup for the Domain parse tool: the IPv4 addresses the machine's own resolver gives a name.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace corv {

// Every IPv4 address of the host in dotted-decimal form, in the resolver's order, each once. A dotted
// address resolves to itself. An error when the name does not resolve.
Result<std::vector<std::string>> ResolveIpv4(std::string_view host);
using HostResolver = std::function<Result<std::vector<std::string>>(std::string_view host)>;

// The result list of the dialog: one address a line, each line ending CR LF.
std::string AddressLines(const std::vector<std::string>& addresses);

}  // namespace corv
