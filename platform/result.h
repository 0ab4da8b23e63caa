// Result type shared by every room: a value or an Error that says what kind of failure it was.
// Shaped like std::expected so it can be swapped for it once the tree moves to C++23.
#pragma once

#include <cassert>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace corv {

enum class ErrorKind {
    InvalidArgument,  // the caller passed something it must not (a bug on the calling side)
    System,           // an operating-system call failed; code holds errno
    NotSupported,     // the device, driver or installation cannot do it
    TimedOut,
    Cancelled,        // stopped on request; never to be shown as success
    ModuleError,      // the module answered with an error (CME/CMS code in code)
    Malformed,        // bytes from a device, file, peer or user did not parse
    NotFound,
    Busy,             // held by someone else (port open elsewhere, lock taken)
};

const char* ErrorKindName(ErrorKind kind);

struct Error {
    ErrorKind kind = ErrorKind::System;
    int code = 0;
    std::string text;

    // "open /dev/ttyUSB2: Permission denied" from the object name and errno.
    static Error FromErrno(std::string_view what, int err);
    static Error Make(ErrorKind kind, std::string text, int code = 0)
    {
        return Error{kind, code, std::move(text)};
    }
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_v(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(m_v); }
    const T& value() const& { assert(ok()); return std::get<0>(m_v); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(m_v)); }
    T value_or(T other) const { return ok() ? std::get<0>(m_v) : std::move(other); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const { assert(!ok()); return std::get<1>(m_v); }

private:
    std::variant<T, Error> m_v;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { assert(m_failed); return m_error; }

private:
    Error m_error;
    bool m_failed = false;
};

using Status = Result<void>;

}  // namespace corv
