// CSqlAdoDb: one connection to the factory database with at most one open record set, over ODBC.
//
// The record set is a snapshot of the selection's first row, kept with what identifies that row again (its key, or
// for a whole-table selection the values it had when read). A write is one UPDATE or INSERT in its own transaction
// that must change exactly one row; when the row has changed or gone since it was read, the write fails and nothing
// is committed, as an optimistic lock would. Nothing is thrown to callers: every operation returns a result and
// leaves its text in m_strLastError. Texts are UTF-8.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vantry/dialect.h"
#include "vantry/odbc.h"
#include "vantry/record_set.h"

namespace vantry {

// Splits a time text at ':', '-', ' ' and '/' into at most six numbers; returns how many parts there were.
int SplitTimeNumbers(std::string_view text, int (&numbers)[6]);

class CSqlAdoDb {
public:
    // Result codes of the record set operations.
    static constexpr int kOk = 0;
    static constexpr int kNoName = 1;          // an item has no column name, or a record set was already open
    static constexpr int kBofBeforeFirst = 5;  // nothing to move to: the selection is empty
    static constexpr int kEofAfterFirst = 6;
    static constexpr int kBofEof = 7;
    static constexpr int kFound = 8;
    static constexpr int kNotFound = 9;
    static constexpr int kProviderError = -1;
    static constexpr int kProviderError2 = -2;

    // Tables of the factory database.
    static constexpr std::string_view m_strCorvaneUser = "Corvane_User";
    static constexpr std::string_view m_strImeiAssign = "IMEI_Assign";
    static constexpr std::string_view m_strApplyForImeiRecord = "Apply_For_IMEI_Record";
    static constexpr std::string_view m_strMoStd = "MO_STD";
    static constexpr std::string_view m_strMoLite = "MO_LITE";
    static constexpr std::string_view m_strSentry = "Sentry";
    static constexpr std::string_view m_strImeiStdPrefix = "IMEI_STD_";
    static constexpr std::string_view m_strPackStd = "PACK_STD";
    static constexpr std::string_view m_strSiStd = "SI_STD";
    static constexpr std::string_view m_strCorvaneTrack = "CORVANE_TRACK";
    static constexpr std::string_view m_strTrackPrefix = "TRACK_";
    static constexpr std::string_view m_strHistoryStd = "HISTORY_STD";

    CSqlAdoDb();
    ~CSqlAdoDb();
    CSqlAdoDb(const CSqlAdoDb&) = delete;
    CSqlAdoDb& operator=(const CSqlAdoDb&) = delete;

    // Uses this dialect instead of the one the configured driver implies.
    void SetDialect(Dialect dialect) { m_dialectOverride = std::move(dialect); }

    bool Connect(std::string_view server, std::string_view database, std::string_view user,
                 std::string_view password);
    void Disable_ADO_Connect();
    bool HasConnection() const { return m_connection.IsOpen(); }

    bool OpenTable(std::string_view table);
    void CloseRecordset();
    bool IsRecordsetOpen() const { return m_pRecordset != nullptr; }
    int Recordset_Move_First();
    int Recordset_Move_To();
    int Recordset_Read_Item_Data(SqlRecordSet& rec);
    int Recordset_Write_Item_Data(const SqlRecordSet& rec);
    int Recordset_Add_New_Item_Data(const SqlRecordSet& rec);

    bool Read_First_Recordset(std::string_view table, SqlRecordSet& rec);
    bool Edit_First_Recordset(std::string_view table, const SqlRecordSet& rec);

    int Open_Recordset_Unique_Item_Data(std::string_view table, std::string_view keyColumn,
                                        std::string_view keyValue);
    int Find_Recordset_Unique_Item_Data(std::string_view table, std::string_view keyColumn, std::string_view keyValue,
                                        SqlRecordSet& rec);
    bool Edit_Recordset_Unique_Item_Data(std::string_view table, std::string_view keyColumn,
                                         std::string_view keyValue, const SqlRecordSet& rec);
    bool Update_Recordset_Unique_Item_Data(std::string_view table, std::string_view keyColumn,
                                           std::string_view keyValue, const SqlRecordSet& rec);

    int Get_Sql_Server_Time(std::string& out);

    // Takes a one-row lock table for owner in a single conditional UPDATE: the row changes only when it is free
    // (enable column "YES" in any case) or already held by owner. 1 taken, 0 held by someone else, -1 failure.
    int Take_First_Row_Lock(std::string_view table, std::string_view enableColumn, std::string_view userColumn,
                            std::string_view owner);

    static void FillColumns_MO_STD(SqlRecordSet& rec);
    static void FillColumns_IMEI_STD(SqlRecordSet& rec);
    static void FillColumns_Sentry(SqlRecordSet& rec);
    static void FillColumns_HISTORY_STD(SqlRecordSet& rec);

    std::string m_strLastError;
    bool m_bConnected = false;  // set by the slot's connect routines, cleared by every close

private:
    struct Recordset;

    const Dialect& CurrentDialect() const;
    // Runs the selection and reads its first row, if any, into `rs`.
    int ReadSelection(Recordset& rs, const std::string& sql, const std::vector<std::string>& params, OdbcDiag& diag);
    int OpenSelection(std::string_view table, const std::string& sql, std::vector<std::string> params,
                      std::optional<std::pair<std::string, std::string>> key, OdbcDiag& diag);
    // Runs one write in its own transaction; it must change exactly one row.
    bool RunSingleRowWrite(const std::string& sql, const std::vector<std::string>& params, OdbcDiag& diag);
    // The rows whose `column` holds `value`; -1 when the server does not tell.
    long long CountRows(const std::string& table, const std::string& column, const std::string& value);
    int WriteItems(const SqlRecordSet& rec, bool addNew, const char* noNameFormat, const char* errorFormat);

    // The row the last keyed find read (or that it found none), so that the write that follows matches the
    // values read then: a row changed by someone else in between is not written over.
    struct KeyedRead {
        std::string table;
        std::string keyColumn;
        std::string keyValue;
        bool found = false;
        std::vector<std::string> columns;
        std::vector<std::optional<std::string>> row;
    };
    // Before a keyed write: takes the values of the last read of this row as the ones the write must find.
    // False (with the write's error text) when the row appeared since the find saw none.
    bool ApplyKeyedRead(std::string_view table, std::string_view keyColumn, std::string_view keyValue,
                        const char* errorFormat);

    OdbcConnection m_connection;
    std::unique_ptr<Recordset> m_pRecordset;
    std::optional<KeyedRead> m_lastKeyedRead;
    std::optional<Dialect> m_dialectOverride;
    Dialect m_dialect;
};

}  // namespace vantry
