// The engine for RDA modules: one object per channel. It loads the firmware and RAM-run loader .lod
// files, speaks the boot monitor's frame protocol over its own port, loads and starts the RAM-run loader
// and then streams the firmware through the loader's flash-programmer command slots.
//
// Every operation returns false on failure with its text in statusText (port writes also leave the
// port's own text in the port record's errorText); the steps of Download_FW end the run on the first
// failure. The answer and event waits poll stopRequest and end with "Operation has been stopped!".
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "kestrow/engines/common/engine_model.h"
#include "kestrow/engines/common/pkt_buff.h"
#include "kestrow/engines/common/port_utils.h"
#include "kestrow/engines/rda/lod_file.h"
#include "kestrow/engines/rda/rda_frame.h"

namespace corv::kestrow {

inline constexpr std::uint32_t kRdaChipId = 0x8809;

// Flash-programmer commands of the RAM-run loader (word 0 of a command slot).
enum FPC_CMD : std::uint32_t {
    fpc_none = 0,
    fpc_program = 1,
    fpc_erase_sector = 2,
    fpc_end = 4,
    fpc_check_fcs = 5,
};

// Where the running loader keeps its command slots and RAM buffers.
struct FPC_ACCESS_INFO {
    std::uint32_t dw_Ctrl_Addr = 0;
    std::uint32_t dw_Cmd0_Addr = 0;
    std::uint32_t dw_Cmd1_Addr = 0;
    std::uint32_t dwr_Buff_Addr[3] = {};
    std::uint32_t dw_Buff_Dword_Quan = 0;
};

// Events the chip reports (type 0 answers, the code little-endian).
inline constexpr std::uint32_t kEventHostMode = 0xFF000001;
inline constexpr std::uint32_t kEventRamrunStarted = 0xFF000004;
inline constexpr std::uint32_t kEventRamrunHello = 0x00000057;
inline constexpr std::uint32_t EVENT_FLASH_PROG_READY = 0xF0;

class CDownload_RDA : public CEngineCommon {
public:
    int comPort = 0;
    std::uint32_t baudRate = 0;
    SIMPLE_COM comSimple;
    PKT_BUFF txPkt;
    PKT_BUFF rxPkt;
    RDA_LOD_PARAMS ramrunLod;
    RDA_LOD_PARAMS fwLod;
    std::uint32_t bytesSent = 0;   // bytes of both files read during the run
    std::uint32_t bytesTotal = 0;  // both files' sizes, set by the page when it loads them
    FPC_ACCESS_INFO fpcInfo;
    std::string flashMode;  // from the firmware's "#$MODE=" line, upper case

    // The flow's fixed settling pauses (the chip needs them after the XCPU lock, around host mode and
    // after the last command). Empty: the worker sleeps. Tests install their own to see them.
    std::function<void(std::chrono::milliseconds)> pauseHook;

    CDownload_RDA();
    ~CDownload_RDA();

    // Loading, on the page's thread.
    bool Load_Lod_File_Params(const std::string& path);
    bool Load_Lod_File(RDA_LOD_PARAMS* lod);
    bool Calc_Lod_Fcs(RDA_LOD_PARAMS* lod, const std::uint32_t* words, std::uint32_t byteCount);
    // 0, or -1 no file, 1 read failure, 2 nothing read (end of file), 5 fewer bytes than asked; `got`
    // receives the count read. With `progress` the bytes count towards the run's progress.
    int Read_File_Data(std::FILE* file, void* buffer, std::uint32_t n, bool progress, std::uint32_t* got = nullptr);

    // The run, on the channel's worker thread: 0 pass, 1 fail.
    int Download_FW();
    void SendProgressPos(double fraction);

    // Frames and port.
    bool PKT_CMD_LOAD_BYTE(std::uint8_t data, std::uint32_t address, std::uint8_t command);
    bool PKT_CMD_LOAD_DWORD(const std::uint32_t* words, std::uint32_t count, std::uint32_t address,
                            std::uint8_t command);
    bool PKT_ADD_ESC_BYTE(std::uint8_t byte, PKT_BUFF* buffer);
    bool WRITE_PKT();
    bool Write_REG(std::uint8_t value, std::uint32_t reg);
    bool Write_DWORD(std::uint32_t value, std::uint32_t address);
    bool Write_DWORD_BLOCK(std::uint32_t address, const std::uint32_t* words, std::uint32_t count);
    bool READ_PKT();
    bool Get_Data_From_Read_PKT(std::uint8_t* type, std::uint8_t* data, std::uint32_t capacity,
                                std::uint32_t* length);
    // Waits until rxPkt holds a complete valid frame that `wanted` accepts (any frame when empty).
    bool Read_Rsp_PKT(int seconds, const std::function<bool(const RdaFrame&)>& wanted = {});
    bool Query_PKT(int seconds, const std::function<bool(const RdaFrame&)>& wanted = {});
    bool Read_DWORD(std::uint32_t address, std::uint32_t* value, int seconds);
    bool Read_REG(std::uint8_t* value);
    bool Wait_DWORD(std::uint32_t code);
    void ClosePort();

    // The steps of the run.
    bool Probe_Port();
    bool Lock_XCPU();
    bool Enter_Host_Mode();
    bool Config_Ebc_Ram();
    bool Read_Chip_ID(std::uint32_t* chipId);
    bool DL_Ramrun_Lod_File(RDA_LOD_PARAMS lod);
    bool Read_Fpc_Access_Info();
    bool DL_FW_LOD_FILE(RDA_LOD_PARAMS lod);

private:
    // Keeps the failure text; when the port has hung up (the module's cable pulled) the reason follows it
    // in brackets, as whatever failed after that failed for it.
    bool Fail(const std::string& text);
    bool Line_Hung_Up() const;
    void Pause(std::chrono::milliseconds time);
    void Release_Run();
    // Reads `n` bytes that the download passes over (a header or a skip block) in pieces of the text
    // buffer's size.
    int Skip_File_Data(std::FILE* file, std::uint32_t n, char* buffer, std::uint32_t bufferSize);
    bool Write_Fpc_Cmd(std::uint32_t slotAddress, const std::uint32_t (&block)[5]);
};

}  // namespace corv::kestrow
