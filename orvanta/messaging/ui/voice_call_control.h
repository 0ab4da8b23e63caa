// The call control that both voice pages show: the number box, the keypad, CALL (or Answer), End (or
// Decline), C, and the call status line, with the call-list poll (timer 111). The call rules live in
// VoiceCallControl; this window shows them and forwards the user's actions, the received lines and, from
// the job thread, the replies of its jobs.
#pragma once

#include "orvanta/messaging/ui/voice_services.h"
#include "orvanta/messaging/voice/voice_call.h"

#include <wx/panel.h>
#include <wx/timer.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class wxStaticText;

namespace corv {

namespace controls {
class CIconButton;
class CShadeButton;
class CPhoneNumberRichEdit;
}  // namespace controls

class CCallControlPanel : public wxPanel, private VoiceCallActions {
public:
    enum {
        IDC_NUMBER = 1150, IDC_STATUS = 1322, IDC_KEY_1 = 1096, IDC_KEY_2 = 1097, IDC_KEY_3 = 1098,
        IDC_KEY_4 = 1099, IDC_KEY_5 = 1006, IDC_KEY_6 = 1007, IDC_KEY_7 = 1008, IDC_KEY_8 = 1009, IDC_KEY_9 = 1010,
        IDC_KEY_STAR = 1012, IDC_KEY_ZERO = 1013, IDC_KEY_HASH = 1014, IDC_CALL = 1100, IDC_END = 1011,
        IDC_CLEAR = 1101,
    };

    CCallControlPanel(wxWindow* parent, VoiceCallControl::Page page, VoicePageServices services);
    ~CCallControlPanel() override;

    // The "Mute on" box of the page: enabled only while a call is active, unticked when it ends.
    void SetMuteBox(std::function<void(bool enable)> enable, std::function<void()> untick);
    // Runs on the dial worker before the dial (the audio read-back of the call page), under the busy flag.
    void SetBeforeDial(std::function<void()> work) { m_beforeDial = std::move(work); }

    // A complete received line (UI thread).
    void OnRxLine(std::string_view line) { m_control.OnRxLine(line); }

    VoiceCallState CallState() const { return m_control.State(); }
    bool Polling() const { return m_control.Polling(); }
    wxTimer& CallListTimer() { return m_timer; }
    // The dial worker has ended.
    bool Dialling() const { return m_dialling.load(); }

private:
    // VoiceCallActions
    void EnableCall(bool enable) override;
    void SetCaptions(std::string_view call, std::string_view end) override;
    void EnableMute(bool enable) override;
    void UntickMute() override;
    void ShowStatus(bool show) override;
    void SetStatusText(const std::string& text) override;
    void SetNumber(const std::string& number) override;
    void StartCallListTimer() override;
    void KillCallListTimer() override;
    void QueueCallList() override;

    void OnKey(const wxString& text);
    void OnClear();
    void OnCall();
    void OnEnd();
    void Dial();
    void Enqueue(const std::string& command,
                 void (VoiceCallControl::*done)(const std::string& reply, int result));
    // Runs fn on the UI thread while this window exists.
    void OnUi(std::function<void()> fn);

    VoicePageServices m_services;
    VoiceCallControl m_control;
    controls::CPhoneNumberRichEdit* m_number = nullptr;
    wxStaticText* m_status = nullptr;
    controls::CShadeButton* m_call = nullptr;
    controls::CShadeButton* m_end = nullptr;
    controls::CShadeButton* m_clear = nullptr;
    controls::CIconButton* m_zero = nullptr;
    wxTimer m_timer;
    std::function<void(bool)> m_muteEnable;
    std::function<void()> m_muteUntick;
    std::function<void()> m_beforeDial;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::atomic<bool> m_dialling{false};
    std::thread m_worker;
};

}  // namespace corv
