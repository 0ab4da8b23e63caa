// NV backup and restore around a download. This build has no NV transfer: a run that asks for one fails
// with a text before it touches the module's NV data.
#include "kestrow/engines/qualcomm/download_qualcomm.h"

namespace corv::kestrow {

static constexpr const char* kNvAbsent = "ERROR, QCN backup and restore are not available in this build!";

bool CDownload_Qualcomm::BACKUP_QCN(const QC_FILE_ITEM&)
{
    statusText = kNvAbsent;
    Send_Status();
    return false;
}

bool CDownload_Qualcomm::RESTORE_QCN(const QC_FILE_ITEM&, const QC_FILE_ITEM&)
{
    statusText = kNvAbsent;
    Send_Status();
    return false;
}

}  // namespace corv::kestrow
