// The engines of the families whose objects the download pages reach through a seam: the MediaTek and the
// Qualcomm engine. A page holds them as these bases and gets them from an IEngineFactory, so the real engines
// plug in where they are built and a test can hand the page scripted ones. The RDA, Intel and NB-IoT
// engines are used as they are.
//
// The fields are the ones the pages set and read; the calls are the loading and run entries the pages make.
// Every call that fails leaves its reason in statusText.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "kestrow/engines/common/engine_model.h"

namespace corv::kestrow {

struct MTK_ROM_ENTRY {
    std::string name;
    std::string path;
    bool enabled = false;
};

class IMtkEngine : public CEngineCommon {
public:
    int comPort = -1;      // 0: found at run time (or USB)
    int baudCode = 2;      // the flash library's code: 8 for 9600 down to 1 for 921600
    int BB_CHIP = 254;
    int EXT_CLOCK = 254;
    int COMM_METHOD = 0;   // 0 fixed port, 1 port found at run time
    int operation = 0;     // 0 download and format, 1 upgrade only, 2 upgrade and clear user data
    std::string toolDir;
    std::string moduleName;
    std::string flashValue;
    int appPackageMode = 0;
    std::vector<MTK_ROM_ENTRY> romTable;
    // The flash IDs the engine accepts besides its own ("0x%08X", the first eight count), and the ID of a
    // flash it refused in its last download (empty when none).
    std::vector<std::string> acceptedFlashIds;
    std::string newFlashId;

    virtual ~IMtkEngine() = default;
    // The Stop button: asks a running download to end.
    virtual void Request_Stop() = 0;
    virtual int Download_FW() = 0;
    virtual bool Load_DA_File(const std::string& daFile) = 0;
    // Sets appPackageMode (1 when the file's first byte is a letter or digit) and *mode.
    virtual bool JUDGE_SCAT_FILE(const std::string& scatFile, int* mode) = 0;
    virtual bool Prepare_Download_Source(const std::string& chosenFile, const std::string& model,
                                         std::string* scatterToLoad) = 0;
    virtual bool Load_ROM_Files(const std::string& scatFile) = 0;
    virtual bool LOAD_BIN_FILE() = 0;
    virtual bool Get_Module_Flash_Name() = 0;
    virtual bool Load_Nv_Type_File(int nvType, const std::string& toolDir) = 0;
    virtual bool Init_META() = 0;
    virtual void Set_Debug_Log_Enable(bool on) = 0;
};

// One file of a Qualcomm package as the page lists it.
struct QC_ITEM {
    std::string name;
    std::string path;
    bool present = false;
    bool ticked = false;  // the engine's own tick, where the page shows it
};

class IQualcommEngine : public CEngineCommon {
public:
    int comPort = 0;
    int baudRate = 460800;
    int commType = 0;            // 0 synchronous port, 1 overlapped port
    std::string nvDefinitionPath;
    int ctrlDlType = 0;          // 0 "AUTO", 1 "EMERG", 2 "NORM"
    int ctrlDloadPort = 0;       // 0 "AUTO", 1 "DIAG", 2 "UART"
    int QC_BB_CHIP = -1;
    bool downloadFlag = false;
    bool formatFlag = false;     // write the EFS image
    bool qcnAFlag = false;       // restore the package's QCN
    bool backupFlag = false;
    bool restoreFlag = false;
    bool optionFlag = false;     // write the extra images
    QC_ITEM qcnBItem;

    // Filled by Scan_FW_Package_By_Chip.
    std::string packagePath;
    std::vector<QC_ITEM> programmers;  // the programmer and its companion file
    // Chip types 3 and 7: the package carries a firehose programmer (in a folder named "firehose"); then its
    // programmer, and the images of the firehose folder's parent that the package holds (their names).
    bool firehosePackage = false;
    QC_ITEM firehoseProgrammer;
    std::vector<QC_ITEM> firehoseList;
    QC_ITEM partition;
    QC_ITEM nextFixed;
    std::vector<QC_ITEM> images;
    QC_ITEM efs;
    bool efsImagePresent = false;      // the EFS image (chip types 4, 5, 6, 9: the fs_image or zero image)
    QC_ITEM qcnA;
    QC_ITEM sbl2Temp;
    QC_ITEM appsblTemp;
    std::array<QC_ITEM, 5> extras{};
    std::array<QC_ITEM, 2> furtherOptional{};

    virtual ~IQualcommEngine() = default;
    virtual int Download_FW() = 0;
    virtual bool Detect_BB_Chip(const std::string& firmwareFile) = 0;
    virtual bool Scan_FW_Package_By_Chip(const std::string& firmwareFile) = 0;
    virtual void Set_Work_Dir(const std::string& toolDir) = 0;
    // Sends its own reason as status text when it fails.
    virtual bool Check_FW_Files() = 0;
    virtual bool Load_FW_Files() = 0;
    virtual void Load_Com_Params() = 0;
    // Closes the port of the present commType (when the page goes away).
    virtual void Close_Port() = 0;
    // The Stop button and the window's closing: asks a running download to end.
    virtual void Request_Stop() = 0;
};

class IEngineFactory {
public:
    virtual ~IEngineFactory() = default;
    virtual std::unique_ptr<IMtkEngine> CreateMtk() = 0;
    virtual std::unique_ptr<IQualcommEngine> CreateQualcomm() = 0;
};

// The engines of this build: the MediaTek engine over the vendor's libraries (see LoadMtkLibraries) and
// the Qualcomm engine.
std::unique_ptr<IEngineFactory> MakeDefaultEngineFactory();

}  // namespace corv::kestrow
