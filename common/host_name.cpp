#include "common/host_name.h"

#include <unistd.h>

namespace corv {

std::string GetHostName()
{
    char name[64] = {};
    // gethostname fails with ENAMETOOLONG when the name and its zero do not fit in the limit.
    if (::gethostname(name, kHostNameLimit) != 0 || name[kHostNameLimit - 1] != '\0')
        return "No Get";
    return name;
}

}  // namespace corv
