// The libraries the main view initialises when it opens: the maker's NV library and the test-record
// database library. The view reaches them through this interface, so a test can count the calls.
#pragma once

#include <memory>
#include <string>

namespace corv::kestrow {

class IKestrowLibraries {
public:
    virtual ~IKestrowLibraries() = default;
    // NVBRIDGE_INIT_FIRST; empty, or why the library could not be initialised (nothing depends on it, so the
    // view only notes the reason in the page's debug log).
    virtual std::string NvbridgeInitFirst() = 0;
    virtual void VantryInitFirst() = 0;    // VANTRY_INIT_FIRST
    virtual void VantryFreeAll() = 0;      // VANTRY_FREE_ALL
};

// The maker's NV library is loaded at run time from `nvbridgeLibrary` (a path or a library name); when it
// is not installed its initialisation is skipped and the reason returned, since nothing depends on it.
// Vantry is the libvantry.so the program links.
std::unique_ptr<IKestrowLibraries> MakeKestrowLibraries(std::string nvbridgeLibrary);

// Where the NV library is looked for: $KESTROW_NVBRIDGE_LIBRARY, else "libnvbridge.so".
std::string DefaultNvbridgeLibrary();

}  // namespace corv::kestrow
