// The page's view of the Qualcomm engine: the page's settings go into the engine before each call, and
// what the engine found (chip type, package items, status) comes back after it.
#include "kestrow/frontend/qualcomm_engine_adapter.h"

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/engines/qualcomm/download_qualcomm.h"
#include "kestrow/frontend/engine_adapter.h"

namespace corv::kestrow {
namespace {

// The last field is false for items made here; the fastboot images listed in Out() pass true
// instead.
QC_ITEM ToPage(const QC_FILE_ITEM& item) { return QC_ITEM{item.name, item.path, item.present, false}; }

// Each engine call that needs settings or yields results goes through Call(), with In() and Out()
// as the two copying steps. Closing the port and asking for a stop go directly to the engine.
class QualcommEngineAdapter : public EngineAdapter<IQualcommEngine, CDownload_Qualcomm> {
public:
    int Download_FW() override
    {
        return Call([&] {
            // Set and cleared inside the call, so the flag covers just the engine's own run.
            busy.store(true);
            const int result = m_engine.Download_FW();
            busy.store(false);
            return result;
        });
    }
    bool Detect_BB_Chip(const std::string& firmwareFile) override
    {
        return Call([&] { return m_engine.Detect_BB_Chip(firmwareFile); });
    }
    bool Scan_FW_Package_By_Chip(const std::string& firmwareFile) override
    {
        // Kept because Out() derives packagePath from it. Detect_BB_Chip() does not store its
        // file, so packagePath stays that of the last scan.
        m_firmwareFile = firmwareFile;
        return Call([&] { return m_engine.Scan_FW_Package_By_Chip(firmwareFile); });
    }
    void Set_Work_Dir(const std::string& toolDir) override
    {
        Call([&] {
            m_engine.Set_Work_Dir(toolDir);
            // The emergency download programs, when they are not the ones in "QCMM/CH1" below the folder:
            // [QCMM] QSaharaServer= and fh_loader= of MainConfig.ini (a compatible program may stand there).
            const std::string ini = toolDir + "/MainConfig.ini";
            m_engine.saharaServerProgram = Read_Ini_String(ini, "QCMM", "QSaharaServer", "");
            m_engine.fhLoaderProgram = Read_Ini_String(ini, "QCMM", "fh_loader", "");
            return true;
        });
    }
    bool Check_FW_Files() override { return Call([&] { return m_engine.Check_FW_Files(); }); }
    bool Load_FW_Files() override { return Call([&] { return m_engine.Load_FW_Files(); }); }
    void Load_Com_Params() override
    {
        Call([&] {
            m_engine.Load_Com_Params();
            return true;
        });
    }
    void Close_Port() override { m_engine.COM_PORT_CLOSE(); }
    // Written directly into the engine so that a download already running can see it; a value set
    // only on the page's side would wait for the next In().
    void Request_Stop() override { m_engine.stopRequest.store(1); }

private:
    void In() override
    {
        m_engine.ownerWnd = ownerWnd;
        m_engine.channel = channel;
        m_engine.comPort = comPort;
        m_engine.baudRate = baudRate;
        m_engine.commType = commType;
        m_engine.nvDefinitionPath = nvDefinitionPath;
        m_engine.ctrlDlType = ctrlDlType;
        m_engine.ctrlDloadPort = ctrlDloadPort;
        m_engine.downloadFlag = downloadFlag;
        m_engine.formatFlag = formatFlag;
        m_engine.qcnAFlag = qcnAFlag;
        m_engine.backupFlag = backupFlag;
        m_engine.restoreFlag = restoreFlag;
        m_engine.optionFlag = optionFlag;
        // The engine's item has one more field between path and present, which is set to 0 here,
        // so the fields are not in the order ToPage() uses.
        m_engine.qcnBItem = QC_FILE_ITEM{qcnBItem.name, qcnBItem.path, 0, qcnBItem.present};
        // Only a raised stop is passed on. A page value of 0 does not clear the engine's flag, so
        // a stop set by Request_Stop() survives this copy.
        if (stopRequest.load() > 0)
            m_engine.stopRequest.store(stopRequest.load());
    }
    void Out() override
    {
        statusText = m_engine.statusText;
        // The port goes both ways: if the engine changed it during the call, the new number is
        // kept here and handed back by the next In().
        comPort = m_engine.comPort;
        QC_BB_CHIP = m_engine.bbChip;
        const int chip = m_engine.bbChip;
        std::string folder;
        // If no directory can be split off, the firmware path itself is used.
        packagePath = Get_File_Directory(m_firmwareFile, &folder) ? folder : m_firmwareFile;
        // The lists are emptied before they are filled, since this runs again after later calls
        // and would otherwise repeat their items.
        programmers.clear();
        // This is a range test on the chip constants, so it depends on their numeric order: a
        // constant inserted between these two joins the hex pair. Chips in neither branch get an
        // empty list.
        if (chip >= QC_BB_6695 && chip <= QC_BB_9X15) {
            for (const QC_FILE_ITEM* item : {&m_engine.hexEItem, &m_engine.hexNItem})
                if (!item->path.empty())
                    programmers.push_back(ToPage(*item));
        } else if (chip == QC_BB_9X07 || chip == QC_BB_9X45 || chip == QC_BB_9X06) {
            for (const QC_FILE_ITEM* item : {&m_engine.enprgItem, &m_engine.nprgItem})
                if (!item->path.empty())
                    programmers.push_back(ToPage(*item));
        }
        // QC_BB_9X06 shares the enprg/nprg pair above but is not counted here, so it never shows a
        // firehose package.
        const bool mdm = chip == QC_BB_9X07 || chip == QC_BB_9X45;
        firehosePackage = mdm && m_engine.firehosePkgFlag == 1;
        // In a firehose package, slot 0 of the image table holds the programmer. Otherwise a blank
        // item replaces whatever an earlier package left.
        firehoseProgrammer = firehosePackage ? ToPage(m_engine.imageTable[0]) : QC_ITEM{};
        firehoseList.clear();
        if (firehosePackage)
            for (const auto& image : m_engine.fastbootImages)
                if (image.found)
                    firehoseList.push_back(QC_ITEM{image.name, "", true, true});
        partition = ToPage(m_engine.partitionItem);
        nextFixed = ToPage(m_engine.partition2Item);
        // This list is packed: absent slots are skipped, so a position in it is not a slot number.
        images.clear();
        for (int slot = 0; slot < CDownload_Qualcomm::kIndexedSlots; ++slot)
            if (m_engine.imageTable[slot].present)
                images.push_back(ToPage(m_engine.imageTable[slot]));
        efs = ToPage(m_engine.efsItem);
        const bool firehose = chip == QC_BB_8909 || chip == QC_BB_8937 || chip == QC_BB_8953 || chip == QC_BB_8917;
        // For these four chips the EFS image is looked for in slots 3 and 4 of the image table,
        // either being enough; the other chips use the separate EFS item.
        efsImagePresent = firehose ? (m_engine.imageTable[3].present || m_engine.imageTable[4].present)
                                   : m_engine.efsItem.present;
        qcnA = ToPage(m_engine.qcnAItem);
        sbl2Temp = ToPage(m_engine.sbl2TmpItem);
        appsblTemp = ToPage(m_engine.appsblTmpItem);
        // The five table entries after the indexed slots are copied even when absent, so extras[i]
        // always matches slot kIndexedSlots + i.
        for (int i = 0; i < 5; ++i)
            extras[i] = ToPage(m_engine.imageTable[CDownload_Qualcomm::kIndexedSlots + i]);
        furtherOptional[0] = ToPage(m_engine.yaffsHeadAaItem);
        furtherOptional[1] = ToPage(m_engine.yaffsHeadAbItem);
    }

    std::string m_firmwareFile;
};

}  // namespace

std::unique_ptr<IQualcommEngine> MakeQualcommEngine()
{
    return std::make_unique<QualcommEngineAdapter>();
}

}  // namespace corv::kestrow
