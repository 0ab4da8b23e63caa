/*
 * Points slots 1 to 4 at the test's database and gives slot 1 a caller whose messages are
 * collected.
 */
#include "vantry/tests/slot_fixture.h"

#include "vantry/settings.h"
#include "vantry/text.h"

namespace vantry::testing {

std::vector<std::string>& SlotTest::Reported()
{
    // Static because the message callback captures nothing and cannot reach the fixture; SetUp
    // therefore empties it for each test.
    static std::vector<std::string> messages;
    return messages;
}

void SlotTest::SetUp()
{
    SetSettings(SqliteSettings());
    SetVantryClock(&clock);
    SetNoticeHandler([this](const std::string& text) { notices.push_back(text); });
    VantryInitFirst();
    Reported().clear();
    for (int n = 1; n <= 4; ++n) {
        VANTRY_SLOT* s = VantrySlot(n);
        s->pArg = nullptr;
        s->strServer = "localhost";
        s->strDatabase = db.Path();
        s->strUser.clear();
        s->strPassword.clear();
    }
    slot = VantrySlot(1);
    arg.nUserValue = 77;
    arg.pfnMessage = [](const wchar_t* text, int32_t userValue) {
        EXPECT_EQ(userValue, 77);
        SlotTest::Reported().push_back(WideToUtf8(text));
    };
    slot->pArg = &arg;
    slot->bReport = true;
}

void SlotTest::TearDown()
{
    // Slots, clock and notice handler outlive the fixture, so pointers into it must be taken back
    // before it is destroyed.
    VantryFreeAll();
    for (int n = 1; n <= 4; ++n) {
        VantrySlot(n)->pArg = nullptr;
        VantrySlot(n)->bReport = false;
    }
    SetVantryClock(nullptr);
    SetNoticeHandler(nullptr);
}

}  // namespace vantry::testing
