// A test with slot 1 pointed at a fresh SQLite database, a fake clock, and the messages and notices it produced.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "vantry/slot.h"
#include "vantry/tests/test_db.h"

namespace vantry::testing {

class SlotTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Messages passed to slot 1's caller, as UTF-8.
    static std::vector<std::string>& Reported();
    std::vector<std::string> notices;

    TestDatabase db;
    corv::FakeClock clock;
    VANTRY_SLOT* slot = nullptr;
    tagWEX_PROG_ARG arg{};
};

}  // namespace vantry::testing
