// The engine for modules with Qualcomm chipsets: one object per channel. This header holds the object's
// port access, the reply readers and the DIAG, DMSS and streaming download commands that its download
// flows put in order.
//
// Every command returns false on failure with its text in statusText (many with the command's name in
// brackets); the flow decides whether the run ends. Waits poll stopRequest at the top of every pass and
// end with "Operation has been stopped!".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kestrow/engines/common/com_sync.h"
#include "kestrow/engines/common/com_thr.h"
#include "kestrow/engines/common/engine_model.h"
#include "kestrow/engines/common/pkt_buff.h"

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

class CDownload_Qualcomm : public CEngineCommon {
public:
    int comPort = 0;
    int baudRate = 0;
    QC_FILE_ITEM efsItem;
    CComThr comThr;
    CComSync comSync;
    PKT_BUFF txPkt;
    PKT_BUFF rxPkt;
    std::uint32_t bytesSent = 0;
    std::uint32_t bytesTotal = 0;
    int commType = 0;  // 0 comSync, 1 comThr
    bool formatFlag = false;
    int dlType = -1;   // -1 not found yet, 1 emergency (primary boot loader), 2 normal (secondary boot loader)
    int dloadPort = 0; // 1 DIAG, 2 UART
    std::int32_t bbChip = -1;

    CDownload_Qualcomm();
    ~CDownload_Qualcomm();

    // Runs the flow of bbChip; 0 pass, 1 fail. A chip type outside 0 to 9 fails the run with a text.
    int Download_FW();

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
    bool Detect_Dynamic_Com_Port(int port, int timeoutSec);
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
    bool Build_Pkt(std::uint32_t size, std::span<const std::uint8_t> body);
    bool Write_Sync_Pkt();
    void Append_Op_Name(const char* name);
    bool Fail(const std::string& text);
    bool Stopped();
};

}  // namespace corv::kestrow
