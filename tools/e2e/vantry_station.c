/* A production station as a C program sees Vantry: only vantry.h and libvantry.so. It holds the factory-wide lock
 * while it works (mode 1), reads a module's work order and IMEI record, marks the module's status, reports one
 * pass and one failure into the test history, and gives the lock back. Every record read and every call's result
 * go to standard output as lines, for the end-to-end test to compare with the database it set up itself.
 *
 *   vantry_station <server> <database> <login> <work order> <imei> <new status> <second imei> <second sn>
 */
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "vantry/vantry.h"

static void Said(const wchar_t* text, int32_t userValue)
{
    (void)userValue;
    printf("message %ls\n", text);
}

static void PrintRecord(const char* what, const tagSQL_RECORD_SET_S* rec)
{
    for (int i = 0; i < rec->nCount; ++i) {
        printf("%s %ls=%ls\n", what, rec->Item[i].strName ? rec->Item[i].strName : L"",
               rec->Item[i].strValue ? rec->Item[i].strValue : L"");
    }
}

static int Wide(const char* text, wchar_t* out, size_t size)
{
    return mbstowcs(out, text, size) != (size_t)-1;
}

int main(int argc, char** argv)
{
    wchar_t arg[8][512];
    tagSQL_RECORD_SET_S mo;
    tagSQL_RECORD_SET_S imei;
    tagWEX_PROG_ARG sink = {0, Said};
    wchar_t* status = NULL; /* the station's own text, put into the IMEI record */
    int i;

    if (argc != 9) {
        fprintf(stderr, "usage: %s <server> <database> <login> <work order> <imei> <status> <imei2> <sn2>\n",
                argv[0]);
        return 2;
    }
    setlocale(LC_ALL, "C.UTF-8");
    for (i = 0; i < 8; ++i) {
        if (!Wide(argv[i + 1], arg[i], sizeof arg[i] / sizeof arg[i][0])) {
            return 2;
        }
    }
    memset(&mo, 0, sizeof mo);
    memset(&imei, 0, sizeof imei);
    setvbuf(stdout, NULL, _IOLBF, 0);

    VANTRY_INIT_FIRST();
    VANTRY_LOAD_ARG(1, &sink);
    VANTRY_LOAD_SERVER_PARAMS(1, arg[0], arg[1], arg[2], L"");

    /* The work order, on a connection of its own. */
    printf("find-mo %d\n", VANTRY_FIND_MO_STD_CONN(1, 2, arg[3], &mo));
    PrintRecord("mo", &mo);

    /* The rest under the factory-wide lock, on one connection. */
    printf("lock %d\n", VANTRY_CONN_SERVER(1, 1));
    printf("find-imei %d\n", VANTRY_FIND_IMEI_STD_V1(1, mo.Item[2].strValue, arg[4], &imei));
    PrintRecord("imei", &imei);
    for (i = 0; i < imei.nCount; ++i) {
        if (imei.Item[i].strName && wcscmp(imei.Item[i].strName, L"Status") == 0) {
            VantrySetText(&imei.Item[i].strValue, arg[5]);
            status = imei.Item[i].strValue;
        }
    }
    printf("update-imei %d\n", VANTRY_UPDATE_IMEI_STD_V1(1, mo.Item[2].strValue, arg[4], &imei));
    /* The library may put texts of its own into the record; one of ours that it replaced is ours to free. */
    for (i = 0; status && i < VANTRY_RECORD_ITEMS; ++i) {
        if (imei.Item[i].strValue == status) {
            status = NULL;
        }
    }
    VantryFreeText(status);
    printf("upload-history %d\n",
           VANTRY_UPLOAD_HISTORY_STD_V1(1, arg[4], true, L"Station_E2E", L"Download FW Success", L"PC01", arg[3]));
    printf("update-history %d\n", VANTRY_UPDATE_HISTORY_STD_V1(1, arg[6], arg[7], false, L"Station_E2E",
                                                               L"Download FW Fail", L"PC01", arg[3]));
    VANTRY_DISCON_SERVER(1, 1);
    printf("unlocked\n");
    VANTRY_FREE_ALL();

    VantryRecordFree(&mo);
    VantryRecordFree(&imei);
    return 0;
}
