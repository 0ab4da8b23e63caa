// The module's SMS service for tests: message storage in SIM ("SM") and module ("ME") memory, text and PDU
// mode (AT+CMGF), the character sets GSM, IRA, HEX and UCS2 (AT+CSCS), header values (AT+CSDH), text
// parameters (AT+CSMP), the service centre (AT+CSCA), storage selection (AT+CPMS), sending after the "> "
// prompt (AT+CMGS, ended by Ctrl+Z, dropped by Esc), reading (AT+CMGR), listing (AT+CMGL), deleting
// (AT+CMGD, the maker's AT+JMGDA), writing to storage (AT+CMGW in text and PDU mode), sending from storage
// (AT+CMSS) and new-message notices (+CMTI).
//
// Messages are kept as the test gives them: the text-mode fields, and the PDU line that PDU mode shows.
// Messages the module writes itself (AT+CMGW, ReceiveText) carry both forms: it builds the PDU of a text
// (SMS-SUBMIT for a written one, SMS-DELIVER for a received one) and reads the text of a written PDU with
// its own small codec, never with the code under test. A message sent with AT+CMGS is not stored, as on a
// module; AT+CMGW stores one.
#pragma once

#include "tools/modem-sim/modem_sim.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace corv::modemsim {

struct SmsRecord {
    int status = 0;        // 0 REC UNREAD, 1 REC READ, 2 STO UNSENT, 3 STO SENT
    std::string number;    // originator or destination, e.g. "+8613800000000"
    std::string scts;      // "24/12/14,10:20:30+32" for received messages, empty for stored ones
    std::string text;      // UTF-8
    std::string pdu;       // the PDU-mode form (SMSC part included); may be empty
};

// A message the module sent.
struct SmsSubmitted {
    bool pduMode = false;
    std::string number;   // decoded from the character set
    std::string text;     // decoded from the character set (text mode) or the PDU hex as received
    std::string charset;  // AT+CSCS at the time
    std::string csmp;     // the AT+CSMP parameters at the time
    std::string raw;      // the bytes between the prompt and Ctrl+Z; the stored PDU of one sent from storage
    int storedIndex = -1;  // AT+CMSS: the index it was sent from (number and text as stored, or the number given)
};

class SmsModule {
public:
    // Commands (regular expressions, as in a scenario row) answered with ERROR / never answered.
    std::vector<std::string> failing;
    std::vector<std::string> silent;
    std::string smsc = "+8613800100500";
    std::size_t capacity = 50;
    // The module answers Ctrl+Z with this instead of "+CMGS: <mr>" and OK, when set.
    std::string submitError;

    // Installs the module's rows in front of the simulator's other rows.
    void Install(ModemSim& sim);

    // Stores a message at the lowest free index of the storage and returns the index (-1 when full).
    int Store(const std::string& storage, SmsRecord record);
    // Stores a received message and announces it with "+CMTI: "<storage>",<index>".
    int Deliver(ModemSim& sim, SmsRecord record, const std::string& storage = "SM");
    // A message from `number` arrives now: stored in "SM" as REC UNREAD with its text and its SMS-DELIVER
    // PDU (7-bit when the text fits the GSM alphabet's ASCII part, else UCS2), and announced with +CMTI.
    int ReceiveText(ModemSim& sim, const std::string& number, const std::string& text);
    // A message written for `number` and not sent: stored in `storage` as STO UNSENT with its text and its
    // SMS-SUBMIT PDU (coded as ReceiveText codes). AT+CMSS sends it; it is then STO SENT.
    int StoreUnsent(const std::string& number, const std::string& text, const std::string& storage = "SM");

    std::map<int, SmsRecord> Messages(const std::string& storage = "SM") const;
    std::vector<SmsSubmitted> Submitted() const;
    int Mode() const;

private:
    void OnSubmit(ModemSim& sim, const std::string& raw, bool pduMode, const std::string& number);
    std::string Header(int index, const SmsRecord& r, bool listing) const;
    std::string Encode(const std::string& text) const;
    std::string DecodeText(const std::string& text) const;
    // The "> " prompt, then the text up to Ctrl+Z handed to `done` (Esc drops it and answers OK).
    // In text mode with the GSM character set an ESC followed by a code of the extension table is that
    // character, not a cancel.
    void CollectText(ModemSim& sim, bool textMode, std::function<void(ModemSim&, const std::string&)> done);

    mutable std::mutex m_lock;
    std::map<std::string, std::map<int, SmsRecord>> m_stores{{"SM", {}}, {"ME", {}}};
    std::string m_mem1 = "SM";
    int m_mode = 0;  // AT+CMGF
    std::string m_charset = "GSM";
    bool m_headerValues = false;
    std::string m_csmp = "17,167,0,0";
    int m_reference = 0;
    std::vector<SmsSubmitted> m_submitted;
};

}  // namespace corv::modemsim
