#include "kestrow/frontend/engine_factory.h"

namespace corv::kestrow {
namespace {

const char* const kMtkAbsent = "ERROR, MediaTek download engine is not available in this build!";
const char* const kQualcommAbsent = "ERROR, Qualcomm download engine is not available in this build!";

class AbsentMtkEngine : public IMtkEngine {
public:
    int Download_FW() override { return Refuse() ? 0 : 1; }
    bool Load_DA_File(const std::string&) override { return Refuse(); }
    bool JUDGE_SCAT_FILE(const std::string&, int*) override { return Refuse(); }
    bool Prepare_Download_Source(const std::string&, const std::string&, std::string*) override { return Refuse(); }
    bool Load_ROM_Files(const std::string&) override { return Refuse(); }
    bool LOAD_BIN_FILE() override { return Refuse(); }
    bool Get_Module_Flash_Name() override { return Refuse(); }
    bool Load_Nv_Type_File(int, const std::string&) override { return Refuse(); }
    bool Init_META() override { return Refuse(); }
    void Set_Debug_Log_Enable(bool) override {}

private:
    bool Refuse()
    {
        statusText = kMtkAbsent;
        Send_Status();
        return false;
    }
};

class AbsentQualcommEngine : public IQualcommEngine {
public:
    int Download_FW() override { return Refuse() ? 0 : 1; }
    bool Detect_BB_Chip(const std::string&) override { return Refuse(); }
    bool Scan_FW_Package_By_Chip(const std::string&) override { return Refuse(); }
    void Set_Work_Dir(const std::string&) override {}
    bool Check_FW_Files() override { return Refuse(); }
    bool Load_FW_Files() override { return Refuse(); }
    void Load_Com_Params() override {}
    void Close_Port() override {}

private:
    bool Refuse()
    {
        statusText = kQualcommAbsent;
        Send_Status();
        return false;
    }
};

class DefaultEngineFactory : public IEngineFactory {
public:
    std::unique_ptr<IMtkEngine> CreateMtk() override { return std::make_unique<AbsentMtkEngine>(); }
    std::unique_ptr<IQualcommEngine> CreateQualcomm() override { return std::make_unique<AbsentQualcommEngine>(); }
};

}  // namespace

std::unique_ptr<IEngineFactory> MakeDefaultEngineFactory()
{
    return std::make_unique<DefaultEngineFactory>();
}

}  // namespace corv::kestrow
