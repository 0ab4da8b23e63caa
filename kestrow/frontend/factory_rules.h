// The decisions of the ten-channel factory page that need no window and no device: the work-order rules,
// the expected firmware, the prompt passwords, the flash-ID whitelist and the result report.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/secrets.h"  // PasswordMatches, the prompts' compare

namespace corv::kestrow {

// Item numbers of a work-order (MO_STD) row as the page reads them.
enum WorkOrderItem : int {
    MO_ITEM_MO = 0,
    MO_ITEM_STATUS = 1,
    MO_ITEM_MODEL_PRODUCT = 2,
    MO_ITEM_OC = 5,
    MO_ITEM_SW = 10,
    MO_ITEM_PRODU_PROPERTY = 11,
    MO_ITEM_FACTORY = 19,
};

// One row of the factory database as value texts by item number (45 items; missing ones read empty).
struct WorkOrder {
    std::vector<std::string> values;
    const std::string& Item(int index) const;
};

// What the order check decided: whether the firmware may be loaded, the lines for the page's log, the
// message label's text (empty: unchanged) and whether it turns red.
struct OrderDecision {
    bool load = false;
    std::vector<std::string> log;
    std::string message;
    bool red = false;
};

// The rules of a work order that was read: a rework order always loads; otherwise the order must be in
// RUN status (or its OC name the exempt model) and its OC must not name a refused product type. An empty
// exempt code matches no order.
OrderDecision DecideWorkOrder(const WorkOrder& order, const std::string& exemptModelCode);

// The refused product type named in the OC (2 "-MINIPCIE", 3 "TEA-", 4 "TEC1-", "TEC2-", "TEC1F-",
// "TEC2F-"), 0 for none. The OC is compared upper-cased.
int RefusedProductType(const std::string& oc);

// The SW value cut before its first ';' (kept whole when ';' is its first character or missing).
std::string CutSwVersion(const std::string& sw);

// True when the firmware file, or one of the folders that hold it, is named exactly `expected` (the whole
// name, or the name without its extension). An empty expected name matches nothing.
bool FirmwareMatchesExpected(const std::string& firmwarePath, const std::string& expected);

// True when `text` is usable as one folder or file name below a folder of ours: not empty, not "." or
// "..", and without '/', '\\', ':' or NUL.
bool IsSafePathComponent(const std::string& text);

// The two passwords of the installation, in the tool's secrets file ([Passwords] Operator, WriteFlash).
// Nullopt when the value is not set or the file may not be used.
std::optional<std::string> OperatorPassword();
std::optional<std::string> WriteFlashPassword();

// Flash IDs refused by the channels' engines, added to [FLASH] of Params_Main.ini. The list is read
// again from the file; each distinct new ID goes after the last entry (FLASHn, FLASH_NUM), an ID already
// listed is skipped. The engines look at eight entries, so the list stops there: what did not fit is
// reported in `full`. The IDs that were written or found listed are the ones to clear on the channels.
inline constexpr int kMaxFlashIds = 8;
struct FlashIdWrite {
    std::vector<std::string> written;
    std::vector<std::string> notWritten;  // no room left
    bool writeFailed = false;
};
FlashIdWrite WriteNewFlashIds(const std::string& paramsIni, const std::vector<std::string>& recordedIds);
// FLASH1 .. FLASH<min(FLASH_NUM, 8)> of [FLASH].
std::vector<std::string> ReadFlashIds(const std::string& paramsIni);

// The result report of one download.
struct ReportInput {
    int channel = 1;
    std::tm when{};
    bool pass = false;
    std::string mo;
    std::string oc;
    std::string note;  // the engine's last message text
    int passCount = 0;
    int failCount = 0;
    int fpy = 0;
};
// "CH%d_%d_%d_%d_%d_%d_%d_%s.txt"
std::string ReportFileName(const ReportInput& in);
// The fifteen lines, each ending with a line feed.
std::string ReportText(const ReportInput& in);
// Appends the report in `<workDir>/<mo>/`, whole or not at all; false when the MO is not a safe folder name or
// the file cannot be opened or written, `reason` then names the file and why.
bool WriteResultReport(const std::string& workDir, const ReportInput& in, std::string* reason = nullptr);

// Pass count x 100 / runs, truncated; 0 before any run.
int FirstPassYield(int passCount, int failCount);

}  // namespace corv::kestrow
