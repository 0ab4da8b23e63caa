#include "kestrow/engines/qualcomm/qmsl_library.h"
#include "platform/bounded_file.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

#include "kestrow/engines/qualcomm/qmsl_own.h"

namespace corv::kestrow {

namespace {

// Every call fails: no connection, no phone, no result.
class NotInstalledQmsl : public IQmslLibrary {
public:
    explicit NotInstalledQmsl(std::string text) : m_text(std::move(text)) {}
    bool Installed() const override { return false; }
    std::string NotInstalledText() const override { return m_text; }
    void QLIB_SetLibraryMode(int) override {}
    void QLIB_SetTargetType(int) override {}
    QmslHandle QLIB_ConnectServer(int) override { return 0; }
    void QLIB_FlushRxBuffer(QmslHandle) override {}
    int QLIB_IsPhoneConnected(QmslHandle) override { return 0; }
    void QLIB_SetLogFlags(QmslHandle, int) override {}
    // 0 means failure here and below, and the out-parameters stay untouched, so the return value
    // has to be looked at first.
    int QLIB_FTM_GET_COMMAND_CODE(QmslHandle, std::uint16_t*) override { return 0; }
    int QLIB_FTM_SET_COMMAND_CODE(QmslHandle, std::uint16_t) override { return 0; }
    int QLIB_GetPhoneOperatingMode(QmslHandle, std::uint32_t*) override { return 0; }
    int QLIB_DIAG_CONTROL_F(QmslHandle, int) override { return 0; }
    int QLIB_IsFTM_Mode(QmslHandle, std::uint8_t*) override { return 0; }
    int QLIB_NV_ClearNVValues(QmslHandle) override { return 0; }
    int QLIB_NV_LoadNVDefinitionFile(QmslHandle, const std::string&, std::uint16_t*, std::uint16_t*) override
    {
        return 0;
    }
    int QLIB_NV_LoadNVsFromMobile(QmslHandle, std::uint16_t*, std::uint16_t*) override { return 0; }
    int QLIB_NV_WriteNVsToQCN(QmslHandle, const std::string&, std::uint16_t*) override { return 0; }
    int QLIB_NV_LoadNVsFromQCN(QmslHandle, const std::string&, std::uint16_t*, std::uint16_t*) override { return 0; }
    int QLIB_NV_WriteNVsToMobile(QmslHandle, std::uint16_t*) override { return 0; }
    void QLIB_DisconnectServer(QmslHandle) override {}
    void QLIB_DisconnectAllServers() override {}

private:
    std::string m_text;
};


}  // namespace

std::string IQmslLibrary::NotInstalledText() const
{
    return kQmslNotInstalledText;
}

// `error` must not be null: it is written on success too, where it is cleared.
std::unique_ptr<IQmslLibrary> LoadQmslLibrary(const std::string& bindingPath, std::string* error)
{
    if (bindingPath.empty()) {
        error->clear();
        return MakeOwnQmslLibrary();
    }
    if (bindingPath[0] != '/') {
        *error = std::string(kQmslNotInstalledText) + ": the binding path is not absolute";
        return std::make_unique<NotInstalledQmsl>(*error);
    }
    // A FIFO or a device in the binding's place would hold the run; it is refused with what it is.
    if (auto regular = CheckRegularFile(bindingPath); !regular && regular.error().kind != ErrorKind::NotFound) {
        *error = std::string(kQmslNotInstalledText) + ": " + regular.error().text;
        return std::make_unique<NotInstalledQmsl>(*error);
    }
    // A missing file gets this far, so that dlerror supplies its text. RTLD_NOW makes an
    // unresolved symbol fail here instead of in the middle of a backup.
    void* handle = ::dlopen(bindingPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Read once into a variable, because dlerror forgets its message when it is called.
        const char* why = ::dlerror();
        *error = std::string(kQmslNotInstalledText) + ": " + (why ? why : bindingPath);
        return std::make_unique<NotInstalledQmsl>(*error);
    }
    using Factory = IQmslLibrary* (*)();
    // The name is looked up as written, so a C++ binding has to export it with C linkage.
    auto factory = reinterpret_cast<Factory>(::dlsym(handle, "CorvQmslLibrary"));
    if (!factory) {
        *error = std::string(kQmslNotInstalledText) + ": " + bindingPath + " is not a QMSL binding";
        ::dlclose(handle);
        return std::make_unique<NotInstalledQmsl>(*error);
    }
    // The binding stays loaded for the program's life: the object it made runs its code.
    IQmslLibrary* library = factory();
    if (!library) {
        *error = std::string(kQmslNotInstalledText) + ": " + bindingPath + " made no library object";
        return std::make_unique<NotInstalledQmsl>(*error);
    }
    error->clear();
    return std::unique_ptr<IQmslLibrary>(library);
}

IQmslLibrary& Default_Qmsl_Library()
{
    static std::once_flag once;
    static std::unique_ptr<IQmslLibrary> library;
    std::call_once(once, [] {
        const char* binding = std::getenv("KESTROW_QMSL_BINDING");
        std::string error;
        library = LoadQmslLibrary(binding ? binding : "", &error);
    });
    return *library;
}

}  // namespace corv::kestrow
