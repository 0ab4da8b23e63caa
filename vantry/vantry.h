/* Vantry: the production test-record library (libvantry.so).
 *
 * Looks up work orders and IMEI records, updates IMEI records and appends station results to the per-IMEI test
 * history of the factory database, in four connection slots (1 to 4) chosen by the first argument of each call.
 * Usable from C and C++.
 *
 * Texts are null-terminated wide strings (wchar_t, UTF-32 on Linux). Texts that the library hands back (record
 * items, the status name) are heap strings allocated with malloc: the library frees the old text before it stores a
 * new one when it handed that text out itself, so a record must only hold texts allocated with malloc (use
 * VantrySetText) or NULL, which reads as an empty text. Free a record's texts with VantryRecordFree and a single
 * text with VantryFreeText, never with free() itself.
 *
 * The library takes no locks: callers serialise their calls per slot. A connection is used by the thread that
 * opened it.
 *
 * Settings of the installation: $XDG_CONFIG_HOME/vantry/vantry.ini
 *   [ODBC]    Driver (ODBC driver name, default FreeTDS), LoginTimeout (seconds, default 15)
 *   [PinTest] Server1..Server4 (addresses of the PIN-test servers), Login (default sa), Database (default IMEI),
 *             Port (default 1433)
 * and the PIN-test password in $XDG_CONFIG_HOME/vantry/secrets.ini (mode 0600), section [PinTest], key Password.
 */
#ifndef VANTRY_VANTRY_H
#define VANTRY_VANTRY_H

#include <stdbool.h>
#include <stdint.h>
#include <stdlib.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VANTRY_API __attribute__((visibility("default")))
#else
#define VANTRY_API
#endif

#define VANTRY_RECORD_ITEMS 45

/* The caller's message sink. Owned by the caller; must stay valid while the slot reports to it. */
typedef struct tagWEX_PROG_ARG {
    int32_t nUserValue;                                        /* handed back unchanged with every message */
    void (*pfnMessage)(const wchar_t* text, int32_t userValue); /* may be NULL */
} tagWEX_PROG_ARG;

typedef struct tagSQL_RECORD_ITEM_S {
    wchar_t* strName;  /* column name */
    wchar_t* strValue; /* value as text */
} tagSQL_RECORD_ITEM_S;

/* One row as column-name / value pairs in the table's column order. A record handed to the library must be
   zero-initialised or have been filled by the library: the library replaces the texts it finds, frees only the
   texts it handed out itself, and never frees a pointer of the caller's own (it is overwritten and stays the
   caller's). Free the texts the library filled in with VantryRecordFree. */
typedef struct tagSQL_RECORD_SET_S {
    int32_t nKind;  /* 1 in the record of the Sentry lock */
    int32_t nCount; /* items in use, 0 to 45 */
    tagSQL_RECORD_ITEM_S Item[VANTRY_RECORD_ITEMS];
    wchar_t* strKey; /* name of the key column (item 0's name) */
} tagSQL_RECORD_SET_S;

/* No export lets an exception escape: one that meets an error it cannot report otherwise returns its failure
   value (false, 0, or -1 for the IMEI lookups). */

/* Turns reporting off in every slot and stores this PC's upper-cased host name ("No Name" if none) in all four. */
VANTRY_API void VANTRY_INIT_FIRST(void);
/* Closes every slot's open record set and connection. */
VANTRY_API void VANTRY_FREE_ALL(void);
/* Stores the caller's message sink in the slot and turns reporting on. */
VANTRY_API void VANTRY_LOAD_ARG(int slot, tagWEX_PROG_ARG* arg);
/* Stores the connection values of the slot: server ("host" or "host,port"), database, login and password. */
VANTRY_API void VANTRY_LOAD_SERVER_PARAMS(int slot, const wchar_t* server, const wchar_t* database,
                                          const wchar_t* user, const wchar_t* password);
/* Production status name to number; unknown names (and "ERROR") give 0. */
VANTRY_API int VANTRY_GET_STATUS_IDX(const wchar_t* name);
/* Production status number to name, stored into *name as a malloc'd text (a text the library put there before is
   freed first); unknown numbers give "NDF". */
VANTRY_API void VANTRY_GET_STATUS_NAME(int status, wchar_t** name);

/* mode 1: connect and take the cross-PC lock; mode 2: connect, retrying for 10 seconds. */
VANTRY_API bool VANTRY_CONN_SERVER(int slot, int mode);
VANTRY_API void VANTRY_DISCON_SERVER(int slot, int mode);

/* The _CONN calls connect, operate and disconnect; the _V1 calls run on a connection opened by VANTRY_CONN_SERVER. */
VANTRY_API bool VANTRY_FIND_MO_STD_CONN(int slot, int mode, const wchar_t* mo, tagSQL_RECORD_SET_S* rec);
/* 8 found, 9 no such IMEI, -1 failure. */
VANTRY_API int VANTRY_FIND_IMEI_STD_CONN(int slot, int mode, const wchar_t* suffix, const wchar_t* imei,
                                         tagSQL_RECORD_SET_S* rec);
VANTRY_API int VANTRY_FIND_IMEI_STD_V1(int slot, const wchar_t* suffix, const wchar_t* imei,
                                       tagSQL_RECORD_SET_S* rec);
VANTRY_API bool VANTRY_UPDATE_IMEI_STD_CONN(int slot, int mode, const wchar_t* suffix, const wchar_t* imei,
                                            tagSQL_RECORD_SET_S* rec);
VANTRY_API bool VANTRY_UPDATE_IMEI_STD_V1(int slot, const wchar_t* suffix, const wchar_t* imei,
                                          tagSQL_RECORD_SET_S* rec);
/* Marks (pass 1) or clears the PIN-test mark of an IMEI (UTF-8 text) on PIN-test server 1-4; 1 done, 0 failed. */
VANTRY_API int VANTRY_UPDATE_PIN_TEST(int server_sel, char* imei, int pass);
VANTRY_API bool VANTRY_UPLOAD_HISTORY_STD_CONN(int slot, int mode, const wchar_t* imei, bool pass,
                                               const wchar_t* station, const wchar_t* result, const wchar_t* note1,
                                               const wchar_t* note2);
VANTRY_API bool VANTRY_UPLOAD_HISTORY_STD_V1(int slot, const wchar_t* imei, bool pass, const wchar_t* station,
                                             const wchar_t* result, const wchar_t* note1, const wchar_t* note2);
VANTRY_API bool VANTRY_UPDATE_HISTORY_STD_CONN(int slot, int mode, const wchar_t* imei, const wchar_t* sn, bool pass,
                                               const wchar_t* station, const wchar_t* result, const wchar_t* note1,
                                               const wchar_t* note2);
VANTRY_API bool VANTRY_UPDATE_HISTORY_STD_V1(int slot, const wchar_t* imei, const wchar_t* sn, bool pass,
                                             const wchar_t* station, const wchar_t* result, const wchar_t* note1,
                                             const wchar_t* note2);

/* Notices: the texts a desktop library shows in a message box ("ERROR, Get_Status_Name, It is NDF!",
   "ERROR, Get_Status_Index, It is error!", the PIN-test failures such as "FAIL, IP类型错误!", a connection or record
   set that could not be closed). A program with a window installs a handler and shows each text to its user, as a
   message box would; the handler runs on the thread of the call that raised the notice, and that call goes on once
   the handler returns. context is handed back unchanged. Without a handler (or after installing NULL) notices go to
   standard error. The handler is process-wide, apart from the slots' tagWEX_PROG_ARG messages. */
typedef void (*VANTRY_NOTICE_FN)(const wchar_t* text, void* context);
VANTRY_API void VantrySetNoticeHandler(VANTRY_NOTICE_FN handler, void* context);

/* Frees a text of a record, one the library handed out or the caller's own malloc'd one (NULL does nothing). The
   library forgets a text of its own that is freed here, so a later text of the caller's that malloc places at the
   same address is never taken for the library's. */
VANTRY_API void VantryFreeText(wchar_t* text);

/* For the caller's own texts: replaces *target with a malloc'd copy of text (NULL gives an empty text), freeing the
   old one, which must therefore be the caller's own malloc'd text or NULL. Returns false when out of memory. */
static inline bool VantrySetText(wchar_t** target, const wchar_t* text)
{
    size_t n = text ? wcslen(text) : 0;
    wchar_t* copy = (wchar_t*)malloc((n + 1) * sizeof(wchar_t));
    if (!copy) {
        return false;
    }
    if (n) {
        wmemcpy(copy, text, n);
    }
    copy[n] = L'\0';
    VantryFreeText(*target);
    *target = copy;
    return true;
}

/* Frees every text of the record and leaves it empty. */
static inline void VantryRecordFree(tagSQL_RECORD_SET_S* rec)
{
    int i;
    for (i = 0; i < VANTRY_RECORD_ITEMS; ++i) {
        VantryFreeText(rec->Item[i].strName);
        VantryFreeText(rec->Item[i].strValue);
        rec->Item[i].strName = NULL;
        rec->Item[i].strValue = NULL;
    }
    VantryFreeText(rec->strKey);
    rec->strKey = NULL;
    rec->nCount = 0;
    rec->nKind = 0;
}

#ifdef __cplusplus
}
#endif

#endif
