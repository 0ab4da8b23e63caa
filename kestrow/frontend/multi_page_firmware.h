// The firmware load of the ten-channel page into all ten channels, by platform, and the image list it shows.
#pragma once

#include <string>

#include "kestrow/frontend/fw_platform.h"
#include "kestrow/frontend/multi_page_context.h"

namespace corv::kestrow {

class MultiChannels;
class MultiSettings;

class MultiFirmware {
public:
    MultiFirmware(MultiPageContext& page, MultiSettings& settings, MultiChannels& channels)
        : m_page(page), m_settings(settings), m_channels(channels)
    {
    }

    bool m_bFillingList = false;  // while the image list is filled, its ticks are not the user's

    // Loads the chosen firmware (which must be `expectedFw` when the line checks orders).
    bool LoadFirmware(const std::string& expectedFw);

private:
    bool LoadFirmwareMtk();
    bool LoadFirmwareQualcomm();
    bool LoadFirmwareRda();
    bool LoadFirmwareIntel();
    bool LoadFirmwareNbIot();
    void ShowMtkImageList(int mode);
    void ShowQualcommImageList();
    void AddImageRow(const std::string& name, const std::string& path, bool checked);
    void SendStatusAll(const std::string& text);
    void ResultColorAll(int color);

    MultiPageContext& m_page;
    MultiSettings& m_settings;
    MultiChannels& m_channels;
    std::string m_strDaFile;
    int m_nNvType = 0;
    bool m_bInsideFlash = false;
    int m_nOpType = 0;
};

}  // namespace corv::kestrow
