// The network code readers above the fixtures: a reader at an address and port answers a connection with
// the code it read as one line of text. The page reaches them through this interface, so a test can give
// it a scripted reader; the real one is a TCP client with time-outs.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace corv::kestrow {

class ICodeReader {
public:
    virtual ~ICodeReader() = default;
    // True with the code (as the reader sent it, line end included); false with the reason.
    virtual bool ScanCode(const std::string& address, int port, std::string* code, std::string* error) = 0;
};

// Connects to address:port (IPv4 or IPv6 literal, or a host name), reads until a line end, the peer's close
// or the time-out, and returns what came.
std::unique_ptr<ICodeReader> MakeTcpCodeReader(std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The fields of a read code: the QR data (first blank-separated field), the angle (second) and the IMEI
// (the QR data's first ';'-separated field). Missing fields are empty.
struct ScannedCode {
    std::string qr;
    std::string angle;
    std::string imei;
};
ScannedCode ParseScannedCode(const std::string& code);

// Whether the angle the reader saw lies within 20 degrees of the expected one, both taken modulo 360 (a
// reading of 355 is 5 degrees from 0). An angle that is not a number reads as 0.
bool AngleWithinTolerance(const std::string& angleText, int expected);

}  // namespace corv::kestrow
