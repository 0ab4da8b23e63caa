/*
 * Puts the real engines behind the interfaces the pages hold. A page sets fields on the MediaTek
 * adapter and calls a method; Call copies the fields into the engine, runs it and copies the
 * results back. A field changed between calls therefore reaches the engine only with the next
 * method that goes through Call. Stop requests and the debug log switch go to the engine directly.
 */
#include "kestrow/frontend/engine_factory.h"

#include <filesystem>

#include "kestrow/engines/mediatek/download_mtk.h"
#include "kestrow/frontend/engine_adapter.h"
#include "kestrow/frontend/qualcomm_engine_adapter.h"

namespace corv::kestrow {
namespace {

// The page's view of the MediaTek engine. The engine keeps its own report sink, channel, stop request and
// status; the page's settings go into it before each call and its results come back after it.
class MtkEngineAdapter : public EngineAdapter<IMtkEngine, CDownload_MTK> {
public:
    // Bypasses Call, so a stop asked for during a run does not copy page fields into the working
    // engine or results out of it.
    void Request_Stop() override { m_engine.stopRequest.store(kMtkStopValue); }
    int Download_FW() override { return Call([&] { return m_engine.Download_FW(); }); }
    bool Load_DA_File(const std::string& daFile) override { return Call([&] { return m_engine.Load_DA_File(daFile); }); }
    bool JUDGE_SCAT_FILE(const std::string& scatFile, int* mode) override
    {
        return Call([&] { return m_engine.JUDGE_SCAT_FILE(scatFile, mode); });
    }
    bool Prepare_Download_Source(const std::string& chosen, const std::string& model, std::string* scatter) override
    {
        return Call([&] { return m_engine.Prepare_Download_Source(chosen, model, scatter); });
    }
    bool Load_ROM_Files(const std::string& scatFile) override
    {
        return Call([&] { return m_engine.Load_ROM_Files(scatFile); });
    }
    bool LOAD_BIN_FILE() override { return Call([&] { return m_engine.LOAD_BIN_FILE(); }); }
    bool Get_Module_Flash_Name() override { return Call([&] { return m_engine.Get_Module_Flash_Name(); }); }
    bool Load_Nv_Type_File(int nvType, const std::string& folder) override
    {
        return Call([&] { return m_engine.Load_Nv_Type_File(nvType, folder); });
    }
    bool Init_META() override { return Call([&] { return m_engine.Init_META(); }); }
    // Call stores the result of what it runs, which a void function cannot give, so this one goes
    // straight to the engine.
    void Set_Debug_Log_Enable(bool on) override { m_engine.Set_Debug_Log_Enable(on); }

private:
    void In() override
    {
        m_engine.ownerWnd = ownerWnd;
        m_engine.channel = channel;
        m_engine.comPort = comPort;
        m_engine.baudCode = baudCode;
        m_engine.chipCode = BB_CHIP;
        m_engine.clockCode = EXT_CLOCK;
        m_engine.downloadMode = COMM_METHOD;
        m_engine.afterDownloadAction = operation;
        m_engine.toolDir = toolDir;
        m_engine.acceptedFlashIds = acceptedFlashIds;
        // This ID travels both ways: a value the page clears is cleared in the engine too, and Out
        // brings back what the engine holds after the call.
        m_engine.newFlashId = newFlashId;
    }
    void Out() override
    {
        statusText = m_engine.statusText;
        moduleName = m_engine.moduleName;
        newFlashId = m_engine.newFlashId;
        appPackageMode = m_engine.firmwareKind;
        // Rebuilt after each call, so changes made to the page's copy are lost. A path of
        // /fw/boot.bin is listed as boot.bin.
        romTable.clear();
        for (const MtkRomInfo& rom : m_engine.romTableEx)
            romTable.push_back({std::filesystem::path(rom.path).filename().string(), rom.path, rom.enabled});
    }
};

class DefaultEngineFactory : public IEngineFactory {
public:
    std::unique_ptr<IMtkEngine> CreateMtk() override { return std::make_unique<MtkEngineAdapter>(); }
    std::unique_ptr<IQualcommEngine> CreateQualcomm() override { return MakeQualcommEngine(); }
};

}  // namespace

std::unique_ptr<IEngineFactory> MakeDefaultEngineFactory()
{
    return std::make_unique<DefaultEngineFactory>();
}

}  // namespace corv::kestrow
