// The vendor's NV library (QMSL) as the Qualcomm engine sees it: connecting to the module's diagnostic port,
// the FTM mode switch, the NV definition file, and reading and writing the module's NV items through a QCN
// file. Its insides and the QCN format are the vendor's.
//
// The program's own library (qmsl_own.h) serves unless a binding is configured: a shared library that
// exports `CorvQmslLibrary` (returning an object of the interface below), named by its absolute path in
// KESTROW_QMSL_BINDING. A binding that cannot be loaded leaves a stand-in whose every call fails, and the
// engine says the library is not installed. Tests install fakes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace corv::kestrow {

using QmslHandle = std::intptr_t;  // 0: not connected

class IQmslLibrary {
public:
    virtual ~IQmslLibrary() = default;
    // False for the stand-in used while no library is installed.
    virtual bool Installed() const { return true; }
    // Why the stand-in serves: "QMSL library is not installed", and the reason a binding could not be loaded.
    virtual std::string NotInstalledText() const;
    virtual void QLIB_SetLibraryMode(int mode) = 0;
    virtual void QLIB_SetTargetType(int type) = 0;
    virtual QmslHandle QLIB_ConnectServer(int comPort) = 0;
    virtual void QLIB_FlushRxBuffer(QmslHandle h) = 0;
    virtual int QLIB_IsPhoneConnected(QmslHandle h) = 0;
    virtual void QLIB_SetLogFlags(QmslHandle h, int flags) = 0;
    virtual int QLIB_FTM_GET_COMMAND_CODE(QmslHandle h, std::uint16_t* code) = 0;
    virtual int QLIB_FTM_SET_COMMAND_CODE(QmslHandle h, std::uint16_t code) = 0;
    virtual int QLIB_GetPhoneOperatingMode(QmslHandle h, std::uint32_t* mode) = 0;
    virtual int QLIB_DIAG_CONTROL_F(QmslHandle h, int mode) = 0;
    virtual int QLIB_IsFTM_Mode(QmslHandle h, std::uint8_t* flag) = 0;
    virtual int QLIB_NV_ClearNVValues(QmslHandle h) = 0;
    virtual int QLIB_NV_LoadNVDefinitionFile(QmslHandle h, const std::string& path, std::uint16_t* value,
                                             std::uint16_t* resultCode) = 0;
    virtual int QLIB_NV_LoadNVsFromMobile(QmslHandle h, std::uint16_t* value, std::uint16_t* resultCode) = 0;
    virtual int QLIB_NV_WriteNVsToQCN(QmslHandle h, const std::string& path, std::uint16_t* resultCode) = 0;
    virtual int QLIB_NV_LoadNVsFromQCN(QmslHandle h, const std::string& path, std::uint16_t* value,
                                       std::uint16_t* resultCode) = 0;
    virtual int QLIB_NV_WriteNVsToMobile(QmslHandle h, std::uint16_t* resultCode) = 0;
    virtual void QLIB_DisconnectServer(QmslHandle h) = 0;
    virtual void QLIB_DisconnectAllServers() = 0;
    // Why the last QLIB_NV_WriteNVsToQCN of this connection failed, naming the file ("<path>: No space left
    // on device ..."); empty when the library does not say.
    virtual std::string QcnWriteReason(QmslHandle) { return {}; }
};

inline constexpr const char* kQmslNotInstalledText = "QMSL library is not installed";

// The library behind the binding at `bindingPath`; the program's own library for an empty path; for a
// binding that cannot be used (not absolute, no file, not a binding) the stand-in whose every call fails,
// with the reason in `error`.
std::unique_ptr<IQmslLibrary> LoadQmslLibrary(const std::string& bindingPath, std::string* error);

// The library the engines use, loaded once per process.
IQmslLibrary& Default_Qmsl_Library();

}  // namespace corv::kestrow
