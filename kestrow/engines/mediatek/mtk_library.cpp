#include "kestrow/engines/mediatek/mtk_library.h"
#include "platform/bounded_file.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

namespace corv::kestrow {
namespace {

const char* const kNotInstalledText = "MediaTek flash library not installed";
const char* const kMetaNotInstalledText = "MediaTek META library not installed";

// Every call fails with kMtkNotInstalled and says why: the library is not installed, and, when a binding was
// tried, why it could not be loaded.
class NotInstalledFlash : public IMtkFlashLibrary {
public:
    explicit NotInstalledFlash(std::string text = kNotInstalledText) : m_text(std::move(text)) {}
    // Output parameters are left untouched here and in the calls below, so a handle the caller set
    // to 0 still reads as none after the failure.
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
    // Returns without invoking a callback or reading the stop value; the caller learns of the
    // failure from the return code alone.
    int FlashDownload(const MtkFlashRequest&, const MtkFlashCallbacks&, std::atomic<int>*) override
    {
        return kMtkNotInstalled;
    }
    std::string StatusText(int code) override { return code == kMtkNotInstalled ? m_text : "unknown status"; }
    void SetDebugLog(bool) override {}

private:
    std::string m_text;
};

// The META counterpart: operations with a status fail with the same code, while Release and
// SetDebugLog, which have none to return, do nothing.
class NotInstalledMeta : public IMtkMetaLibrary {
public:
    explicit NotInstalledMeta(std::string text = kMetaNotInstalledText) : m_text(std::move(text)) {}
    int GetAvailableHandle(MtkHandle*) override { return kMtkNotInstalled; }
    int Init(MtkHandle) override { return kMtkNotInstalled; }
    int ConnectWithTarget(MtkHandle, const MtkMetaRequest&, std::atomic<int>*) override { return kMtkNotInstalled; }
    int FindStart(MtkHandle, const std::string&, const std::string&, MtkHandle*) override { return kMtkNotInstalled; }
    int FindGetFileInfo(MtkHandle, std::string*) override { return kMtkNotInstalled; }
    int FindNext(MtkHandle) override { return kMtkNotInstalled; }
    int FindClose(MtkHandle*) override { return kMtkNotInstalled; }
    int Delete(MtkHandle, const std::string&) override { return kMtkNotInstalled; }
    int Disconnect(MtkHandle) override { return kMtkNotInstalled; }
    std::string CodeText(int code) override { return code == kMtkNotInstalled ? m_text : "unknown status"; }
    void Release(MtkHandle) override {}
    void SetDebugLog(bool) override {}

private:
    std::string m_text;
};

// Guards both pointers below; hold it for every access, as the getters also write when they fill
// an empty pointer.
std::mutex g_libraryMutex;
std::shared_ptr<IMtkFlashLibrary> g_flash;
std::shared_ptr<IMtkMetaLibrary> g_meta;

}  // namespace

std::shared_ptr<IMtkFlashLibrary> MtkFlashLibrary()
{
    std::lock_guard lock(g_libraryMutex);
    // A null left by SetMtkLibraries is replaced here at the next request, so callers always get
    // an object.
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

// Callers that already hold a shared_ptr keep the old library alive and go on using it; only later
// getter calls see the new one.
void SetMtkLibraries(std::shared_ptr<IMtkFlashLibrary> flash, std::shared_ptr<IMtkMetaLibrary> meta)
{
    std::lock_guard lock(g_libraryMutex);
    g_flash = std::move(flash);
    g_meta = std::move(meta);
}

bool LoadMtkLibraries(const std::string& bindingPath, std::string* error)
{
    // A binding that cannot be loaded leaves libraries whose every failure names the reason, so that the
    // operator reads it where the load of a MediaTek firmware fails.
    auto refuse = [&](const std::string& why) {
        *error = std::string(kNotInstalledText) + ": " + why;
        // The flash text is the one also returned in error, for example "MediaTek flash library
        // not installed: no binding is configured"; the META text has its own prefix and the same
        // reason.
        SetMtkLibraries(std::make_shared<NotInstalledFlash>(*error),
                        std::make_shared<NotInstalledMeta>(std::string(kMetaNotInstalledText) + ": " + why));
        return false;
    };
    // A name without a slash would make dlopen search the system's library folders, and a relative
    // path would depend on the working directory.
    if (bindingPath.empty() || bindingPath[0] != '/')
        return refuse(bindingPath.empty() ? "no binding is configured" : bindingPath + " is not an absolute path");
    // A FIFO or a device in the binding's place would hold the program's start; it is refused with what it is.
    if (auto regular = CheckRegularFile(bindingPath); !regular && regular.error().kind != ErrorKind::NotFound)
        return refuse(regular.error().text);
    // RTLD_NOW resolves the binding's functions here, so a missing one fails the load instead of a
    // later download; RTLD_LOCAL keeps its symbols from libraries loaded afterwards.
    void* handle = ::dlopen(bindingPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror clears the message as it returns it, so it is called once and the result kept.
        const char* why = ::dlerror();
        return refuse(why ? why : bindingPath);
    }
    using FlashFactory = IMtkFlashLibrary* (*)();
    using MetaFactory = IMtkMetaLibrary* (*)();
    // The names are looked up exactly as written, so the binding must export them with C linkage.
    // The casts check nothing: it must be built against the same interface declarations. The
    // objects returned go into shared_ptr, which deletes them.
    auto flash = reinterpret_cast<FlashFactory>(::dlsym(handle, "CorvMtkFlashLibrary"));
    auto meta = reinterpret_cast<MetaFactory>(::dlsym(handle, "CorvMtkMetaLibrary"));
    if (!flash || !meta) {
        ::dlclose(handle);
        return refuse(bindingPath + " is not a MediaTek binding");
    }
    // The binding stays loaded for the life of the process: its objects are shared by every engine.
    SetMtkLibraries(std::shared_ptr<IMtkFlashLibrary>(flash()), std::shared_ptr<IMtkMetaLibrary>(meta()));
    return true;
}

std::string DefaultMtkBindingPath()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The link gives the executable's real location, so the search doesn't depend on the working
    // directory.
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    // For a program in /opt/kestrow/bin, this tries /opt/kestrow/bin/libkestrow-mtk.so, then
    // /opt/kestrow/lib/kestrow/libkestrow-mtk.so; the first regular file wins.
    for (const fs::path& candidate : {program.parent_path() / "libkestrow-mtk.so",
                                      program.parent_path() / ".." / "lib" / "kestrow" / "libkestrow-mtk.so"}) {
        // With an error code passed, a missing or unreadable candidate counts as false rather than
        // throwing, and the search goes on.
        if (fs::is_regular_file(candidate, ec))
            return fs::weakly_canonical(candidate, ec).string();
    }
    return {};
}

}  // namespace corv::kestrow
