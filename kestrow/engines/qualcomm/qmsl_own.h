// The NV library this program ships: what the engine asks of the vendor's NV library, done by our own code
// on the module's diagnostic port. It is the library the engine uses unless a binding to the vendor's
// library is configured (LoadQmslLibrary).
//
// On the port it speaks DIAG frames (the engine's framing, hdlc.h) with these requests, each answered by a
// frame that starts with the same code:
//   0C                      status query: any good frame back means the phone answers
//   29 mode(2)              mode change (3 enters FTM mode, 4 leaves it); echoed
//   F1                      mode query; answer F1 operating-mode(1) ftm-flag(1)
//   26 item(2) index(1) data(128) status(2)   NV read; the answer carries the data and status 0, or
//                                              status 5 when the item or index does not exist
//   27 item(2) index(1) data(128) status(2)   NV write; answered with the status
// Numbers are little-endian.
//
// The NV definition file names the items to save: every `id="<number>"` in it is one item. A QCN file of
// this library holds the magic "CORVQCN1", the record count (4), the records (item 2, index 1, data 128)
// and a CRC-32 of everything before it (4). Files are written whole or not at all.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kestrow/engines/qualcomm/qmsl_library.h"

namespace corv::kestrow {

struct QCN_RECORD {
    std::uint16_t item = 0;
    std::uint8_t index = 0;
    std::array<std::uint8_t, 128> data{};
    bool operator==(const QCN_RECORD&) const = default;
};

// Result codes of this library's NV calls (0 is success).
enum QcnResultCode : std::uint16_t {
    kQcnOk = 0,
    kQcnNoDefinitionFile = 1,
    kQcnBadDefinitionFile = 2,
    kQcnPhoneSilent = 3,
    kQcnFileNotWritten = 4,
    kQcnFileMissing = 5,
    kQcnFileMalformed = 6,
    kQcnPhoneRefused = 7,
};

// A QCN file of this library: written to a temporary file and renamed; read whole and checked. Anything but
// a regular file at the path (a folder, a FIFO, a device) is refused and left as it is; a failed write keeps
// the old file. `reason` gets the file and why it was not written.
bool Write_Qcn_File(const std::string& path, const std::vector<QCN_RECORD>& records, std::string* reason = nullptr);
// kQcnOk, kQcnFileMissing or kQcnFileMalformed.
QcnResultCode Read_Qcn_File(const std::string& path, std::vector<QCN_RECORD>* records);

std::unique_ptr<IQmslLibrary> MakeOwnQmslLibrary();

}  // namespace corv::kestrow
