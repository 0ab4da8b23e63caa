/*
 * Cuts the robot's byte stream into messages and reads the numbers and texts out of them.
 * ParseRobotCmd() tells the kind from the first three bytes, ExtractUsefulData() cuts out one
 * message of that kind, and the parser for the kind then checks it in full. Put requests have two
 * parsers, since the second generation lays them out differently. Nothing is kept between calls:
 * the caller owns the buffer and must remove the consumed bytes itself.
 */
#include "kestrow/frontend/robot_protocol.h"

#include <cctype>
#include <cstring>

#include "kestrow/engines/common/sys_utils.h"

namespace corv::kestrow {
namespace {

bool IsDigit(char c)
{
    // The cast matters because isdigit is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Reads the digits at `at` up to the first other character; false when there are none or they run to the
// end of the text. `end` is where they stopped.
bool Digits(const std::string& text, std::size_t at, int* value, std::size_t* end)
{
    std::size_t i = at;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    // Nine digits at most, 999999999, fit an int, so std::stoi below cannot throw.
    if (i == at || i >= text.size() || i - at > 9)
        return false;
    *value = std::stoi(text.substr(at, i - at));
    *end = i;
    return true;
}

}  // namespace

// The order of the tags fixes the result: "sta" gives 1, "gas" 2, "put" 3 and "fai" 4. Fewer than
// three bytes give 0, just like an unknown start.
int ParseRobotCmd(const std::uint8_t* bytes, int count)
{
    if (count < 3)
        return 0;
    static const char* const kTags[] = {"sta", "gas", "put", "fai"};
    for (int k = 0; k < 4; ++k)
        if (std::memcmp(bytes, kTags[k], 3) == 0)
            return k + 1;
    return 0;
}

// `message` and `consumed` are set only with Ok. Incomplete, which asks for more bytes, comes only
// from the kinds that end in "?". An unknown kind is Broken with an empty error text.
RobotCut ExtractUsefulData(const std::uint8_t* bytes, int count, int kind, int* consumed, std::string* message,
                           std::string* error)
{
    error->clear();
    if (kind >= ROBOT_STATE && kind <= ROBOT_PUT) {
        // A message ends at its "?", however short it is ("put2?"); until then it is still arriving.
        for (int i = 0; i < count; ++i) {
            // Tested before the "?", so the last place a "?" is accepted is index 299, which makes
            // 300 bytes the longest message.
            if (i >= 300) {
                *error = "ERROR, 提取有用数据段, 数据太长异常";
                return RobotCut::Broken;
            }
            if (bytes[i] == '?') {
                // Bytes after the "?" belong to the next message: "put2?sta" gives "put2?" with 5
                // consumed.
                message->assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(i + 1));
                *consumed = i + 1;
                return RobotCut::Ok;
            }
        }
        return RobotCut::Incomplete;
    }
    if (kind == ROBOT_FAIL) {
        // A fail report is taken as it stands: its code is the digits up to the first other byte or the end of
        // what has arrived.
        if (count < 5) {
            *error = "ERROR, 提取有用数据段, fail数据长度不足";
            return RobotCut::Broken;
        }
        // ParseRobotCmd() has compared only "fai", so the fourth letter is checked here.
        if (std::memcmp(bytes, "fail", 4) != 0) {
            *error = "ERROR, 提取有用数据段, fail数据字头不匹配!";
            return RobotCut::Broken;
        }
        int i = 4;
        while (i < count && std::isdigit(bytes[i]))
            ++i;
        if (i == 4) {
            *error = "ERROR, 提取有用数据段, fail数据无数字!";
            return RobotCut::Broken;
        }
        // The number of digits is not limited here; ParseFailReport() refuses more than nine.
        message->assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(i));
        *consumed = i;
        return RobotCut::Ok;
    }
    return RobotCut::Broken;
}

bool ParseStateRequest(const std::string& message, int* number)
{
    std::size_t end = 0;
    // Digits() must run before substr(), since it sets `end`: "state12?" gives 12, and the rest
    // from position 7 is "?".
    return message.rfind("state", 0) == 0 && Digits(message, 5, number, &end) && message.substr(end) == "?";
}

bool ParseGasRequest(const std::string& message, int* cylinder, int* code)
{
    std::size_t end = 0;
    if (message.rfind("gasbin", 0) != 0 || !Digits(message, 6, cylinder, &end))
        return false;
    // "gasbin3down?" gives cylinder 3 and the rest "down?". The cylinder is already stored when an
    // unknown rest leads to false, so the outputs count only on true.
    const std::string rest = message.substr(end);
    if (rest == "up?")
        *code = ROBOT_CODE_GAS_UP;
    else if (rest == "down?")
        *code = ROBOT_CODE_GAS_DOWN;
    else
        return false;
    return true;
}

bool ParsePutRequest(const std::string& message, int* number, int* code, std::string* text)
{
    // An empty message fails the first test, so back() is not called on it.
    if (message.rfind("put", 0) != 0 || message.back() != '?')
        return false;
    // Looked for first because this form needs no semicolon, which the general form below insists
    // on.
    if (message.find("last_8_products?") != std::string::npos) {
        std::size_t end = 0;
        if (!Digits(message, 3, number, &end))
            return false;
        *code = ROBOT_CODE_PUT_LAST;
        text->clear();
        return true;
    }
    const std::size_t semicolon = message.find(';');
    // The smallest position, 19, is "put", one digit and 15 characters. It also keeps the unsigned
    // subtraction below from wrapping round.
    if (semicolon == std::string::npos || semicolon < 3 + 1 + 15)
        return false;
    // The split is counted back from the semicolon, so it holds even if the text starts with
    // digits. With the semicolon at 20, the number is the two characters at 3 and 4, and the text
    // runs from 5 up to the closing "?".
    const std::string index = message.substr(3, semicolon - 15 - 3);
    if (index.empty() || index.size() > 9)
        return false;
    for (char c : index)
        if (!IsDigit(c))
            return false;
    *number = std::stoi(index);
    *text = message.substr(semicolon - 15, message.size() - 1 - (semicolon - 15));
    *code = ROBOT_CODE_PUT;
    return true;
}

// Here the fixture is a single digit and the rest a list split at "-": "put2A-B?" gives fixture 2
// with "A" and "B". The form with last_15_products takes a longer number and leaves `products`
// untouched.
bool ParsePutRequestGen2(const std::string& message, int* fixture, int* code, std::array<std::string, 8>* products)
{
    if (message.rfind("put", 0) != 0 || message.back() != '?')
        return false;
    if (message.find("last_15_products?") != std::string::npos) {
        std::size_t end = 0;
        if (!Digits(message, 3, fixture, &end))
            return false;
        *code = ROBOT_CODE_PUT_LAST;
        return true;
    }
    // Five characters, as in "put2?", are the least that keeps size() - 5 from wrapping; the list
    // is then empty.
    if (message.size() < 5 || !IsDigit(message[3]))
        return false;
    *fixture = message[3] - '0';
    const std::string list = message.substr(4, message.size() - 5);
    Split_String(list, "-", products->data(), static_cast<int>(products->size()));
    *code = ROBOT_CODE_PUT;
    return true;
}

bool ParseFailReport(const std::string& message, int* error)
{
    // The limits 5 and 13 allow one to nine digits after "fail", so the number fits an int.
    if (message.rfind("fail", 0) != 0 || message.size() < 5 || message.size() > 13)
        return false;
    for (std::size_t i = 4; i < message.size(); ++i)
        if (!IsDigit(message[i]))
            return false;
    *error = std::stoi(message.substr(4));
    return true;
}

}  // namespace corv::kestrow
