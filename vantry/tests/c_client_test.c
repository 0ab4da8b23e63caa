/* A C client of libvantry.so that uses only vantry.h: the six calls of the upgrade tool against a SQLite data
 * source. The database folder comes as the only argument; XDG_CONFIG_HOME points at its settings. */
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "vantry/vantry.h"

static int g_failures = 0;

#define CHECK(cond)                                                          \
    do {                                                                     \
        if (!(cond)) {                                                       \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++g_failures;                                                    \
        }                                                                    \
    } while (0)

/* The notices the library would show in message boxes; a program with a window shows each to its user. */
static wchar_t g_notice[256];
static int g_notices = 0;

static void OnNotice(const wchar_t* text, void* context)
{
    wcsncpy(g_notice, text, sizeof g_notice / sizeof g_notice[0] - 1);
    ++*(int*)context;
}

static int ValueIs(const tagSQL_RECORD_SET_S* rec, int item, const wchar_t* expected)
{
    const wchar_t* value = rec->Item[item].strValue ? rec->Item[item].strValue : L"";
    if (wcscmp(value, expected) != 0) {
        fprintf(stderr, "item %d is \"%ls\", expected \"%ls\"\n", item, value, expected);
        return 0;
    }
    return 1;
}

int main(int argc, char** argv)
{
    wchar_t database[4096];
    tagSQL_RECORD_SET_S mo;
    tagSQL_RECORD_SET_S imei;

    if (argc != 2) {
        fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    setlocale(LC_ALL, "C.UTF-8");
    {
        char path[4096];
        snprintf(path, sizeof path, "%s/factory.db", argv[1]);
        if (mbstowcs(database, path, sizeof database / sizeof database[0]) == (size_t)-1) {
            return 2;
        }
    }
    memset(&mo, 0, sizeof mo);
    memset(&imei, 0, sizeof imei);

    VANTRY_INIT_FIRST();
    VantrySetNoticeHandler(OnNotice, &g_notices);
    VANTRY_LOAD_SERVER_PARAMS(1, L"localhost", database, L"sa", L"");

    CHECK(VANTRY_FIND_MO_STD_CONN(1, 2, L"MO0001", &mo));
    CHECK(mo.nCount == 35);
    CHECK(mo.strKey != NULL && wcscmp(mo.strKey, L"MO") == 0);
    CHECK(ValueIs(&mo, 0, L"MO0001"));
    CHECK(ValueIs(&mo, 1, L"5"));
    CHECK(ValueIs(&mo, 2, L"4G-LTE"));
    CHECK(ValueIs(&mo, 5, L"OC-88"));
    CHECK(ValueIs(&mo, 10, L"FW_V3.70"));
    CHECK(ValueIs(&mo, 11, L"MP"));
    CHECK(ValueIs(&mo, 19, L"Factory-1"));
    CHECK(!VANTRY_FIND_MO_STD_CONN(1, 2, L"MO9999", &mo));

    /* The work order's product names the IMEI table, as the upgrade tool does it. */
    CHECK(VANTRY_FIND_IMEI_STD_CONN(1, 2, mo.Item[2].strValue, L"860000000000031", &imei) == 8);
    CHECK(imei.nCount == 18);
    CHECK(ValueIs(&imei, 0, L"860000000000031"));
    CHECK(ValueIs(&imei, 1, L"SN31"));
    CHECK(ValueIs(&imei, 2, L"MO0001"));
    CHECK(VANTRY_FIND_IMEI_STD_CONN(1, 2, mo.Item[2].strValue, L"860000000000099", &imei) == 9);
    CHECK(VANTRY_FIND_IMEI_STD_CONN(5, 2, L"4G-LTE", L"860000000000031", &imei) == -1);

    CHECK(VANTRY_UPLOAD_HISTORY_STD_CONN(1, 2, L"860000000000031", true, L"Kestrow_V3.70", L"Download FW Success",
                                         L"PC01", L"MO0001"));
    CHECK(!VANTRY_UPLOAD_HISTORY_STD_CONN(1, 2, L"860000000000099", false, L"Kestrow_V3.70", L"Download FW Fail",
                                          L"PC01", L"MO0001"));
    VANTRY_FREE_ALL();

    /* A status name the library does not know: 0, and the notice reaches the handler. */
    CHECK(VANTRY_GET_STATUS_IDX(L"run") == 0);
    CHECK(g_notices == 1);
    CHECK(wcscmp(g_notice, L"ERROR, Get_Status_Index, It is error!") == 0);
    CHECK(VANTRY_GET_STATUS_IDX(L"Run") == 5);
    CHECK(g_notices == 1);
    VantrySetNoticeHandler(NULL, NULL);

    VantryRecordFree(&mo);
    VantryRecordFree(&imei);
    if (g_failures) {
        fprintf(stderr, "%d checks failed\n", g_failures);
        return 1;
    }
    return 0;
}
