// The text protocol of the three-axis robots: the robot sends requests ("state3?", "gasbin1down?",
// "put0...;...?", "fail14"), the page answers each. These functions cut a request out of the received bytes
// and read its fields; the loops that answer live on the page.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace corv::kestrow {

enum RobotKind : int { ROBOT_STATE = 1, ROBOT_GAS = 2, ROBOT_PUT = 3, ROBOT_FAIL = 4 };
enum RobotCode : int {
    ROBOT_CODE_STATE = 1,
    ROBOT_CODE_FAIL = 4,
    ROBOT_CODE_GAS_UP = 21,
    ROBOT_CODE_GAS_DOWN = 22,
    ROBOT_CODE_PUT = 31,
    ROBOT_CODE_PUT_LAST = 32,
};

// The kind of the message at the front ("sta", "gas", "put", "fai"), 0 for none.
int ParseRobotCmd(const std::uint8_t* bytes, int count);

enum class RobotCut { Ok, Incomplete, Broken };
// Cuts one message of the kind from the front of `count` bytes. Incomplete: a request may still be arriving
// (no "?" yet); Broken: it cannot be one (the error text says why, empty when nothing is logged). A fail
// report is never incomplete: its code is the digits that have arrived.
RobotCut ExtractUsefulData(const std::uint8_t* bytes, int count, int kind, int* consumed, std::string* message,
                           std::string* error);

bool ParseStateRequest(const std::string& message, int* number);
bool ParseGasRequest(const std::string& message, int* cylinder, int* code);
// Generation 1: "put" X <15 characters> ";" R "?" (code 31, text = the 15 characters, ";" and R) or
// "put" N ... "last_8_products?" (code 32).
bool ParsePutRequest(const std::string& message, int* number, int* code, std::string* text);
// Generation 2 (lower-cased): "put" D P "?" with P's "-"-separated products (code 31), or
// "put" N ... "last_15_products?" (code 32).
bool ParsePutRequestGen2(const std::string& message, int* fixture, int* code, std::array<std::string, 8>* products);
bool ParseFailReport(const std::string& message, int* error);

}  // namespace corv::kestrow
