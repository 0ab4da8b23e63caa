#include "kestrow/engines/mediatek/mtk_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

namespace corv::kestrow {
namespace {

const char* const kNotInstalledText = "MediaTek flash library not installed";

// Every call fails with kMtkNotInstalled and says why.
class NotInstalledFlash : public IMtkFlashLibrary {
public:
    int DA_Create(MtkHandle*) override { return kMtkNotInstalled; }
    int DA_Load(MtkHandle, const std::string&) override { return kMtkNotInstalled; }
    int DA_Unload(MtkHandle) override { return kMtkNotInstalled; }
    int DA_Destroy(MtkHandle*) override { return kMtkNotInstalled; }
    int GetROMSetting(const std::string&, MtkRomSetting*) override { return kMtkNotInstalled; }
    int DL_Create(MtkHandle*) override { return kMtkNotInstalled; }
    int DL_CreateROMEntries(MtkHandle, const MtkRomSetting&) override { return kMtkNotInstalled; }
    int DL_AutoLoadByScatRegionName(MtkHandle, const std::string&) override { return kMtkNotInstalled; }
    int DL_AutoLoadROMFiles(MtkHandle) override { return kMtkNotInstalled; }
    int DL_SetPacketLength(MtkHandle, int) override { return kMtkNotInstalled; }
    int DL_GetBootloaderInfo(MtkHandle, bool*) override { return kMtkNotInstalled; }
    int DL_BL_SetEnableAttr(MtkHandle, bool) override { return kMtkNotInstalled; }
    int DL_GetCount(MtkHandle, int*) override { return kMtkNotInstalled; }
    int DL_Rom_GetInfoAll(MtkHandle, std::vector<MtkRomInfo>*) override { return kMtkNotInstalled; }
    int DL_Rom_SetEnableAttr(MtkHandle, int, bool) override { return kMtkNotInstalled; }
    int DL_GetCount_Ex(MtkHandle, int*) override { return kMtkNotInstalled; }
    int DL_Rom_GetInfoAll_Ex(MtkHandle, std::vector<MtkRomInfo>*) override { return kMtkNotInstalled; }
    int DL_Rom_SetEnableAttr_Ex(MtkHandle, int, bool) override { return kMtkNotInstalled; }
    int DL_GetInfo_Ex(MtkHandle, MtkDownloadInfo*) override { return kMtkNotInstalled; }
    int DL_Rom_UnloadAll(MtkHandle) override { return kMtkNotInstalled; }
    int DL_Destroy(MtkHandle*) override { return kMtkNotInstalled; }
    int FlashDownload(const MtkFlashRequest&, const MtkFlashCallbacks&, std::atomic<int>*) override
    {
        return kMtkNotInstalled;
    }
    std::string StatusText(int code) override
    {
        return code == kMtkNotInstalled ? kNotInstalledText : "unknown status";
    }
    void SetDebugLog(bool) override {}
};

class NotInstalledMeta : public IMtkMetaLibrary {
public:
    int GetAvailableHandle(MtkHandle*) override { return kMtkNotInstalled; }
    int Init(MtkHandle) override { return kMtkNotInstalled; }
    int ConnectWithTarget(MtkHandle, const MtkMetaRequest&, std::atomic<int>*) override { return kMtkNotInstalled; }
    int FindStart(MtkHandle, const std::string&, const std::string&, MtkHandle*) override { return kMtkNotInstalled; }
    int FindGetFileInfo(MtkHandle, std::string*) override { return kMtkNotInstalled; }
    int FindNext(MtkHandle) override { return kMtkNotInstalled; }
    int FindClose(MtkHandle*) override { return kMtkNotInstalled; }
    int Delete(MtkHandle, const std::string&) override { return kMtkNotInstalled; }
    int Disconnect(MtkHandle) override { return kMtkNotInstalled; }
    std::string CodeText(int code) override
    {
        return code == kMtkNotInstalled ? "MediaTek META library not installed" : "unknown status";
    }
    void Release(MtkHandle) override {}
    void SetDebugLog(bool) override {}
};

std::mutex g_libraryMutex;
std::shared_ptr<IMtkFlashLibrary> g_flash;
std::shared_ptr<IMtkMetaLibrary> g_meta;

}  // namespace

std::shared_ptr<IMtkFlashLibrary> MtkFlashLibrary()
{
    std::lock_guard lock(g_libraryMutex);
    if (!g_flash)
        g_flash = std::make_shared<NotInstalledFlash>();
    return g_flash;
}

std::shared_ptr<IMtkMetaLibrary> MtkMetaLibrary()
{
    std::lock_guard lock(g_libraryMutex);
    if (!g_meta)
        g_meta = std::make_shared<NotInstalledMeta>();
    return g_meta;
}

void SetMtkLibraries(std::shared_ptr<IMtkFlashLibrary> flash, std::shared_ptr<IMtkMetaLibrary> meta)
{
    std::lock_guard lock(g_libraryMutex);
    g_flash = std::move(flash);
    g_meta = std::move(meta);
}

bool LoadMtkLibraries(const std::string& bindingPath, std::string* error)
{
    if (bindingPath.empty() || bindingPath[0] != '/') {
        *error = std::string(kNotInstalledText) + ": no absolute binding path is configured";
        return false;
    }
    void* handle = ::dlopen(bindingPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        *error = std::string(kNotInstalledText) + ": " + (why ? why : bindingPath);
        return false;
    }
    using FlashFactory = IMtkFlashLibrary* (*)();
    using MetaFactory = IMtkMetaLibrary* (*)();
    auto flash = reinterpret_cast<FlashFactory>(::dlsym(handle, "CorvMtkFlashLibrary"));
    auto meta = reinterpret_cast<MetaFactory>(::dlsym(handle, "CorvMtkMetaLibrary"));
    if (!flash || !meta) {
        *error = std::string(kNotInstalledText) + ": " + bindingPath + " is not a MediaTek binding";
        ::dlclose(handle);
        return false;
    }
    // The binding stays loaded for the life of the process: its objects are shared by every engine.
    SetMtkLibraries(std::shared_ptr<IMtkFlashLibrary>(flash()), std::shared_ptr<IMtkMetaLibrary>(meta()));
    return true;
}

std::string DefaultMtkBindingPath()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    for (const fs::path& candidate : {program.parent_path() / "libkestrow-mtk.so",
                                      program.parent_path() / ".." / "lib" / "kestrow" / "libkestrow-mtk.so"}) {
        if (fs::is_regular_file(candidate, ec))
            return fs::weakly_canonical(candidate, ec).string();
    }
    return {};
}

}  // namespace corv::kestrow
