// The voice call page's window of module families 0 and 1: the call control above, the audio settings of
// the module below (channel, volume, side-tone gain, microphone gains, uplink and ring-tone mute), each
// command taken from the module's audio command set.
#pragma once

#include "orvanta/messaging/ui/voice_services.h"
#include "orvanta/messaging/voice/audio_command_set.h"

#include <wx/panel.h>

#include <string_view>

class wxCheckBox;
class wxRadioButton;

namespace corv {

class CCallControlPanel;

namespace controls {
class CIconButton;
class CNumEdit;
class CNumSpinCtrl;
class CShadeButton;
}  // namespace controls

class CVoiceCallPanel : public wxPanel {
public:
    enum {
        IDC_MUTE = 1341, IDC_SILENT = 1028, IDC_MAIN = 1323, IDC_AUX = 1029, IDC_HANDS_FREE = 1030,
        IDC_CHANNEL_GET = 1005, IDC_VOLUME_SPIN = 1035, IDC_VOLUME = 1140, IDC_VOLUME_SET = 1143,
        IDC_SIDE_TONE_SPIN = 1037, IDC_SIDE_TONE = 1142, IDC_SIDE_TONE_SET = 1145, IDC_MIC_SPIN = 1038,
        IDC_MIC = 1046, IDC_MIC2_SPIN = 1036, IDC_MIC2 = 1141, IDC_MIC_SET = 1146,
        // hidden, without a function
        IDC_HIDDEN_1001 = 1001, IDC_HIDDEN_1026 = 1026, IDC_HIDDEN_1044 = 1044, IDC_HIDDEN_1045 = 1045,
        IDC_HIDDEN_1102 = 1102, IDC_HIDDEN_1144 = 1144, IDC_HIDDEN_1147 = 1147, IDC_HIDDEN_1148 = 1148,
        IDC_HIDDEN_1149 = 1149, IDC_DTMF = 1321, IDC_AUDIO_GROUP = 1430,
    };

    CVoiceCallPanel(wxWindow* parent, VoicePageServices services);
    ~CVoiceCallPanel() override;

    CCallControlPanel* CallControl() const { return m_control; }
    // A complete received line (UI thread).
    void OnRxLine(std::string_view line);
    // WM_MODULE_IDENTIFIED: the module's set and field ranges again.
    void OnModuleIdentified();
    // WM_AUDIO_VALUE: a value for one of the four numeric fields; 0 for another field.
    long OnAudioValue(unsigned long field, long value);
    const AudioCommandSet* CommandSet() const { return m_set; }
    // The first marked channel button (0 Main, 1 Auxiliary earphone, 2 Hands free), -1 for none.
    int SelectedChannel() const;
    bool ReadingBack() const { return m_readingBack.load(); }
    // The page is shown: the channel buttons are usable unless the module's line has no channel command.
    void OnShown();

private:
    void RefreshAudioControls();
    void SelectChannel(int channel);
    void OnChannel(int channel);
    void OnChannelGet();
    void OnMicrophoneGain();
    void Queue(const std::string& command);
    void RunReadback();
    int Family() const;
    int Subtype() const;

    VoicePageServices m_services;
    const AudioCommandSet* m_set = nullptr;
    CCallControlPanel* m_control = nullptr;
    wxCheckBox* m_mute = nullptr;
    wxCheckBox* m_silent = nullptr;
    wxRadioButton* m_channels[3] = {};
    wxRadioButton* m_noChannel = nullptr;
    controls::CIconButton* m_channelGet = nullptr;
    controls::CNumSpinCtrl* m_spins[4] = {};  // volume, side tone, microphone, second microphone
    controls::CNumEdit* m_edits[4] = {};
    controls::CShadeButton* m_volumeSet = nullptr;
    controls::CShadeButton* m_sideToneSet = nullptr;
    controls::CShadeButton* m_micSet = nullptr;
    std::atomic<bool> m_readingBack{false};
    std::thread m_readback;
};

}  // namespace corv
