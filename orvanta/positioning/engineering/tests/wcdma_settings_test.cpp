// WCDMA settings: query readers, the commands of each Set button, and a query against the module
// simulator (replies composed in the shape of the module's answers).
#include "orvanta/positioning/engineering/wcdma_settings.h"

#include "orvanta/core/tests/at_test_support.h"

#include <gtest/gtest.h>

namespace corv {
namespace {

using modemsim::ScenarioRow;
using Strings = std::vector<std::string>;

// The table runs the readers that map a value to a button index; the checks after it cover the
// switches and the APN, which share one settings object so that unchanged values can be seen.
TEST(WcdmaReaders, RadioGroupsAndSwitches)
{
    using Reader = int (*)(const std::string&, WcdmaSettings*);
    struct Row {
        const char* name;
        Reader reader;
        std::string reply;
        // The pointer selects the one member that the row's reader is expected to write.
        int WcdmaSettings::*group;  // null: check the booleans instead
        int want;
    };
    // The wanted number is a button index, not the module's value: HSDPA category 8 is button 1,
    // and +CGSMS 0 is button 3 because those buttons run from 3 down to 0. A line with no usable
    // value gives -1, while a reply without the line leaves the group alone.
    const Row rows[] = {
        {"R7", ParseRrcReply, "\r\n+JCFG: \"rrc\",3\r\n\r\nOK\r\n", &WcdmaSettings::release, 3},
        {"release without a value unchecks", ParseRrcReply, "+JCFG: \"rrc\"\r\n", &WcdmaSettings::release, -1},
        {"no line keeps the group", ParseRrcReply, "\r\nOK\r\n", &WcdmaSettings::release, 1},
        {"Cat8", ParseHsdpaCatReply, "+JCFG: \"hsdpacat\",8\r\n", &WcdmaSettings::hsdpaCategory, 1},
        {"HSDPA 7 has no button", ParseHsdpaCatReply, "+JCFG: \"hsdpacat\",7\r\n", &WcdmaSettings::hsdpaCategory,
         -1},
        {"HSUPA Cat6", ParseHsupaCatReply, "+JCFG: \"hsupacat\", 6\r\n", &WcdmaSettings::hsupaCategory, 1},
        {"combined mode", ParseServiceDomainReply, "+JCFG: \"servicedomain\",2\r\n", &WcdmaSettings::serviceDomain,
         2},
        {"SMS over PS only", ParseCgsmsReply, "\r\n+CGSMS: 0\r\n\r\nOK\r\n", &WcdmaSettings::smsDomain, 3},
        {"SMS CS preferred", ParseCgsmsReply, "+CGSMS: 3\r\n", &WcdmaSettings::smsDomain, 0},
        {"SMS empty value", ParseCgsmsReply, "+CGSMS: \r\n", &WcdmaSettings::smsDomain, -1},
        {"SMS unknown value", ParseCgsmsReply, "+CGSMS: 7\r\n", &WcdmaSettings::smsDomain, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WcdmaSettings s;
        // A start value of 1 lets the row without a matching line show that the group was kept.
        s.*row.group = 1;
        EXPECT_EQ(row.reader(row.reply, &s), 1);
        EXPECT_EQ(s.*row.group, row.want);
    }

    // The three switch readers accept the same "+JNVR:" line, so the item number isn't checked in
    // the reply; which box changes depends on the reader called.
    WcdmaSettings s;
    ParseIntegrityReply("\r\n+JNVR: 01\r\n\r\nOK\r\n", &s);
    ParseCipheringReply("\r\n+JNVR: 0001\r\n\r\nOK\r\n", &s);
    ParseFakeModeReply("\r\n+JNVR: 00\r\n\r\nOK\r\n", &s);
    EXPECT_TRUE(s.integrity);
    EXPECT_TRUE(s.ciphering) << "\"01\" anywhere after the colon";
    EXPECT_FALSE(s.fakeMode);
    ParseIntegrityReply("\r\nOK\r\n", &s);
    EXPECT_TRUE(s.integrity) << "no line, no change";

    // The APN is the third comma-separated field and keeps its quotes.
    ParseCgdcontReply("+CGDCONT: 1,\"IP\",\"cmnet\",\"0.0.0.0\",0,0\r\n", &s);
    EXPECT_EQ(s.apnStatic, "\"cmnet\"");
}

TEST(WcdmaSetCommands, EachButtonWritesItsGroup)
{
    // Ciphering isn't set here, so the "00" expected for item 881 comes from its default of false.
    WcdmaSettings s;
    s.release = 3;
    s.hsdpaCategory = 2;
    s.hsupaCategory = 1;
    s.integrity = true;
    s.fakeMode = true;
    s.serviceDomain = 1;
    s.smsDomain = 1;
    struct Row {
        int button;
        Strings commands;
    };
    // Indexes are turned back into module values: HSDPA button 2 sends 10, HSUPA button 1 sends 6
    // and SMS button 1 sends 2. The security button writes all three items at once, and an unknown
    // button gives no commands.
    const Row rows[] = {
        {IDC_WCDMA_SET_RELEASE, {"AT+JCFG=\"rrc\",3"}},
        {IDC_WCDMA_SET_HSDPA, {"AT+JCFG=\"HSDPACAT\",10"}},
        {IDC_WCDMA_SET_HSUPA, {"AT+JCFG=\"HSUPACAT\",6"}},
        {IDC_WCDMA_SET_SECURITY,
         {"at+jnvw=880,0,\"01\"", "at+jnvw=881,0,\"00\"", "at+jnvw=882,0,\"01\""}},
        {IDC_WCDMA_SET_SERVICE_DOMAIN, {"AT+JCFG=\"servicedomain\",1"}},
        {IDC_WCDMA_SET_SMS_DOMAIN, {"AT+cgsms=2"}},  // PS preferred
        {IDC_WCDMA_SET_APN, {"AT+CGDCONT=1,\"IP\",\"internet.corv\""}},
        {9999, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        // The APN is passed for all the buttons but may appear only in the command of the APN
        // button.
        EXPECT_EQ(WcdmaSetCommands(row.button, s, "internet.corv"), row.commands);
    }

    // A radio group with no button checked sends an empty command: CR LF alone.
    s.release = -1;
    s.hsdpaCategory = -1;
    s.hsupaCategory = -1;
    s.serviceDomain = -1;
    s.smsDomain = -1;
    // A list holding one empty string differs from an empty list: the first still sends a line
    // end, the second sends nothing.
    for (int button : {IDC_WCDMA_SET_RELEASE, IDC_WCDMA_SET_HSDPA, IDC_WCDMA_SET_HSUPA, IDC_WCDMA_SET_SERVICE_DOMAIN,
                       IDC_WCDMA_SET_SMS_DOMAIN})
        EXPECT_EQ(WcdmaSetCommands(button, s), Strings{""}) << button;
    // An APN that would end the quoted parameter or the command line is refused.
    for (const char* apn : {"", "a\"b", "net\r\nAT+CFUN=0", "x\x1a"})
        EXPECT_TRUE(WcdmaSetCommands(IDC_WCDMA_SET_APN, s, apn).empty()) << apn;
}

TEST(WcdmaQuery, ReadsEverySettingFromTheModule)
{
    testing::SimRig rig;
    ASSERT_TRUE(rig.ok());
    // The read of item 882 answers ERROR, so the two rows after it are there to show that their
    // commands are never reached.
    rig.sim->AddScenario({
        {R"(AT\+JCFG="RRC")", {"+JCFG: \"rrc\",2"}, "OK", false, {}},
        {R"(AT\+JCFG="HSDPACAT")", {"+JCFG: \"hsdpacat\",10"}, "OK", false, {}},
        {R"(AT\+JCFG="HSUPACAT")", {"+JCFG: \"hsupacat\",6"}, "OK", false, {}},
        {R"(AT\+CGDCONT\?)", {"+CGDCONT: 1,\"IP\",\"cmnet\",\"0.0.0.0\",0,0"}, "OK", false, {}},
        {R"(AT\+JNVR=880,0)", {"+JNVR: 01"}, "OK", false, {}},
        {R"(AT\+JNVR=881,0)", {"+JNVR: 00"}, "OK", false, {}},
        {R"(AT\+JNVR=882,0)", {}, "ERROR", false, {}},
        {R"(AT\+JCFG="SERVICEDOMAIN")", {"+JCFG: \"servicedomain\",1"}, "OK", false, {}},
        {R"(AT\+CGSMS\?)", {"+CGSMS: 1"}, "OK", false, {}},
    });
    RunningFlag running{1};
    WcdmaSettings s;
    // Set beforehand so that the failed read can be seen to leave the box as it was.
    s.fakeMode = true;
    // Four settings queries and two switch reads succeed before the error, which makes 6.
    EXPECT_EQ(RunWcdmaQuery(rig.channel, &running, &s), 6) << "the query stops at the failing NV read";
    EXPECT_EQ(s.release, 2);
    // The module's 10 is the third HSDPA value, index 2; likewise 6 is the second HSUPA value,
    // index 1.
    EXPECT_EQ(s.hsdpaCategory, 2);
    EXPECT_EQ(s.hsupaCategory, 1);
    EXPECT_EQ(s.apnStatic, "\"cmnet\"");
    EXPECT_TRUE(s.integrity);
    EXPECT_FALSE(s.ciphering);
    EXPECT_TRUE(s.fakeMode);
    EXPECT_EQ(s.serviceDomain, 0) << "not queried";

    // Clearing the record drops the query commands, so the comparison below sees just what the Set
    // button sent.
    rig.sim->ClearRecords();
    // The settings come from the query above: integrity was read as on, ciphering as off, and
    // fakeMode kept its preset true.
    RunWcdmaSet(rig.channel, &running, WcdmaSetCommands(IDC_WCDMA_SET_SECURITY, s));
    EXPECT_EQ(rig.sim->Commands(),
              (Strings{"at+jnvw=880,0,\"01\"", "at+jnvw=881,0,\"00\"", "at+jnvw=882,0,\"01\""}));
}

}  // namespace
}  // namespace corv
