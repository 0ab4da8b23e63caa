/*
 * Loads the NV library at run time and forwards the Vantry calls to the linked library. A failure
 * to load comes back as text rather than stopping the program, and the handle is kept until the
 * object is destroyed.
 */
#include "kestrow/frontend/libraries.h"
#include "platform/bounded_file.h"

#include <dlfcn.h>

#include <cstdlib>

#include "vantry/vantry.h"

namespace corv::kestrow {
namespace {

class KestrowLibraries : public IKestrowLibraries {
public:
    explicit KestrowLibraries(std::string nvbridge) : m_nvbridge(std::move(nvbridge)) {}
    ~KestrowLibraries() override
    {
        if (m_handle)
            ::dlclose(m_handle);
    }

    std::string NvbridgeInitFirst() override
    {
        // A path that names a FIFO or a device would hold the program's start; it is refused with what it is.
        if (m_nvbridge.find('/') != std::string::npos) {
            // A missing file passes this check on purpose, so that dlopen words the reason. A bare
            // library name has no '/' and skips the check, because the loader searches for it.
            if (auto regular = CheckRegularFile(m_nvbridge); !regular && regular.error().kind != ErrorKind::NotFound)
                return "nvbridge: not installed (" + regular.error().text + ")";
        }
        // RTLD_NOW resolves the library's symbols here, so an unresolved one fails the load with a
        // reason instead of ending the program at a later call.
        if (!m_handle)
            m_handle = ::dlopen(m_nvbridge.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            const char* why = ::dlerror();
            return std::string("nvbridge: not installed (") + (why ? why : m_nvbridge) + ")";
        }
        using InitFn = void (*)();
        auto init = reinterpret_cast<InitFn>(::dlsym(m_handle, "NVBRIDGE_INIT_FIRST"));
        if (!init)
            return "nvbridge: " + m_nvbridge + " has no NVBRIDGE_INIT_FIRST";
        init();
        return {};
    }
    void VantryInitFirst() override { VANTRY_INIT_FIRST(); }
    void VantryFreeAll() override { VANTRY_FREE_ALL(); }

private:
    std::string m_nvbridge;
    void* m_handle = nullptr;
};

}  // namespace

std::unique_ptr<IKestrowLibraries> MakeKestrowLibraries(std::string nvbridgeLibrary)
{
    return std::make_unique<KestrowLibraries>(std::move(nvbridgeLibrary));
}

std::string DefaultNvbridgeLibrary()
{
    const char* configured = std::getenv("KESTROW_NVBRIDGE_LIBRARY");
    // A variable that is set but empty counts as not set.
    return configured && *configured ? configured : "libnvbridge.so";
}

}  // namespace corv::kestrow
