// Datagrams sent back to back over the open link, on the program's own path: the dial client writes through
// the page host's send engine into the port object, whose monitor works through the queue while the driver
// is full, and received blocks reach the client on a thread of their own, as on the user-interface thread.
// The simulated module's PPP peer takes the frames apart with its own code; every datagram must arrive whole,
// once and in order, at the speed the benchmark reaches.
#include "bench/support/owner_thread.h"
#include "orvanta/core/page_host_port.h"
#include "orvanta/dataconn/ppp/ppp_dial.h"
#include "tools/modem-sim/ppp_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace corv {
namespace {

TEST(PppBurst, BackToBackDatagramsArriveWholeAndInOrder)
{
    constexpr int kPort = 153;
    modemsim::PppPeerScript script;
    script.echoUdp = false;
    script.probeOpenLink = false;
    modemsim::PppPeer peer(script);
    auto sim = modemsim::ModemSim::Open();
    ASSERT_TRUE(sim);
    peer.Install(**sim);
    ::setenv(("CORV_PORT_COM" + std::to_string(kPort)).c_str(), (*sim)->SlavePath().c_str(), 1);

    std::unique_ptr<PppClient> client;
    bench::OwnerThread ui;
    PageHostPortDeps deps;
    deps.makeOwner = bench::OwnerOn(ui);
    deps.send.display = [](int, std::string_view) {};
    deps.receive.display = [](int, std::string_view) {};
    deps.receive.pppOnline = [] { return true; };
    deps.receive.pppFeed = [&](std::string_view bytes) { client->OnReceived(bytes); };
    std::vector<std::string> boxes;
    deps.messageBox = [&](const std::string& text) { boxes.push_back(text); };
    PageHostPort port(std::move(deps));
    ASSERT_EQ(port.OpenCommport(kPort, 115200, 8, 1, 0, 0, 2048), 1);

    PppClientIo io;
    io.sendCommand = [&](const std::string& text, bool crlf) {
        (void)port.Engine().SendCommand(text, SendMode::Text, crlf);
    };
    io.sendBytes = [&](std::string_view octets) { (void)port.Engine().SendBytes(octets); };
    PppTimings timings;
    timings.finalQuiet = 200ms;
    client = std::make_unique<PppClient>(std::move(io), timings);
    std::atomic<int> busy{1};
    ASSERT_EQ(client->Dial({"", "", PPP_AUTH_AUTO, 0, "AT+CGDCONT=1,\"IP\",\"cmnet\""}, &busy),
              PppDialOutcome::Online);
    const std::size_t before = peer.DatagramCount();

    // Payloads of every octet value, flags and escapes among them, in sizes from one octet to more than
    // one piece of the send engine, so the driver fills and the port's queue takes over.
    const std::size_t sizes[] = {1, 2, 3, 64, 255, 700, 900};
    constexpr int kCount = 2400;
    std::vector<std::string> sent;
    sent.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
        // Full-size datagrams wait out the engine's pause after their first piece: only the last few.
        const std::size_t size = i >= kCount - 3 ? kUdpMaxPayload : sizes[std::size_t(i) % std::size(sizes)];
        std::string payload(size, '\0');
        for (std::size_t j = 0; j < size; ++j)
            payload[j] = char((std::size_t(i) * 31 + j * 7) & 0xFF);
        ASSERT_TRUE(client->SendUdp({{10, 64, 64, 2}, {192, 168, 1, 20}, 4321, 6004, payload})) << i;
        sent.push_back(std::move(payload));
    }

    EXPECT_TRUE(peer.WaitForDatagrams(before + kCount, 60s));
    const auto got = peer.Datagrams();
    ASSERT_EQ(got.size(), before + kCount);
    EXPECT_EQ(peer.BadFrames(), 0);
    for (int i = 0; i < kCount; ++i) {
        const auto& d = got[before + std::size_t(i)];
        ASSERT_EQ(d.payload, sent[std::size_t(i)]) << "datagram " << i;
        EXPECT_TRUE(d.checksumsGood) << "datagram " << i;
        EXPECT_EQ(std::uint16_t(d.identification - got[before].identification), std::uint16_t(i)) << "datagram " << i;
    }
    EXPECT_TRUE(boxes.empty());
    port.CloseCommport();
}

}  // namespace
}  // namespace corv
