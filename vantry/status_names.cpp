/*
 * Looks production status numbers and names up in one constant table, in either direction. Both
 * lookups scan the table from the start and return the first exact match, so numbers and names
 * must each stay unique in it. A miss is told apart by the bool one way and by -1 the other, since
 * 0 is a real status.
 */
#include "vantry/status_names.h"

#include <array>
#include <utility>

namespace vantry {

namespace {

// The size must equal the number of entries: a larger one would leave {0, ""} pairs at the end,
// and an empty name would then be found as status 0.
constexpr std::array<std::pair<int, std::string_view>, 49> kStates = {{
    {0, "ERROR"},           {1, "Disable"},         {2, "Generate"},       {3, "Confirmed"},
    {4, "Release"},         {5, "Run"},             {6, "Finish_IMEI"},    {7, "Finish_Pack"},
    {8, "Close"},           {20, "IMEI_NO"},        {21, "IMEI_GEN"},      {22, "IMEI_WRITE"},
    {23, "IMEI_CHECK"},     {24, "IMEI_PACK"},      {25, "IMEI_SHIP"},     {31, "CARTON_PACK"},
    {32, "CARTON_SHIP"},    {33, "CARTON_CANCEL"},  {41, "SI_RELEASE"},    {42, "SI_RUN"},
    {43, "SI_CLOSE"},       {50, "GPS_SN_NO"},      {51, "GPS_SN_GEN"},    {52, "GPS_DL"},
    {53, "GPS_TEST_1"},     {54, "GPS_TEST_2"},     {55, "GPS_TEST_3"},    {56, "GPS_FIX_CNO"},
    {57, "GPS_PACK"},       {58, "GPS_SHIP"},       {60, "MINI_NO"},       {61, "MINI_GEN"},
    {62, "MINI_CAL"},       {63, "MINI_FT"},        {64, "MINI_FCT"},      {65, "MINI_PACK"},
    {66, "MINI_SHIP"},      {100, "PCBA_IMEI_NO"},  {101, "PCBA_IMEI_GEN"}, {102, "PCBA_DL_FW"},
    {103, "PCBA_CAL"},      {104, "PCBA_FT"},       {105, "PCBA_FCT_ONLY"}, {106, "PCBA_IMEI_WRITE"},
    {107, "PCBA_IMEI_CHECK"}, {108, "PCBA_FCT_IMEI"}, {109, "PCBA_PT"},     {110, "PCBA_PACK"},
    {111, "PCBA_SHIP"},
}};

}  // namespace

bool Get_Status_Name(int status, std::string& name)
{
    for (const auto& [number, text] : kStates) {
        if (number == status) {
            name = std::string(text);
            return true;
        }
    }
    // 9 lies in a gap of the table and ends here; "NDF" is no entry itself, so looking it up gives
    // -1.
    name = "NDF";
    return false;
}

int Get_Status_Index(std::string_view name)
{
    for (const auto& [number, text] : kStates) {
        if (text == name) {
            return number;
        }
    }
    return -1;
}

}  // namespace vantry
