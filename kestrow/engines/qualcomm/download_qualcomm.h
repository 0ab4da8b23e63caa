// The engine for modules with Qualcomm chipsets: one object per channel. This header holds the object's
// port access, the reply readers and the DIAG, DMSS and streaming download commands that its download
// flows put in order.
//
// Every command returns false on failure with its text in statusText (many with the command's name in
// brackets); the flow decides whether the run ends. Waits poll stopRequest at the top of every pass and
// end with "Operation has been stopped!".
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrow/engines/common/com_sync.h"
#include "kestrow/engines/common/com_thr.h"
#include "kestrow/engines/common/engine_model.h"
#include "kestrow/engines/common/pkt_buff.h"
#include "kestrow/engines/qualcomm/fastboot_output.h"
#include "kestrow/engines/qualcomm/hex_programmer.h"

namespace corv::kestrow {

// Chip type of a package, from its programmer file's name; selects the download flow.
enum QC_BB_CHIP : std::int32_t {
    QC_BB_6695 = 0,
    QC_BB_6270 = 1,
    QC_BB_9X15 = 2,
    QC_BB_9X07 = 3,
    QC_BB_8909 = 4,
    QC_BB_8937 = 5,
    QC_BB_8953 = 6,
    QC_BB_9X45 = 7,
    QC_BB_9X06 = 8,
    QC_BB_8917 = 9,
};

// One file of a firmware package.
struct QC_FILE_ITEM {
    std::string name;
    std::string path;
    std::uint32_t size = 0;
    bool present = false;
};

// A command with a fixed, already framed, expected reply.
struct FIXED_CMD {
    std::uint8_t cmd[32] = {};
    int cmdLen = 0;
    int timeoutSec = 0;
    std::uint8_t rsp[32] = {};
    int rspLen = 0;
    int rspCount = 0;
};

// True when the received bytes hold the acknowledgement of a block write at `address`: a frame with a
// good check whose body is 08 and that address (4, little-endian). Acks of other addresses do not count.
bool Find_Stream_Write_Ack(const std::uint8_t* bytes, std::size_t length, std::uint32_t address);

// What a Sahara boot loader asked for: read data (command 3) or the end of the image transfer (command 4).
struct SA_REQUEST {
    std::uint32_t command = 0;
    std::uint32_t imageId = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t status = 0;
};

// The USB device ("1-2") that COM<n> belongs to now, or empty when it is not a USB port or not present.
std::string Usb_Path_Of_Port(int comPort);
// Where on the USB bus the port of a stored identity sits ("usb:1-5:1.0-port0" -> "1-5"; a by-path link
// -> the place below each root hub of its host controller). Empty for a port that is not on USB.
std::vector<std::string> Usb_Places_Of_Identity(const std::string& identity);
// The place of COM<n>'s module: where its port is now, or, while it is away, where the port map had it.
std::vector<std::string> Usb_Places_Of_Com(int comPort);

// The lock that makes the EDL switches of all channels one at a time, so a port that shows up while a
// channel waits for its module belongs to that channel's module.
std::mutex& Edl_Switch_Lock();

// The COM number at the end of a device's friendly name ("Qualcomm HS-USB QDLoader 9008 (COM23)" -> 23),
// whatever its case; false when the name holds no "(COM<digits>".
bool Com_Number_Of_Friendly_Name(const std::string& name, int* port);

enum class FirehoseStep;
class IQmslLibrary;
class PortReturnWatch;
// Shared by every channel: the fastboot stage (reset into fastboot mode, flashing, reboot) of one channel
// at a time. g_csFastbootDetect is always taken while g_csFastbootDl is held; g_FbBusy is 1 while a
// channel is inside its fastboot stage, so the others leave the fastboot devices alone.
extern std::recursive_mutex g_csFastbootDl;
extern std::recursive_mutex g_csFastbootDetect;
extern std::atomic<std::uint8_t> g_FbBusy;

class CDownload_Qualcomm : public CEngineCommon {
public:
    static constexpr int kImageSlots = 44;     // 0-38 by image index, 39-41 yaffs2, 42-43 img
    static constexpr int kIndexedSlots = 39;
    static constexpr int kMaxPortList = 64;

    // A list of COM numbers kept across a mode switch.
    struct PORT_LIST {
        int ports[kMaxPortList] = {};
        int count = 0;
    };
    struct FASTBOOT_IMAGE {
        std::string name;
        bool found = false;
    };

    int comPort = 0;
    int savedComPort = 0;
    int baudRate = 0;
    QC_FILE_ITEM hexEItem;   // emergency-download programmer: "hex_e" until a scan names it (ENPRG9X15)
    QC_FILE_ITEM hexNItem;   // normal-download programmer: "hex_n" until a scan names it (NPRG9X15)
    QC_FILE_ITEM partitionItem;
    QC_FILE_ITEM partition2Item;
    QC_FILE_ITEM efsItem;
    QC_FILE_ITEM qcnAItem;   // QCN file of the package
    QC_FILE_ITEM qcnBItem;   // the operator's QCN file: backup target or restore source
    QC_FILE_ITEM partitionCompleteItem;
    QC_FILE_ITEM imageTable[kImageSlots];
    CComThr comThr;
    CComSync comSync;
    PKT_BUFF txPkt;
    PKT_BUFF rxPkt;
    std::uint32_t bytesSent = 0;
    std::uint32_t bytesTotal = 0;
    int commType = 0;  // 0 comSync, 1 comThr
    bool formatFlag = false;
    bool qcnAFlag = false;
    bool downloadFlag = false;
    bool backupFlag = false;
    bool restoreFlag = false;
    int ctrlDlType = 0;     // 0 automatic, 1 emergency, 2 normal download
    int dlType = -1;   // -1 not found yet, 1 emergency (primary boot loader), 2 normal (secondary boot loader)
    HEX_STATE hexState;
    std::string nvDefinitionPath;
    IQmslLibrary* qmslLibrary = nullptr;  // the NV library of .qcn files; null: Default_Qmsl_Library()
    int ctrlDloadPort = 0;  // 0 automatic, 1 DIAG port, 2 UART (AT) port
    int dloadPort = 0; // 1 DIAG, 2 UART
    int blockKind = 0;      // 0 flash blocks of 256, 4096 or 16384 bytes; 1 blocks of 512
    std::int32_t bbChip = -1;
    std::string toolDir;
    bool optionFlag = false;
    QC_FILE_ITEM sbl2TmpItem;
    QC_FILE_ITEM appsblTmpItem;
    QC_FILE_ITEM enprgItem;
    QC_FILE_ITEM nprgItem;
    std::string partitionXmlPath;
    QC_FILE_ITEM yaffsHeadAaItem;
    QC_FILE_ITEM yaffsHeadAbItem;
    std::string firehoseDir;
    PORT_LIST portSnapshot;
    PORT_LIST preSwitchPorts;
    int firehosePkgFlag = 0;
    FASTBOOT_IMAGE fastbootImages[10];
    // The USB device the module sits on ("1-2"), taken when a run starts; a port that comes back after a
    // mode switch is taken only from that place on the bus. Empty for a port that is not on USB.
    std::string moduleUsbPath;
    // Hardware id of the maker's own diagnostic-port device (chip types 3, 7 and 8).
    std::string ownDiagDeviceId = "VID_2C7C&PID_0125&MI_00";
    // The fastboot stage of chip type 2. The program is the channel's own copy unless a setting names
    // another; each run has its time limit. The channel's module in fastboot mode is the device at the
    // module's own place on the USB bus (fastbootPlaces, taken when a run starts from the channel's port);
    // once found, or once it showed up after this channel's own reset, it is named by its serial number.
    std::string fastbootProgram;  // empty: "<toolDir>/QCMM/CH<channel>/fastboot"
    std::string fastbootSerial;
    std::vector<std::string> fastbootPlaces;
    std::chrono::milliseconds fbDevicesTimeout{10000};
    std::chrono::milliseconds fbFlashTimeout{20000};
    std::chrono::milliseconds fbRebootTimeout{10000};
    std::chrono::milliseconds fbEraseTimeout{10000};
    int fbDetectSeconds = 10;   // how long the start waits for the module as a fastboot device
    int fbSwitchSeconds = 50;   // how long the switch waits for the module's fastboot device

    CDownload_Qualcomm();
    ~CDownload_Qualcomm();

    // Runs the flow of bbChip; 0 pass, 1 fail. A chip type outside 0 to 9 fails the run with a text.
    int Download_FW();

    // Package loading, on the page's thread. Each returns false with its text in statusText.
    // Chip type from the programmer file in the firmware file's folder (names upper-cased, folder sorted).
    bool Detect_BB_Chip(const std::string& firmwarePath);
    bool Scan_FW_Package_By_Chip(const std::string& firmwarePath);
    bool Scan_FW_Package(const std::string& firmwarePath);
    bool Scan_FW_Package_MDM9x07(const std::string& firmwarePath);
    bool Scan_FW_Package_MDM9x45(const std::string& firmwarePath);
    bool Scan_FW_Package_MDM9x06(const std::string& firmwarePath);
    bool Scan_FW_Package_Firehose(const std::string& firmwarePath);
    bool Scan_FW_Package_8917(const std::string& firmwarePath);
    // Fills the partition, EFS and image items from the package's partition XML (images in `imageFolder`).
    bool Load_Partition_Xml_Data(const std::string& xmlPath, const std::string& imageFolder);
    void Set_Work_Dir(const std::string& folder);
    bool Get_Image_Index(const std::string& name, int* slot);
    bool Get_Yaffs2_Index(const std::string& title, int* index);
    bool Get_Img_Index(const std::string& title, int* index);
    // Also sends its text when it fails.
    bool Check_FW_Files();
    bool Load_FW_Files();

    // The DMSS streaming flow of chip types 0 and 1 and the steps other flows borrow.
    int DL_Flow_Dmss_Streaming();
    int DL_Dmss_Streaming();
    bool Download_Partition_Table(const QC_FILE_ITEM& item);
    bool Download_Partition_Table_With_Fallback();
    bool Download_Images(std::uint32_t blockSize);
    bool Download_Efs(std::uint32_t blockSize);
    bool Update_USB_DL_Port(int port, int* newPort);
    // Starts the progress count: nothing sent, the total of the numbered images present, the partition table
    // and, when the flash is formatted, the EFS image. Flows add what else they send.
    void Start_Progress_Count();
    // The closing text of a finished run for its download type (download or upgrade); false, with
    // `wrongType` as the text, for any other type.
    bool Set_Result_Of_Dl_Type(const char* wrongType);

    // The streaming flows of the MDM chips: the programmer over Sahara, then the streaming stage.
    int DL_Flow_MDM9x07();
    int DL_Flow_MDM9x06();
    // State of the download port from its answer to the no-operation frame: 1 normal (DIAG), 2 streaming,
    // 3 Sahara Hello, 4 Sahara end of image, 0 not detected.
    bool Ping_DLoad_Port_MDM9x07(int* state);
    bool Detect_And_DL_SA();
    bool DL_SA();
    bool DL_SA_Image(int type, std::uint32_t offset, std::uint32_t length);
    bool Query_SA_Read_Data_Rsp(const std::uint8_t* bytes, std::size_t length, int seconds, SA_REQUEST* request);
    // Emergency download through the vendor's programmer loader and Firehose loader, on the module's
    // QDLoader port. The programs are found where these name them; empty: in "QCMM/CH1" below toolDir.
    std::string saharaServerProgram;
    std::string fhLoaderProgram;
    std::string Firehose_Program_Path(const std::string& setting, const char* defaultName) const;
    int DL_Flow_Firehose();
    int DL_Flow_Firehose_8937();
    int DL_Flow_Firehose_8917();
    int DL_Flow_MDM9x07_Firehose();
    bool Firehose_Sequence(int edlPort);
    bool Firehose_Sequence_8917(int edlPort);
    bool Firehose_Sequence_NoPatch(int edlPort);
    bool Run_Firehose_Steps(int edlPort, std::chrono::milliseconds settle, bool patch);
    bool DL_Firehose(int edlPort, QC_FILE_ITEM programmer);
    bool DL_Rawprogram(int edlPort, QC_FILE_ITEM rawprogram);
    bool DL_Patch(int edlPort, QC_FILE_ITEM patch);
    bool DL_Reset(int edlPort);
    // The module into EDL mode over its diagnostic port and its QDLoader port found, under Edl_Switch_Lock.
    // The search for the new port waits edlSearchSeconds, for chip type 8937 edlSearchSecondsLong.
    bool Switch_EDL_Mode(int* edlPort);
    int edlSearchSeconds = 15;
    int edlSearchSecondsLong = 60;
    bool Send_EDL_Mode();
    // The module's new port after the switch: only a port at the module's own place on the bus.
    bool Update_USB_QDLoader_Port(int ownPort, int* port);
    // The COM numbers of every QDLoader device present (chip types 3 to 7 and 9).
    bool Read_Reg_QDLoader_Of_QUD(int* ports, int* count);

    // The 9X15 flow: the boot chain over the streaming protocol, the rest through fastboot, one channel at
    // a time in its fastboot stage.
    int DL_Flow_Fastboot();
    bool Wait_FB_Download(bool switchFirst);
    bool FB_DL_2();
    bool Switch_FB();
    bool Switch_DM();
    bool FB_DEVICE_Count(int* count, std::vector<FASTBOOT_DEVICE>* devices = nullptr);
    bool FB_DEVICE();
    bool FB_DL_FILE(const QC_FILE_ITEM& item);
    bool FB_REBOOT();
    bool FB_ERASE();
    bool FB_DL_Images();
    int DL_Dmss_Streaming_FB();
    bool DL_Dmss_Streaming_FB_Sbl2();
    bool Stream_DL_Boot_Images(std::uint32_t blockSize);
    std::string Fastboot_Path() const;
    // NV data of the module into / from the QCN files around a download.
    bool BACKUP_QCN(const QC_FILE_ITEM& qcnB);
    bool RESTORE_QCN(const QC_FILE_ITEM& qcnB, const QC_FILE_ITEM& qcnA);

    // RAM programmer: decode the hex file and write it with DMSS writes, then GO.
    bool Download_Programmer(const QC_FILE_ITEM& hexItem, std::uint32_t blockSize);
    bool Send_Hex_Pkt_Data_V1(std::uint32_t blockSize);
    bool Send_Hex_Pkt_Data_V2(std::uint32_t blockSize);
    // One image file in blocks of the streaming protocol.
    bool Send_Mbn_File_V3(std::uint32_t blockSize, const std::string& name, const std::string& path);
    // Open Multi-Image by partition name: V1 puts "0:" in front of the name, V2 sends it as it is.
    bool Build_Stream_Open_Multi_Image_Cus_V1_Pkt(PKT_BUFF* packet, const std::string& name);
    bool Build_Stream_Open_Multi_Image_Cus_V2_Pkt(PKT_BUFF* packet, const std::string& name);
    bool Send_Stream_Cmd_Open_Multi_Image_Cus_V1(const std::string& name);
    bool Send_Stream_Cmd_Open_Multi_Image_Cus_V2(const std::string& name);

    // The module's diagnostic ports (COM numbers of the chip type's diagnostic USB device).
    bool Read_Reg_USB_DM_Port(int* ports, int* count);
    // Waits for COM ports that show up after a mode switch.
    bool Get_New_Dynamic_Com_Port(int* ports, int* count, int seconds);
    // The diagnostic-port hardware id of the chip type, or empty.
    std::string Diag_Device_Id() const;

    // comPort and baudRate into both port objects, 8N1, no flow control, DTR and RTS on.
    void Load_Com_Params();

    // Port access by commType.
    bool COM_PORT_OPEN();
    void COM_PORT_CLOSE();
    std::string Com_Error_Text() const;
    void Clear_Com_Rx_Buffer();
    bool WRITE_MULTI_BYTE(const std::uint8_t* bytes, std::uint32_t n);
    // The received bytes as they are held now (copied), without taking them out.
    bool READ_BYTE(std::vector<std::uint8_t>* bytes);
    // Writes, then waits until the received count is non-zero and unchanged between two looks 50 ms apart.
    bool Query(const std::uint8_t* bytes, std::uint32_t n, int timeoutSec, std::vector<std::uint8_t>* reply);
    // `gone`, when given, is asked at every look: true ends the wait at once with the text it left.
    bool Detect_Dynamic_Com_Port(int port, int timeoutSec, const std::function<bool()>& gone = {});
    // Closes the port, waits while the module comes back, finds its port again and opens it.
    bool Reopen_Com_Port(const std::string& text, int waitMs);

    // Framed replies whose first byte is `code`, unescaped into `reply` without their check.
    bool READ_PKT_RSP(PKT_BUFF* reply, std::uint8_t code, std::uint32_t minLength, int count);
    bool READ_PKT_RSP_SYNC(PKT_BUFF* reply, std::uint8_t code, std::uint32_t minLength, int count);
    bool READ_PKT_RSP_OVERLAPPED(PKT_BUFF* reply, std::uint8_t code, std::uint32_t minLength, int count);
    // At least `count` occurrences of the exact byte string in what was received; the bytes stay.
    bool READ_PKT_RSP_V2(int timeoutSec, const std::uint8_t* expected, std::uint32_t length, int count);
    bool READ_PKT_RSP_SYNC_V2(int timeoutSec, const std::uint8_t* expected, std::uint32_t length, int count);
    bool READ_PKT_RSP_OVERLAPPED_V2(int timeoutSec, const std::uint8_t* expected, std::uint32_t length, int count);

    bool Send_Pkt_Read_Rsp(std::uint8_t code, std::uint32_t minLength, int count, int timeoutSec);
    bool Send_Fixed_Cmd(const FIXED_CMD& cmd);

    // DIAG
    bool Ping_DLoad_Port(std::int32_t chip);
    bool Ping_Downloader();
    bool Switch_To_DL_Mode();
    bool Switch_To_DL_Mode_Uart();
    bool Send_Write_DLoad_Flag(std::uint8_t flag);
    // DMSS
    bool Send_Dmss_Cmd_No_OP();
    bool READ_DMSS_HW_INFO(std::uint32_t* blockSize);
    bool Build_Dmss_Write_Pkt(std::uint32_t address, const std::uint8_t* data, std::uint16_t n);
    bool Send_Dmss_Cmd_Go(std::uint16_t segment, std::uint16_t offset);
    // Streaming
    bool Send_Stream_Cmd_Hello(int helloType, std::uint32_t* blockSize);
    bool Get_Streaming_Info(std::uint32_t* blockSize);
    bool Send_Stream_Cmd_Security_Mode(std::uint8_t mode);
    bool Send_Stream_Cmd_Partition_Table(std::span<const std::uint8_t> table, std::uint8_t overrideFlag);
    bool Send_Stream_Cmd_Open_Multi_Image(std::uint8_t imageType);
    bool Build_Stream_Write_Pkt(std::uint32_t address, const std::uint8_t* data, std::uint32_t n);
    // Writes one block at `address` and waits for the module's acknowledgement of that address.
    bool Send_Mbn_Pkt_Data_V3(std::uint32_t address, const std::uint8_t* data, std::uint32_t n);
    bool Send_Stream_Cmd_Close(int timeoutSec);
    bool Send_Stream_Cmd_Reset();
    bool Get_Multi_Image_Type(const std::string& name, std::uint8_t* type);

private:
    int Run_Chip_Flow();
    bool Scan_FW_Package_Mdm(const std::string& firmwarePath, bool searchSubfolder);
    void Reset_Mdm_Items(bool withFastboot);
    bool Scan_Fail(const std::string& text);
    bool Take_Xqcn(const std::string& key, const std::string& path);
    void Size_Efs_Item();
    // Every file the scan took into an item stands as a regular file: a FIFO, a device or a dangling link in a
    // member's place refuses the package with the member's path and what stands there.
    bool Judge_Package_Members();
    int DL_Flow_Mdm(bool logSteps);
    int Run_Firehose_Flow(int flow);
    bool Run_Firehose_Step(FirehoseStep step, int edlPort, const std::vector<std::string>& args);
    bool On_Module_Place(int port) const;
    bool DL_Stream_Mdm(bool logSteps);
    bool Build_Pkt(std::uint32_t size, std::span<const std::uint8_t> body);
    bool Write_Sync_Pkt();
    void Append_Op_Name(const char* name);
    bool Fail(const std::string& text);
    // True when the run must end now: a stop was asked for ("Operation has been stopped!") or the port hung
    // up (the module's cable pulled: "FAIL, <device> hung up"); statusText then says which.
    bool Stopped();
    // After a failed step: true when its failure was a stop or a lost port, which no retry mends.
    bool Run_Must_End();
    // True when the open port has hung up; statusText then says so.
    bool Port_Hung_Up();
    // "FAIL, <device> hung up" while the open port has hung up; empty otherwise.
    std::string Lost_Port_Text() const;
    bool Stream_FB_Stage(bool withProgress, std::uint32_t* streamBlock);
    bool Run_Fastboot(const std::string& op, const std::vector<std::string>& args, std::chrono::milliseconds limit,
                      const std::string& statusPrefix, const std::string& failText, const std::string& endText);
    // The device node the port led to when it was last opened: a module that restarts comes back as another.
    std::optional<std::array<std::uint64_t, 3>> openedNode;
    // The port's names watched from its last open on, for its return after a restart.
    std::unique_ptr<PortReturnWatch> portWatch;
    void Watch_Port_Return();
    std::string qcnWarning;  // a QCN restore that failed while the download went on, for the run's report
};

}  // namespace corv::kestrow
