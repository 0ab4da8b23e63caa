// The robots of generation 1 and 2: the loop of the automation thread and the answers to each request.
#include "kestrow/frontend/multi_page_robot.h"

#include <cstring>

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/engines/mediatek/download_mtk.h"
#include "kestrow/frontend/multi_page_channels.h"
#include "kestrow/frontend/robot_protocol.h"

namespace corv::kestrow {

// Answers the state, cylinder, put and fail requests of a robot on a serial port. RobotLoop, on
// the automation thread, cuts one message at a time from the receive buffer, and
// HandleRobotRequest turns it into channel starts, state checks and a reply. The handler returns
// true once it has dealt with a request; that makes the message the last one, against which
// repeats are counted. A refused request gets no reply. RobotWrite sends nothing while the port is
// closed.
void MultiRobot::RobotWrite(const std::string& text)
{
    if (m_comRobot.IsOpen())
        m_comRobot.WriteDirect(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
}

void MultiRobot::SendRobotStop()
{
    RobotWrite("stop");
    std::this_thread::sleep_for(m_robotStopPause);
    RobotWrite("stop");
}

// Runs until a stop, a fail report, too many repeats or a port that does not open; true is
// returned only for the stop.
bool MultiRobot::RobotLoop(int generation)
{
    using Clock = std::chrono::steady_clock;
    auto finish = [&](bool ok) {
        if (ok) {
            RobotWrite("stop");
            std::this_thread::sleep_for(m_robotStopPause);
            RobotWrite("stop");
        } else {
            SendRobotStop();
        }
        m_comRobot.Close();
        m_page.PlainLog("机器人COM口监控关闭, 测试结束!");
        return ok;
    };
    if (!m_comRobot.Open()) {
        m_page.PlainLog("FAIL, 机器人COM口打开失败!");
        // finish works here too: RobotWrite checks the port, so no stop is sent when opening
        // failed.
        return finish(false);
    }
    m_page.PlainLog("机器人COM口监控打开");
    COM_THR_BUFFER& buffer = m_comRobot.recvBuffer;
    {
        // Bytes left from an earlier run are thrown away, so that an old request is not answered.
        std::lock_guard lock(buffer.mutex);
        std::memset(buffer.data, 0, sizeof buffer.data);
        buffer.count = 0;
    }
    // Removes n bytes from the front. The count is capped because a larger one would give memmove
    // a negative length, and it has to be memmove since the ranges can overlap. Setting the event
    // asks for the next read when none is pending, now that there is room.
    auto drop = [&](int n) {
        std::lock_guard lock(buffer.mutex);
        n = std::min(n, buffer.count);
        std::memmove(buffer.data, buffer.data + n, static_cast<std::size_t>(buffer.count - n));
        buffer.count -= n;
        if (m_comRobot.readPending.load() == 0)
            m_comRobot.hReadRequestEvent.Set();
    };
    std::string last;
    int repeats = 0;
    Clock::time_point partialSince{};
    bool partial = false;
    while (!m_page.m_bAutoStop) {
        while (!m_page.m_bAutoStop) {
            std::vector<std::uint8_t> front;
            {
                std::lock_guard lock(buffer.mutex);
                if (buffer.count < 4)
                    break;
                // Parsing works on a copy, so the lock is not held while a message is parsed,
                // logged and answered.
                front.assign(buffer.data, buffer.data + buffer.count);
            }
            const int count = static_cast<int>(front.size());
            const int kind = ParseRobotCmd(front.data(), count);
            if (kind == 0) {
                // No command starts at this byte, so the search moves on by one until it finds a
                // start or too little is left.
                drop(1);
                continue;
            }
            int consumed = 0;
            std::string message, error;
            RobotCut cut = ExtractUsefulData(front.data(), count, kind, &consumed, &message, &error);
            if (cut == RobotCut::Incomplete) {
                // The rest of the message may still be on its way: wait for it, for a while.
                if (!partial) {
                    partial = true;
                    partialSince = Clock::now();
                }
                // The first incomplete look starts the clock; breaking out leads to the pause and
                // another look. Past the limit the message counts as broken, so a message cut off
                // halfway cannot hold up the ones behind it.
                if (Clock::now() - partialSince < m_robotPartialLimit)
                    break;
                cut = RobotCut::Broken;
            }
            partial = false;
            if (cut == RobotCut::Broken) {
                if (!error.empty())
                    m_page.PlainLog(error);
                // Takes away the beginning of the broken message, so the next look does not meet
                // it again; the search byte by byte then passes over what is left.
                drop(3);
                std::this_thread::sleep_for(m_robotPause);
                continue;
            }
            drop(consumed);
            // Lower case comes before the comparison with last and before the parsers, so both see
            // one spelling. The inner cast keeps bytes above 127 from reaching tolower as negative
            // values, which would be undefined.
            if (generation == 2)
                for (char& c : message)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            m_page.PlainLog(Format_Text("%s (种类:%d, 长度:%d)", message.c_str(), kind, consumed));
            // last changes only when a request was dealt with. When such a message keeps coming,
            // repeats runs 1, 2, 3, 4 without a reply, 5 has it handled once more, as do 10, 15
            // and so on, and 30 ends the loop. A refused message that differs from last keeps
            // repeats at 0, so it is tried again each time the robot sends it.
            repeats = message == last ? repeats + 1 : 0;
            if (repeats % 5 == 0) {
                int code = 0, number = 0;
                std::string text;
                std::array<std::string, 8> products;
                bool parsed = false;
                switch (kind) {
                case ROBOT_STATE:
                    parsed = ParseStateRequest(message, &number);
                    code = ROBOT_CODE_STATE;
                    break;
                case ROBOT_GAS: parsed = ParseGasRequest(message, &number, &code); break;
                case ROBOT_PUT:
                    parsed = generation == 1 ? ParsePutRequest(message, &number, &code, &text)
                                             : ParsePutRequestGen2(message, &number, &code, &products);
                    break;
                case ROBOT_FAIL:
                    parsed = ParseFailReport(message, &number);
                    code = ROBOT_CODE_FAIL;
                    break;
                default: break;
                }
                if (!parsed) {
                    m_page.PlainLog("ERROR, Useful数据错误, 忽略!");
                } else {
                    if (HandleRobotRequest(generation, code, number, text, products))
                        last = message;
                    // A fail report that could be parsed ends the run, whatever the handler
                    // returned.
                    if (kind == ROBOT_FAIL)
                        return finish(false);
                }
            }
            if (repeats >= 30) {
                m_page.PlainLog("FAIL, 机器人指令无法处理, 超时!");
                return finish(false);
            }
        }
        m_page.PauseUnlessStopped(m_robotPause);
    }
    return finish(true);
}

bool MultiRobot::HandleRobotRequest(int generation, int code, int number, const std::string& text,
                                         const std::array<std::string, 8>& products)
{
    auto reply = [&](const std::string& r) {
        RobotWrite(r);
        m_page.PlainLog("[==>] " + r);
    };
    auto state = [&](int channel) { return m_page.m_nChannelState[static_cast<std::size_t>(channel - 1)].load(); };
    // Cylinder groups: generation 1 serves channels 1-4 and 5-8, generation 2 channels 1-5 and 6-10.
    const int groupSize = generation == 1 ? 4 : 5;
    switch (code) {
    case ROBOT_CODE_STATE:
        m_page.PlainLog(Format_Text("STATE [%d]", number));
        reply(Format_Text("state%d", number));
        return true;
    case ROBOT_CODE_GAS_UP: {
        m_page.PlainLog(Format_Text("[气缸%d], GASBIN_UP = %d", number, code));
        if (number == 3 && generation == 2) {
            reply(Format_Text("gasbin%dup", number));
            return true;
        }
        if (number != 1 && number != 2) {
            m_page.PlainLog(Format_Text("ERROR, 气缸开起的气缸号(%d)异常!", number));
            return false;
        }
        // Cylinder 2 gives (2 - 1) * 4 + 1 = 5 for generation 1, so channels 5 to 8, and (2 - 1) *
        // 5 + 1 = 6 for generation 2, so channels 6 to 10.
        const int first = (number - 1) * groupSize + 1;
        for (int n = first; n < first + groupSize; ++n)
            if (state(n) == CH_RUNNING)
                return false;  // the robot asks again once the downloads are over
        const std::string up = Format_Text("gasbin%dup", number);
        // Generation 1 logs the answer it builds and then the text it wrote.
        if (generation == 1)
            m_page.PlainLog("[==>] " + up);
        reply(up);
        return true;
    }
    case ROBOT_CODE_GAS_DOWN: {
        m_page.PlainLog(Format_Text("[气缸%d], GASBIN_DOWN = %d", number, code));
        if (generation == 2)
            return GasCylinderDownGen2(number);
        if (number != 1 && number != 2) {
            m_page.PlainLog(Format_Text("ERROR, 气缸关闭的气缸号(%d)异常!", number));
            return false;
        }
        const int first = (number - 1) * groupSize + 1;
        // Running channels are passed over, so a repeated request does not start a download twice.
        for (int n = first; n < first + groupSize; ++n)
            if (state(n) != CH_RUNNING)
                m_channels.Start(n);
        if (m_channels.m_nPlatform == FW_PLATFORM_INTEL)
            std::this_thread::sleep_for(m_intelStartPause);
        reply(Format_Text("gasbin%ddown", number));
        return true;
    }
    case ROBOT_CODE_PUT:
    case ROBOT_CODE_PUT_LAST: {
        if (generation == 1) {
            if (code == ROBOT_CODE_PUT)
                m_page.PlainLog(Format_Text("PUT_%d: NORM_%d, [%s]", number, code, text.c_str()));
            else
                m_page.PlainLog(Format_Text("PUT_%d: 最后的取操作_%d", number, code));
            // The robot names the channel by its index; one outside the ten is refused.
            if (number < 0 || number >= kChannels) {
                m_page.PlainLog(Format_Text("ERROR, 夹具号(%d)错误!", number + 1));
                return false;
            }
            const int channel = number + 1;
            const int s = state(channel);
            const char* status = "";
            if (s == CH_NO_FW || s == CH_NO_PORT || s == CH_MODULE_LOADED || s == CH_SCANNING) {
                status = "nn";
            } else if (s == CH_READY || s == CH_PASS || s == CH_FAIL) {
                // For number 3, which is channel 4, a failure is answered with put311 and a pass
                // or a ready channel with put301; the states above give put3nn. A running channel
                // falls to the error branch and gets no answer.
                status = s == CH_FAIL ? "11" : "01";
                const std::string shown = code == ROBOT_CODE_PUT ? text : std::string();
                m_page.Ui([&] { m_channels.OnStatusText(channel, shown); });
            } else {
                m_page.PlainLog(Format_Text("ERROR, %d号夹具状态(%d)异常!", number, s));
                return false;
            }
            reply(Format_Text("put%d%s", number, status));
            return true;
        }
        if (code == ROBOT_CODE_PUT) {
            for (int k = 1; k <= 5; ++k)
                m_page.PlainLog(Format_Text("PUT_%d: %d, [%s]", number, k, products[static_cast<std::size_t>(k - 1)].c_str()));
            m_page.PlainLog(Format_Text("PUT_%d: NORM_%d", number, code));
        } else {
            m_page.PlainLog(Format_Text("PUT_%d: 最后的取操作_%d", number, code));
        }
        if (number == 2) {
            reply("nextfixture");
            return true;
        }
        if (number != 0 && number != 1) {
            m_page.PlainLog(Format_Text("ERROR, 夹具号(%d)错误!", number + 1));
            return false;
        }
        const int first = number * 5 + 1;
        bool any = false;
        for (int n = first; n < first + 5; ++n)
            any = any || state(n) > CH_NO_PORT;
        // A fixture in which no channel is past CH_NO_PORT has nothing to load, so the robot is
        // sent on to the next one.
        if (!any) {
            reply("nextfixture");
            return true;
        }
        std::string failFlags;
        // One running channel refuses the whole fixture, because the answer describes all five
        // channels at once.
        for (int n = first; n < first + 5; ++n) {
            const int s = state(n);
            if (s == CH_RUNNING || s < CH_NO_FW || s > CH_FAIL) {
                m_page.PlainLog(Format_Text("ERROR, %d号夹具%d号下载通道状态(%d)异常!", number + 1, n, s));
                return false;
            }
            failFlags += s == CH_FAIL ? "1" : "0";
        }
        // The last put loads nothing, so the five load flags are 0: number 1 with only channel 8
        // failed gives put1, 00100 and 00000, sent as put10010000000.
        if (code == ROBOT_CODE_PUT_LAST) {
            reply(Format_Text("put%d%s00000", number, failFlags.c_str()));
            return true;
        }
        std::string loadFlags;
        for (int k = 1; k <= 5; ++k) {
            const int n = first + k - 1;
            const std::string& product = products[static_cast<std::size_t>(k - 1)];
            // An IMEI has 15 digits, so a shorter product cannot hold one; a channel not past
            // CH_NO_PORT gets no module either.
            bool load = product.size() >= 15 && state(n) > CH_NO_PORT;
            if (load) {
                std::string imei;
                if (!Get_Split_Item(product, ";", 0, &imei)) {
                    m_page.PlainLog(Format_Text("[下载通道%d] ERROR, 无IMEI数据!", n));
                    load = false;
                }
                // Stored before the reply goes out, so that it is in place when a cylinder request
                // starts the channel; through Ui, because this runs on the automation thread.
                m_page.Ui([&] { m_channels.m_strChannelImei[static_cast<std::size_t>(n - 1)] = imei; });
                if (load)
                    m_page.AutoLog(Format_Text("[下载通道通道%d] IMEI数据 = %s", n, imei.c_str()));
            }
            loadFlags += load ? "1" : "0";
        }
        // Failure flags come first, then load flags: with channel 8 failed and usable products for
        // channels 6 and 7 only, number 1 is answered with put10010011000.
        reply(Format_Text("put%d%s%s", number, failFlags.c_str(), loadFlags.c_str()));
        return true;
    }
    case ROBOT_CODE_FAIL: {
        m_page.PlainLog(Format_Text("FAIL [%d]", number));
        m_page.PlainLog(Format_Text("FAIL, 错误代码=%d", number));
        SendRobotStop();
        // Code 14 alone gets the text that asks for new material to be loaded.
        const std::string text2 = number == 14 ? Format_Text("测试结束, 代码:%d, 需要重新上料!", number)
                                               : Format_Text("FAIL, 报错, 错误代码: %d", number);
        m_page.PlainLog(text2);
        m_page.Ui([&] { m_page.Box(text2); });
        return true;
    }
    default: return false;
    }
}

// Generation 2: cylinder 1 starts channels 1-5, cylinder 2 channels 6-10, cylinder 3 serves none; each step
// of the answer is logged, so that a robot left waiting shows where the page stopped.
bool MultiRobot::GasCylinderDownGen2(int number)
{
    m_page.PlainLog(Format_Text("gasbin down ( %d )", number));
    // Cylinder 3 matches neither branch: no channel is started, but the robot still gets its
    // answer below.
    if (number == 1 || number == 2) {
        if (number == 1)
            m_page.PlainLog("gasbin down start");
        const int first = (number - 1) * 5 + 1;
        for (int n = first; n < first + 5; ++n)
            if (m_page.m_nChannelState[static_cast<std::size_t>(n - 1)].load() != CH_RUNNING)
                m_channels.Start(n);
        if (number == 1)
            m_page.PlainLog("gasbin down end");
        if (m_channels.m_nPlatform == FW_PLATFORM_INTEL)
            std::this_thread::sleep_for(m_intelStartPause);
    } else if (number != 3) {
        m_page.PlainLog(Format_Text("ERROR, 气缸关闭的气缸号(%d)异常!", number));
        return false;
    }
    m_page.PlainLog("gasbin down 1");
    const std::string reply = Format_Text("gasbin%ddown", number);
    m_page.PlainLog("gasbin down 2");
    RobotWrite(reply);
    m_page.PlainLog("[==>] " + reply);
    m_page.PlainLog("gasbin down 3");
    return true;
}

}  // namespace corv::kestrow
