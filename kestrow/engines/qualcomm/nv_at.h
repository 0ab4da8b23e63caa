// NV backup and restore over the maker's AT commands: "AT+JNVR" reads the module's NV items, "AT+JNVW"
// writes them, and the items live in an ".nvk" file (nv_records.h). The operations run on the Qualcomm
// engine's worker thread through the engine's port (either port class, by its commType) and report through
// the engine's status texts and progress positions.
#pragma once

#include "kestrow/engines/qualcomm/download_qualcomm.h"
#include "kestrow/engines/qualcomm/nv_records.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corv::kestrow {

class CNvAtBackup {
public:
    explicit CNvAtBackup(CDownload_Qualcomm& engine) : m_engine(engine) {}

    // Saves the module's NV items into the item's path. The file appears only when the backup is complete.
    bool BACKUP_QCN_IN_AT(const QC_FILE_ITEM& item);
    // Writes the records of the item's path to the module; a record the module refuses fails the restore
    // after the others were written.
    bool RESTORE_QCN_IN_AT(const QC_FILE_ITEM& item);

    // The port answers "ATE1" with "OK" within the seconds given (the port is open).
    bool Send_AT_In_AT(int seconds);
    bool Read_Nv_Max_Item_Max_Len_In_AT(NvLimits* limits);
    // The hex text of one index; `length` -1 when the module has no such item or index.
    bool Read_Nv_Item_Data_In_AT(int item, int index, std::string* hex, int* length);
    bool Read_Nv_Item_Params_In_AT(int item, int* p3, int* p4);
    // True on "OK" and on "ERROR" (`refused` tells which).
    bool Write_Nv_Item_Data_In_AT(int item, int index, const std::string& hex, bool* refused);

    // Opens the engine's port at 115200 baud; the run's own baudRate stays as it is.
    bool Open_Port();

    struct BatchItem {
        int item = 0;
        int state = 0;  // 0 waiting, -1 no such item, else the hex count
        std::string hex;
        int p3 = -1;    // -1 not needed, -2 waiting
        int p4 = -1;
    };

private:
    // One batch phase: `commands` hands out the commands still unanswered (then ""), sent together and again
    // once a second; `parse` reads the front of the received bytes; each whole reply goes to `handle`, which
    // ends the phase with its value or returns nothing to wait for more. It fails after a few seconds with
    // `timeoutText`, on a malformed reply with `malformedText()`.
    bool Run_Batch_Phase(const std::string& timeoutText, const std::function<std::string()>& commands,
                         const std::function<NvParse(const std::string& received, std::size_t* consumed)>& parse,
                         const std::function<std::string()>& malformedText,
                         const std::function<std::optional<bool>()>& handle);
    // What a backup or a restore says when its start fails: the suffix of the port error and the formats
    // (one %d) for a wrong item count and a wrong length.
    struct NvRunTexts {
        const char* openError;
        const char* maxItem;
        const char* maxLength;
    };
    // Opens the port and reads the module's limits; on true the port is open and the caller closes it.
    bool Begin_Nv_Run(const NvRunTexts& texts, NvLimits* limits);
    bool Backup_Batch(std::vector<BatchItem>& batch, std::FILE* file);
    bool Read_Batch_Data(std::vector<BatchItem>& batch);
    bool Read_Batch_Params(std::vector<BatchItem>& batch);
    bool Write_Batch(std::vector<BatchItem>& batch, std::FILE* file);
    // Sends the command with CR LF (or CR alone) and collects the reply.
    bool Collect(const std::string& command, bool crOnly, int seconds, std::string* reply);
    bool Write_Command(const std::string& command);
    std::string Received();
    void DEL_BYTE(std::size_t count);
    bool Fail(const std::string& text, bool send);
    bool Stopped();

    CDownload_Qualcomm& m_engine;
};

}  // namespace corv::kestrow
