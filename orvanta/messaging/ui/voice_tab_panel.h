// The voice call page's window of module family 2: the call control above, and below a folder-tab strip
// with "Common" (audio mode, loudspeaker volume, side-tone gain, uplink mute) and "Special" (the module's
// digital audio interface). The audio commands of these pages are fixed texts.
#pragma once

#include "orvanta/messaging/ui/voice_services.h"
#include "orvanta/messaging/voice/audio_command_set.h"

#include <wx/panel.h>

#include <memory>
#include <string_view>

class wxCheckBox;
class wxChoice;
class wxStaticBox;

namespace corv {

class CCallControlPanel;

namespace controls {
class CFolderTabCtrl;
class CNumEdit;
class CNumSpinCtrl;
}  // namespace controls

class CAudioSettingPage : public wxPanel {
public:
    enum {
        IDC_AUDIO_MODE = 1041, IDC_MODE_GET = 1577, IDC_MODE_SET = 1578, IDC_VOLUME_SPIN = 1035,
        IDC_VOLUME = 1140, IDC_VOLUME_GET = 1143, IDC_VOLUME_SET = 1144, IDC_SIDE_TONE_SPIN = 1037,
        IDC_SIDE_TONE = 1142, IDC_SIDE_TONE_GET = 1145, IDC_SIDE_TONE_SET = 1147, IDC_MUTE = 1341,
        // hidden: the microphone gain with its group and buttons, and "Silent mode"
        IDC_MIC_SPIN = 1038, IDC_MIC = 1046, IDC_MIC_GROUP = 1434, IDC_MIC_GET = 1146, IDC_MIC_SET = 1148,
        IDC_SILENT = 1028, IDC_MODE_GROUP = 1431, IDC_VOLUME_GROUP = 1432, IDC_SIDE_TONE_GROUP = 1433,
    };

    CAudioSettingPage(wxWindow* parent, VoicePageServices services);

    wxCheckBox* MuteBox() const { return m_mute; }
    // WM_AUDIO_VALUE: 0 volume, 1 side tone, 2 the (hidden) microphone gain; 0 for another field.
    long OnAudioValue(unsigned long field, long value);
    // WM_AUDIO_VALUE sent to the page from any thread: returns once the page's thread has set the field, with
    // the handler's result (0 also when the page is closing).
    long SendAudioValue(unsigned long field, long value);

private:
    void Queue(const std::string& command, void (CAudioSettingPage::*done)(const std::string& reply));
    void AudioModeJobDone(const std::string& reply);
    void VolumeJobDone(const std::string& reply);
    void SideToneJobDone(const std::string& reply);

    VoicePageServices m_services;
    wxChoice* m_mode = nullptr;
    controls::CNumSpinCtrl* m_spins[3] = {};  // volume, side tone, microphone
    wxCheckBox* m_mute = nullptr;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

class CAudioInterfacePage : public wxPanel {
public:
    enum {
        IDC_IO = 1032, IDC_FSYNC = 1034, IDC_CLOCK = 1039, IDC_FORMAT = 1040, IDC_MODE = 1033, IDC_DAI_GET = 1575,
        IDC_DAI_SET = 1576, IDC_DAI_GROUP = 1430,
    };

    CAudioInterfacePage(wxWindow* parent, VoicePageServices services);

private:
    void DaiJobDone(const std::string& reply);

    VoicePageServices m_services;
    wxChoice* m_io = nullptr;
    wxChoice* m_fsync = nullptr;
    wxChoice* m_clock = nullptr;
    wxChoice* m_format = nullptr;
    wxChoice* m_mode = nullptr;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

class CVoiceCallTabPanel : public wxPanel {
public:
    enum {
        IDC_TABS = 1402, IDC_AUDIO_AREA = 1585,
        // hidden, without a function
        IDC_DTMF = 1321, IDC_MIC_GROUP = 1434, IDC_MIC_SPIN = 1038, IDC_MIC = 1046, IDC_MIC_GET = 1146,
        IDC_MIC_SET = 1148,
    };

    CVoiceCallTabPanel(wxWindow* parent, VoicePageServices services);

    CCallControlPanel* CallControl() const { return m_control; }
    CAudioSettingPage* SettingPage() const { return m_setting; }
    CAudioInterfacePage* InterfacePage() const { return m_interface; }
    controls::CFolderTabCtrl* Tabs() const { return m_tabs; }
    // A complete received line (UI thread).
    void OnRxLine(std::string_view line);
    const AudioCommandSet* CommandSet() const { return m_set; }

private:
    void OnTab(int index);

    const AudioCommandSet* m_set = nullptr;
    CCallControlPanel* m_control = nullptr;
    controls::CFolderTabCtrl* m_tabs = nullptr;
    CAudioSettingPage* m_setting = nullptr;
    CAudioInterfacePage* m_interface = nullptr;
};

}  // namespace corv
