// The ten-channel page's own settings: the controls' values and the line's values of Multi_Config.ini, the
// factory server, and the flash-ID whitelist of Params_Main.ini.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "kestrow/frontend/multi_page_context.h"

namespace corv::kestrow {

class MultiSettings {
public:
    explicit MultiSettings(MultiPageContext& page) : m_page(page) {}

    // The controls are read into these.
    int m_nBaudIdx = 0;
    int m_nPowerIdx = 0;
    std::array<int, kChannels> m_nComIdx{};
    int m_nDloadIdx = 0;
    int m_nModuleTypeIdx = 0;
    std::vector<std::string> m_moduleTypes;  // the Module Type combo's items: Params_Main.ini [ORBEXU] MODEL
    std::string m_strFirmwarePath;

    // [Main] and [FAC] of Multi_Config.ini.
    int m_nAutoTest = 0;
    int m_nAutoTestTime = 0;
    int m_nAutoDlFlag = 0;
    int m_nAutoSaveFlag = 0;
    int m_nPowerSupplyCom = 0;
    std::string m_strTestFirmwareName;
    // Installation values without a default: the model code that loads whatever its order's status, and
    // the address of the factory's test server ([FAC] EXEMPT_MODEL, TEST_SERVER).
    std::string m_strExemptModel;
    std::string m_strTestServer;
    std::string m_strDbServer;  // PDB_1
    std::vector<std::string> m_flashIds;  // the accepted flash IDs of Params_Main.ini

    void Load();
    bool Save();
    // Hands the factory server and its login to the page's database.
    void LoadServerParams();

private:
    MultiPageContext& m_page;
};

}  // namespace corv::kestrow
