/*
 * Turns error kinds into short words and errno values into Error objects whose text pairs the
 * failed object's name with the system's reason.
 */
#include "platform/result.h"

#include <cstring>

namespace corv {

const char* ErrorKindName(ErrorKind kind)
{
    // There is no default case, so the compiler can warn when a new kind lacks a word.
    switch (kind) {
    case ErrorKind::InvalidArgument: return "invalid argument";
    case ErrorKind::System: return "system error";
    case ErrorKind::NotSupported: return "not supported";
    case ErrorKind::TimedOut: return "timed out";
    case ErrorKind::Cancelled: return "cancelled";
    case ErrorKind::ModuleError: return "module error";
    case ErrorKind::Malformed: return "malformed input";
    case ErrorKind::NotFound: return "not found";
    case ErrorKind::Busy: return "busy";
    }
    return "error";
}

Error Error::FromErrno(std::string_view what, int err)
{
    std::string text(what);
    text += ": ";
    text += std::strerror(err);
    return Error{ErrorKind::System, err, std::move(text)};
}

}  // namespace corv
