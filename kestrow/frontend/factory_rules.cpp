/*
 * Judges work orders and firmware names, keeps the flash-ID list of an ini file and writes a
 * report for each download. The order check turns a database row into a decision that the caller
 * shows and logs. WriteResultReport tests the order number as a folder name, then builds the
 * file's name and text from the same input, so the two agree. Nothing is remembered between calls:
 * counts, times and paths come in as arguments.
 */
#include "kestrow/frontend/factory_rules.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include "kestrow/engines/common/engine_model.h"
#include "kestrow/engines/common/sys_utils.h"
#include "platform/profile.h"
#include "platform/secrets.h"

namespace fs = std::filesystem;

namespace corv::kestrow {
namespace {

bool Contains(const std::string& text, const std::string& part)
{
    // find() reports an empty part at position 0 of any text; without this test an empty exempt
    // code would exempt every order.
    return !part.empty() && text.find(part) != std::string::npos;
}

std::optional<std::string> Secret(const char* key)
{
    auto value = SecretStore::ForProgram("kestrow").Get("Passwords", key);
    // A value that is set but empty counts as not set, so callers get no empty password to compare
    // with.
    if (value && value->empty())
        return std::nullopt;
    return value;
}

}  // namespace

const std::string& WorkOrder::Item(int index) const
{
    // Static because a reference to it is returned. A reference to a real value holds only while
    // the order lives and its values stay unchanged.
    static const std::string empty;
    if (index < 0 || static_cast<std::size_t>(index) >= values.size())
        return empty;
    return values[static_cast<std::size_t>(index)];
}

int RefusedProductType(const std::string& oc)
{
    const std::string upper = To_Upper(oc);
    if (Contains(upper, "-MINIPCIE"))
        return 2;
    if (Contains(upper, "TEA-"))
        return 3;
    // The hyphen belongs to the marker: "TEC1F-" does not contain "TEC1-", so both forms are
    // listed. The first test that fits decides, so an OC with both "-MINIPCIE" and "TEA-" gives 2.
    for (const char* marker : {"TEC1-", "TEC2-", "TEC1F-", "TEC2F-"})
        if (Contains(upper, marker))
            return 4;
    return 0;
}

OrderDecision DecideWorkOrder(const WorkOrder& order, const std::string& exemptModelCode)
{
    OrderDecision d;
    const std::string property = To_Upper(order.Item(MO_ITEM_PRODU_PROPERTY));
    // Comes first and returns, so neither the status nor the product type can stop a rework order.
    // The match is on part of the text: "Repair" counts through "REP".
    if (Contains(property, "REP") || Contains(property, "RE-WORK")) {
        d.log.push_back("REP MO");
        d.load = true;
        return d;
    }
    const std::string oc = To_Upper(order.Item(MO_ITEM_OC));
    // The exempt model replaces only the RUN status; a refused product type still stops it.
    if (Contains(To_Upper(order.Item(MO_ITEM_STATUS)), "RUN") || Contains(oc, To_Upper(exemptModelCode))) {
        const int type = RefusedProductType(oc);
        if (type != 0) {
            d.log.push_back(Format_Text("PRODU_TYPE: %d Can't DownLoad!", type));
            d.message = "该产品类型不支持下载,请检查工单!";
            d.red = true;
            return d;
        }
        d.load = true;
        return d;
    }
    // Here `message` stays empty and `red` false, so only the log tells why nothing loads.
    d.log.push_back("当前工单不是RUN状态,请检查工单！");
    return d;
}

std::string CutSwVersion(const std::string& sw)
{
    const std::size_t at = sw.find(';');
    // "V1;V2" gives "V1"; ";V2" stays whole, as a cut there would leave nothing.
    if (at == std::string::npos || at == 0)
        return sw;
    return sw.substr(0, at);
}

bool FirmwareMatchesExpected(const std::string& firmwarePath, const std::string& expected)
{
    // A path that ends in '/' has an empty last part, which would equal an empty expected name.
    if (expected.empty())
        return false;
    // Folders by their whole name; the file itself also without its extension.
    const fs::path path(firmwarePath);
    // stem() drops only the last extension: "V1.2.mbn" matches "V1.2", not "V1".
    if (path.stem().string() == expected)
        return true;
    for (const fs::path& part : path)
        if (part.string() == expected)
            return true;
    return false;
}

bool IsSafePathComponent(const std::string& text)
{
    if (text.empty() || text == "." || text == "..")
        return false;
    return std::none_of(text.begin(), text.end(), [](char c) { return c == '/' || c == '\\' || c == ':' || c == '\0'; });
}

std::optional<std::string> OperatorPassword()
{
    return Secret("Operator");
}

std::optional<std::string> WriteFlashPassword()
{
    return Secret("WriteFlash");
}

std::vector<std::string> ReadFlashIds(const std::string& paramsIni)
{
    std::vector<std::string> ids;
    // A negative FLASH_NUM leaves the loop unentered. A missing entry is kept as an empty text, so
    // ids[n - 1] stays FLASHn.
    const int count = std::min(ReadProfileInt(paramsIni, "FLASH", "FLASH_NUM", 0), kMaxFlashIds);
    for (int i = 1; i <= count; ++i)
        ids.push_back(ReadProfileString(paramsIni, "FLASH", "FLASH" + std::to_string(i), ""));
    return ids;
}

FlashIdWrite WriteNewFlashIds(const std::string& paramsIni, const std::vector<std::string>& recordedIds)
{
    FlashIdWrite result;
    // A negative number counts as 0, so the first new ID becomes FLASH1.
    int count = std::max(ReadProfileInt(paramsIni, "FLASH", "FLASH_NUM", 0), 0);
    std::vector<std::string> listed;
    for (int i = 1; i <= count; ++i)
        listed.push_back(ReadProfileString(paramsIni, "FLASH", "FLASH" + std::to_string(i), ""));
    for (const std::string& id : recordedIds) {
        if (id.empty() || std::find(listed.begin(), listed.end(), id) != listed.end())
            continue;
        // Goes on instead of stopping, so later IDs are still sorted out: with FLASH_NUM 7 and two
        // new IDs, the first becomes FLASH8 and the second lands in notWritten.
        if (count >= kMaxFlashIds) {
            result.notWritten.push_back(id);
            continue;
        }
        ++count;
        // The entry is written before the number. If the second write fails, the entry lies beyond
        // FLASH_NUM, where it is not read, and the next new ID overwrites it.
        const bool ok = WriteProfileString(paramsIni, "FLASH", "FLASH" + std::to_string(count), id).ok() &&
                        Write_Ini_Int(paramsIni, "FLASH", "FLASH_NUM", count);
        // The ID that failed is in neither list; those written before it stay in `written`.
        if (!ok) {
            result.writeFailed = true;
            return result;
        }
        // Also makes an ID that several channels recorded go into the file once.
        listed.push_back(id);
        result.written.push_back(id);
    }
    return result;
}

int FirstPassYield(int passCount, int failCount)
{
    const int runs = passCount + failCount;
    // Multiplied before dividing, since integer division would otherwise give 0 for nearly any
    // mix: 2 passes and 1 fail make 200 / 3 = 66.
    return runs > 0 ? passCount * 100 / runs : 0;
}

std::string ReportFileName(const ReportInput& in)
{
    // tm counts years from 1900 and months from 0. Numbers are not padded, so 09:07:02 becomes
    // 9_7_2. A same result of one channel within the same second has the same name, and its report
    // is appended.
    return Format_Text("CH%d_%d_%d_%d_%d_%d_%d_%s", in.channel, in.when.tm_year + 1900, in.when.tm_mon + 1,
                       in.when.tm_mday, in.when.tm_hour, in.when.tm_min, in.when.tm_sec, in.pass ? "PASS" : "FAIL") +
           ".txt";
}

std::string ReportText(const ReportInput& in)
{
    std::string text;
    auto line = [&](const std::string& l) { text += l + "\n"; };
    // Labels without a value are written all the same, which keeps each line at its fixed place.
    line("Fixture Number:");
    line("Serial Number:");
    line("IMEI:");
    line(Format_Text("Date:%d-%d-%d_%d:%d:%d", in.when.tm_year + 1900, in.when.tm_mon + 1, in.when.tm_mday,
                     in.when.tm_hour, in.when.tm_min, in.when.tm_sec));
    line("Tool Version:Kestrow_V4.50.05");
    line("StationName:DL_FW");
    line("MO:" + in.mo);
    line("OC:" + in.oc);
    line("Instrument SN:");
    line("Power Supply SN:");
    line("Opertaor:");
    line("Test Result");
    line("TEST ITEM<---->Test Result<---->Note");
    line(std::string("DL_FW<---->") + (in.pass ? "PASS" : "FAIL") + "<---->" + in.note);
    // The yield is printed as the caller gave it, not worked out from the two counts; "%%" prints
    // one percent sign.
    line(Format_Text("PASS:%d<---->FAIL:%d<---->FPY:%d%%", in.passCount, in.failCount, in.fpy));
    return text;
}

bool WriteResultReport(const std::string& workDir, const ReportInput& in, std::string* reason)
{
    // `reason` may be null and is set only on a refusal; after success it holds what it held
    // before.
    auto refuse = [&](const std::string& why) {
        if (reason)
            *reason = why;
        return false;
    };
    // Must come before the join: an absolute MO would replace workDir in fs::path's '/', and ".."
    // would climb out of it.
    if (!IsSafePathComponent(in.mo))
        return refuse("the order's MO \"" + in.mo + "\" is not a folder name");
    const fs::path folder = fs::path(workDir) / in.mo;
    std::error_code ec;
    // The error is not looked at here: without the folder, the open below fails and gives the
    // reason.
    fs::create_directories(folder, ec);
    const std::string path = (folder / ReportFileName(in)).string();
    // Opened without waiting: a FIFO without a reader in the report's place is refused at once instead of
    // holding the channel's thread.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return refuse(path + ": " + std::strerror(errno));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From here the FILE owns the descriptor; only when fdopen fails must it be closed by hand.
    UniqueFile file(::fdopen(fd, "ab"));
    if (!file) {
        // Saved first, because close() may change errno.
        const int error = errno;
        ::close(fd);
        return refuse(path + ": " + std::strerror(error));
    }
    // The report goes in whole or not at all: one that the disk or the file-size limit stops part way is cut
    // off again, so that a second report of the same second starts on a line of its own.
    if (const int error = Write_Log_Bytes(file.get(), ReportText(in)))
        return refuse(path + ": " + std::strerror(error));
    return true;
}

}  // namespace corv::kestrow
