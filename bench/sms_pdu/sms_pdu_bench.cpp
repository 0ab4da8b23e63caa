// Encode + decode round trips of full-length messages: 160 characters in the GSM alphabet (with
// extension characters) and 70 UCS2 characters. Prints messages per second; one message is one
// encode and one decode.
#include "orvanta/messaging/sms/sms_pdu.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double MessagesPerSecond(const corv::SmsPduParam& message)
{
    const auto budget = std::chrono::milliseconds(1000);
    const auto start = Clock::now();
    long count = 0;
    size_t sink = 0;
    while (Clock::now() - start < budget) {
        for (int i = 0; i < 256; ++i) {
            auto pdu = corv::EncodeSmsPdu(message);
            auto back = corv::DecodeSmsPdu(*pdu);
            if (!back || back->TpUd != message.TpUd) {
                std::fprintf(stderr, "round trip failed\n");
                std::exit(1);
            }
            sink += back->TpUd.size();
        }
        count += 256;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return sink ? count / seconds : 0;
}

}  // namespace

int main()
{
    corv::SmsPduParam gsm;
    gsm.Sca = "+8613800100500";
    gsm.Tpa = "+8613912345678";
    gsm.TpDcs = 0;
    // 143 single-septet characters and 8 extension characters (two septets each) plus "x": 160 septets.
    for (int i = 0; i < 143; ++i) gsm.TpUd += "The quick @brown fox "[i % 21];
    gsm.TpUd += "{[x]}~^|\\";

    corv::SmsPduParam ucs2 = gsm;
    ucs2.TpDcs = 8;
    ucs2.TpUd.clear();
    for (int i = 0; i < 69; ++i) ucs2.TpUd += "\xE4\xBD\xA0";
    ucs2.TpUd += "!";

    const double gsmRate = MessagesPerSecond(gsm);
    const double ucs2Rate = MessagesPerSecond(ucs2);
    // Harmonic mean: the rate of a stream that alternates the two kinds.
    const double mixed = 2.0 / (1.0 / gsmRate + 1.0 / ucs2Rate);
    std::printf("BENCH sms_pdu_gsm7_160_messages_per_s %.0f msg/s\n", gsmRate);
    std::printf("BENCH sms_pdu_ucs2_70_messages_per_s %.0f msg/s\n", ucs2Rate);
    std::printf("BENCH sms_pdu_messages_per_s %.0f msg/s\n", mixed);
    return 0;
}
