// Backup and restore of the module's NV items around a download: through the maker's AT commands into an
// ".nvk" file (nv_at.h), or through the vendor's NV library into a ".qcn" file. The file name chooses the
// path; a name with neither extension is completed after probing the port for AT commands.
#pragma once

#include "kestrow/engines/qualcomm/download_qualcomm.h"
#include "kestrow/engines/qualcomm/qmsl_library.h"

#include <chrono>
#include <functional>
#include <string>

namespace corv::kestrow {

// What the page sets for a backup or restore.
struct QcnRequest {
    QC_FILE_ITEM qcnBItem;
    QC_FILE_ITEM qcnAItem;
    bool restoreFlag = false;  // restore the QCN-B file
    bool qcnAFlag = false;     // restore the package's QCN-A file
    std::string nvDefinitionPath;
};

// The library path: connection, FTM mode by chip type, NV definition file, QCN read and write. Every
// operation returns false with its text in the engine's statusText.
class CQcnQlib {
public:
    using Sleep = std::function<void(std::chrono::milliseconds)>;
    CQcnQlib(CDownload_Qualcomm& engine, IQmslLibrary& library, Sleep sleep = {});

    bool Init_QLib(int comPort);
    void Disconnect_QLib();
    bool Switch_To_FTM_Mode();
    bool Leave_FTM_Mode();
    bool Load_Nv_Definition_File(const std::string& path);
    bool BACKUP_QCN_QLIB(const QC_FILE_ITEM& item, const std::string& nvDefinitionPath);
    bool WRITE_QCN_TO_MODULE(const QC_FILE_ITEM& item);
    bool RESTORE_QCN_QLIB(const QcnRequest& request);

    QmslHandle Handle() const { return m_handle; }

private:
    bool Fail(const std::string& text);
    void Wait(std::chrono::milliseconds ms);

    CDownload_Qualcomm& m_engine;
    IQmslLibrary& m_library;
    Sleep m_sleep;
    QmslHandle m_handle = 0;
};

// Chooses the path by the file name (".qcn", ".nvk", or neither: probe) and runs it.
bool BACKUP_QCN(CDownload_Qualcomm& engine, IQmslLibrary& library, const QcnRequest& request);
bool RESTORE_QCN(CDownload_Qualcomm& engine, IQmslLibrary& library, const QcnRequest& request);

}  // namespace corv::kestrow
