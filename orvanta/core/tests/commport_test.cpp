/*
 * Opens serial ports through OpenCommport with a simulated modem in place of hardware, and checks
 * the attached port, the trace lines and the error text. An environment variable per port number
 * leads COM<n> to the simulator's slave path. Replies come back as messages to the rig, which
 * hands each block to the receive path; the AT channel's wait sees them because both share the
 * same buffers and wakeup.
 */
#include "orvanta/core/commport.h"

#include "orvanta/core/tests/at_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace std::chrono_literals;

namespace corv {
namespace {

using Strings = std::vector<std::string>;

// The page host's side of the real port: COM<n> points at the simulator, received blocks arrive as
// WM_PORT_RXDATA and go through the receive path to the waits.
struct CommportRig {
    explicit CommportRig(int portNr) : var("CORV_PORT_COM" + std::to_string(portNr))
    {
        // On failure sim stays null and the variable unset, so a test that needs the modem asserts
        // rig.sim first.
        auto opened = modemsim::ModemSim::Open();
        if (opened) {
            sim = std::move(*opened);
            setenv(var.c_str(), sim->SlavePath().c_str(), 1);
        }
        deps.owner = &owner;
        deps.messageBox = [this](const std::string& text) { boxes.push_back(text); };
        deps.debugTrace = [this](const std::string& line) { traces.push_back(line); };
    }
    ~CommportRig()
    {
        // The engine lets go of the port before the rig drops its own reference to it.
        engine.DetachPort();
        port.reset();
        unsetenv(var.c_str());
    }

    LRESULT OnMessage(const Message& m)
    {
        if (m.id == WM_PORT_RXDATA) {
            CSerialPort* p = current.load();
            if (p) {
                // As the page host does: the block is handled in place, then released to the monitor.
                receive.OnPortRxData(RxBlockView(*p, m.wParam));
                // Set only after OnPortRxData returns, since the view reads the port's own block.
                p->m_hRxBufferFree.Set();
            }
        }
        return 1;
    }

    std::string var;
    std::unique_ptr<modemsim::ModemSim> sim;
    testing::AppRxBuffers buffers;
    RxWakeup wakeup;
    SendEngine engine{SendEngineDeps{}};
    ReceivePath receive{[this] {
        ReceivePathSinks s;
        s.buffers = &buffers;
        s.wakeup = &wakeup;
        return s;
    }()};
    AtChannel channel{engine, buffers, wakeup};
    // Null until the test stores the opened port; blocks that arrive before that are ignored.
    std::atomic<CSerialPort*> current{nullptr};
    DirectTarget owner{[this](const Message& m) { return OnMessage(m); }};
    OpenCommportDeps deps;
    Strings boxes;
    Strings traces;
    std::shared_ptr<SerialAtPort> port;
};

TEST(Commport, OpensAppliesParityAndCarriesATraffic)
{
    CommportRig rig(120);
    ASSERT_TRUE(rig.sim);
    rig.port = OpenCommport(rig.engine, rig.deps, 120, 115200, 8, 1, 2, 0, 2048);
    ASSERT_NE(rig.port, nullptr) << (rig.boxes.empty() ? "" : rig.boxes[0]);
    // Must precede SendAndWait, or OnMessage would drop the reply and the wait could not see OK.
    rig.current = &rig.port->Port();
    EXPECT_TRUE(rig.engine.HasPort());
    EXPECT_EQ(rig.port->Port().m_nParity, 'E') << "the stored parity is applied";
    // Comparing the whole list also fixes the order 1, 3, 2.
    EXPECT_EQ(rig.traces, (Strings{"Corvane:OpenCommport()  1\n", "Corvane:OpenCommport()  3\n",
                                   "Corvane:OpenCommport()  2\n"}));
    std::string reply;
    EXPECT_EQ(rig.channel.SendAndWait(nullptr, "AT", &reply, "OK", "ERROR", 2000ms), SAW_OK);
    EXPECT_EQ(reply, "AT\r\n\r\nOK\r\n");
    EXPECT_TRUE(rig.boxes.empty());
}

TEST(Commport, ParityLetters)
{
    EXPECT_EQ(ParityLetter(0), 'N');
    EXPECT_EQ(ParityLetter(1), 'O');
    EXPECT_EQ(ParityLetter(2), 'E');
    // A code outside 0 to 2 falls back to no parity.
    EXPECT_EQ(ParityLetter(3), 'N');
}

TEST(Commport, AMissingPortIsReportedAndNothingIsAttached)
{
    CommportRig rig(121);
    // Undoes the constructor's redirection, so the open falls through to the system device.
    unsetenv(rig.var.c_str());
    rig.port = OpenCommport(rig.engine, rig.deps, 121, 115200, 8, 1, 0, 0, 2048);
    EXPECT_EQ(rig.port, nullptr);
    EXPECT_FALSE(rig.engine.HasPort());
    // Device numbers start at zero, so COM121 becomes ttyS120.
    EXPECT_EQ(rig.boxes, Strings{"This serial port 'COM121' is not connected to module or has been used !\n"
                                 "Please check the module and serial cable!\n"
                                 "(open /dev/ttyS120: No such file or directory)"})
        << "the system's reason follows the message";
}

}  // namespace
}  // namespace corv
