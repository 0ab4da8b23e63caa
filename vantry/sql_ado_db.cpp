/*
 * Runs the library's database work over ODBC behind an interface in the style of ADO record sets.
 * An open record set is a copy of one row in memory, not a live cursor: a move runs its selection
 * again, and a write is a statement of its own. Updates find their row by the values read earlier,
 * so a row changed meanwhile is refused instead of overwritten. Find_Recordset_Unique_Item_Data
 * remembers what it read, and a following Edit or Update of the same key compares with that.
 * Connect must come before any statement.
 */
#include "vantry/sql_ado_db.h"

#include <charconv>
#include <cstdlib>
#include <strings.h>
#include <vector>

#include "vantry/settings.h"
#include "vantry/text.h"

namespace vantry {

// Holds at most one row, copied out so that it stays readable after its statement is gone. The
// defaults describe an empty selection: bof and eof are both true until a row is fetched.
struct CSqlAdoDb::Recordset {
    std::string table;
    std::string selection;  // the statement; a move to the first row runs it again
    std::vector<std::string> columns;
    std::vector<std::optional<std::string>> row;  // the first row as read; empty when there was none
    bool hasRow = false;
    bool bof = true;
    bool eof = true;
    // Set by Open_Recordset_Unique_Item_Data and absent after OpenTable; its presence decides how
    // WriteItems finds the row to update.
    std::optional<std::pair<std::string, std::string>> key;  // key column and value of a keyed selection
};

namespace {

// ADO's true is -1, so an empty selection is reported as BOF = -1, EOF = -1.
int AdoFlag(bool flag) { return flag ? -1 : 0; }

bool SameColumn(std::string_view a, std::string_view b)
{
    // Column names are matched without regard to case, as SQL Server's default collation does.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

int ColumnIndex(const std::vector<std::string>& columns, std::string_view name)
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (SameColumn(columns[i], name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

// Splits at each separator and returns the number of parts, which can exceed six; only the first
// six are stored. Adjacent separators enclose an empty part that counts as 0: 07::09 gives 3
// parts, 7, 0 and 9. Empty text is one part with the value 0, and entries past the last part keep
// what the caller put there.
int SplitTimeNumbers(std::string_view text, int (&numbers)[6])
{
    int parts = 0;
    std::string token;
    auto endToken = [&]() {
        if (parts < 6) {
            // atoi stops at the first character that cannot belong to the number, so seconds of
            // 09.123 become 9.
            numbers[parts] = token.empty() ? 0 : std::atoi(token.c_str());
        }
        ++parts;
        token.clear();
    };
    for (char c : text) {
        if (c == ':' || c == '-' || c == ' ' || c == '/') {
            endToken();
        } else if (token.size() < 63) {
            token += c;
        }
    }
    endToken();
    return parts;
}

// Both are defaulted below the definition of Recordset, because destroying a unique_ptr to it
// needs the complete type.
CSqlAdoDb::CSqlAdoDb() = default;
CSqlAdoDb::~CSqlAdoDb() = default;

const Dialect& CSqlAdoDb::CurrentDialect() const
{
    return m_dialectOverride ? *m_dialectOverride : m_dialect;
}

bool CSqlAdoDb::Connect(std::string_view server, std::string_view database, std::string_view user,
                        std::string_view password)
{
    // An open connection is kept whatever server or login is passed, so reaching another server
    // takes Disable_ADO_Connect first. m_bConnected is left to the caller: VantryConnectLocked
    // sets it only once the lock is taken.
    if (m_connection.IsOpen()) {
        return true;
    }
    const VantrySettings& settings = Settings();
    m_dialect = DialectForDriver(settings.odbcDriver);
    std::string connection = CurrentDialect().ConnectionString(server, database, user, password);
    OdbcDiag diag;
    if (!m_connection.Open(connection, settings.loginTimeoutSeconds, diag)) {
        m_strLastError = Format("FAIL, 连接数据库发生异常, 错误:%s, 信息:%s!", diag.message.c_str(),
                                diag.description.c_str());
        return false;
    }
    return true;
}

void CSqlAdoDb::Disable_ADO_Connect()
{
    // The record set and the mark go before the close, so the object counts as disconnected even
    // if the close fails.
    m_pRecordset.reset();
    m_bConnected = false;
    if (!m_connection.IsOpen()) {
        return;
    }
    OdbcDiag diag;
    if (!m_connection.Close(diag)) {
        ShowNotice(Format("FAIL, Disable_ADO_Connect发生异常!\r\n错误信息:%s\r\n%s", diag.message.c_str(),
                          diag.description.c_str()));
        m_strLastError = Format("FAIL, 关闭数据库Connect发生异常, 错误:%s, 信息:%s!", diag.message.c_str(),
                                diag.description.c_str());
    }
}

// Runs a selection and copies its column names and first row into rs. It never resets the row
// flags, so rs must be freshly made, and after an error it may be partly filled. That is why both
// callers read into a new object and take it over only on kOk.
int CSqlAdoDb::ReadSelection(Recordset& rs, const std::string& sql, const std::vector<std::string>& params,
                             OdbcDiag& diag)
{
    OdbcStatement statement(m_connection);
    if (!statement.Execute(sql, params, diag) || !statement.ColumnNames(rs.columns, diag)) {
        return kProviderError;
    }
    // 1 is a row and a negative value an error. Anything else is treated as no row: kOk then comes
    // back with bof and eof still true.
    int fetched = statement.Fetch(diag);
    if (fetched < 0) {
        return kProviderError;
    }
    if (fetched == 1) {
        rs.row.resize(rs.columns.size());
        for (std::size_t i = 0; i < rs.columns.size(); ++i) {
            if (!statement.GetText(static_cast<int>(i), rs.row[i], diag)) {
                return kProviderError;
            }
        }
        rs.hasRow = true;
        rs.bof = rs.eof = false;
    }
    return kOk;
}

int CSqlAdoDb::OpenSelection(std::string_view table, const std::string& sql, std::vector<std::string> params,
                             std::optional<std::pair<std::string, std::string>> key, OdbcDiag& diag)
{
    auto rs = std::make_unique<Recordset>();
    rs->table = std::string(table);
    rs->selection = sql;
    rs->key = std::move(key);
    if (ReadSelection(*rs, sql, params, diag) != kOk) {
        return kProviderError;
    }
    m_pRecordset = std::move(rs);
    return kOk;
}

bool CSqlAdoDb::OpenTable(std::string_view table)
{
    // An open record set is reused without comparing its table, so whoever opens one must close it
    // before turning to another table.
    if (m_pRecordset) {
        return true;
    }
    OdbcDiag diag;
    if (OpenSelection(table, CurrentDialect().FirstRowSelect(table), {}, std::nullopt, diag) != kOk) {
        m_pRecordset.reset();
        m_strLastError = Format("FAIL, 打开表%.*s发生异常, 错误:%s, 信息:%s!", static_cast<int>(table.size()),
                                table.data(), diag.message.c_str(), diag.description.c_str());
        return false;
    }
    return true;
}

void CSqlAdoDb::CloseRecordset()
{
    m_pRecordset.reset();
}

int CSqlAdoDb::Recordset_Move_First()
{
    if (!m_pRecordset) {
        m_strLastError = "ERROR, Recordset_Move_First发生异常, 错误:no record set is open, 信息:!";
        return kProviderError;
    }
    Recordset& rs = *m_pRecordset;
    // bof is true only if the selection was empty when opened; that is reported without asking the
    // server again.
    if (rs.bof) {
        m_strLastError = Format("FAIL, Error:%d, Recordset_Move_First, Current adoBOF Error!", kBofBeforeFirst);
        return kBofBeforeFirst;
    }
    // The cursor is dynamic: the move reads the selection's first row again, so a row removed since the open is
    // gone and a changed one shows its new values.
    auto again = std::make_unique<Recordset>();
    OdbcDiag diag;
    std::vector<std::string> params;
    // A keyed selection has one ? mark, so its value must be bound again. It comes from rs.key,
    // which a write to the key column keeps up to date.
    if (rs.key) {
        params.push_back(rs.key->second);
    }
    if (ReadSelection(*again, rs.selection, params, diag) != kOk) {
        m_strLastError = Format("ERROR, Recordset_Move_First发生异常, 错误:%s, 信息:%s!", diag.message.c_str(),
                                diag.description.c_str());
        return kProviderError;
    }
    // bof stays false, so a row that vanished since the open is reported as kEofAfterFirst,
    // distinct from the kBofBeforeFirst of a selection that was empty from the start.
    rs.columns = std::move(again->columns);
    rs.row = std::move(again->row);
    rs.hasRow = again->hasRow;
    rs.eof = again->eof;
    if (rs.eof) {
        m_strLastError = Format("FAIL, Error:%d, Recordset_Move_First, After adoEOF Error!", kEofAfterFirst);
        return kEofAfterFirst;
    }
    return kOk;
}

int CSqlAdoDb::Recordset_Move_To()
{
    int code = Recordset_Move_First();
    if (code != kOk) {
        return code;
    }
    const Recordset& rs = *m_pRecordset;
    if (rs.bof || rs.eof) {
        m_strLastError = Format("FAIL, Recordset_Move_To, SQL_BOF_EOF_ERROR, After, BOF = %d, EOF = %d, BOF EOF Error!",
                                AdoFlag(rs.bof), AdoFlag(rs.eof));
        return kBofEof;
    }
    return kOk;
}

int CSqlAdoDb::Recordset_Read_Item_Data(SqlRecordSet& rec)
{
    if (!m_pRecordset) {
        m_strLastError = "ERROR, Recordset_Read_Item_Data发生异常, 错误:no record set is open, 信息:!";
        return kProviderError;
    }
    const Recordset& rs = *m_pRecordset;
    if (rs.bof || rs.eof) {
        m_strLastError = Format("FAIL, Error:%d, Recordset_Read_Item_Data, BOF = %d, EOF = %d, BOF EOF Error!",
                                kBofEof, AdoFlag(rs.bof), AdoFlag(rs.eof));
        return kBofEof;
    }
    // Items are filled in order and a failure ends the loop: with NULL in the second of three
    // columns, item 0 is new while items 1 and 2 keep their old text.
    for (int i = 0; i < rec.nCount; ++i) {
        SqlRecordItem& item = rec.Item[i];
        if (item.strName.empty()) {
            m_strLastError = "FAIL, Recordset_Read_Item_Data, SQL Item does not have name!";
            return kNoName;
        }
        int column = ColumnIndex(rs.columns, item.strName);
        if (column < 0) {
            m_strLastError = Format("ERROR, Recordset_Read_Item_Data发生异常, 错误:no column %s, 信息:table %s has "
                                    "no such column!",
                                    item.strName.c_str(), rs.table.c_str());
            return kProviderError;
        }
        // NULL is no text: reading it as empty would let the next write put '' where NULL stood, unseen.
        if (!rs.row[column]) {
            m_strLastError = Format("ERROR, Recordset_Read_Item_Data发生异常, 错误:NULL value, 信息:column %s of table %s "
                                    "holds NULL, which cannot be read as text!",
                                    item.strName.c_str(), rs.table.c_str());
            return kProviderError;
        }
        item.strValue = *rs.row[column];
    }
    return kOk;
}

// Runs sql in a transaction of its own and commits only if it changed exactly one row. Autocommit
// must be off before the statement runs, or there would be nothing to roll back: an update that
// hits 3 rows is undone and diag gives the number.
bool CSqlAdoDb::RunSingleRowWrite(const std::string& sql, const std::vector<std::string>& params, OdbcDiag& diag)
{
    if (!m_connection.SetAutoCommit(false, diag)) {
        return false;
    }
    OdbcStatement statement(m_connection);
    long long rows = 0;
    bool ok = statement.Execute(sql, params, diag) && statement.RowCount(rows, diag);
    if (ok && rows != 1) {
        // WriteItems compares this exact text to recognise a wrong row count, so the two must
        // change together.
        diag.message = "row count";
        diag.description = rows == 0 ? "the row was changed or removed by someone else since it was read"
                                     : Format("the statement would change %lld rows instead of one", rows);
        ok = false;
    }
    OdbcDiag endDiag;
    // Also called after a failure, to roll back. Its own error is reported only if the write had
    // succeeded, so the first error is not covered up.
    if (!m_connection.EndTransaction(ok, endDiag) && ok) {
        diag = endDiag;
        ok = false;
    }
    OdbcDiag ignored;
    m_connection.SetAutoCommit(true, ignored);
    return ok;
}

// Serves only the wording of an error message, so a failure at any step comes back as -1 and is
// not reported further.
long long CSqlAdoDb::CountRows(const std::string& table, const std::string& column, const std::string& value)
{
    OdbcStatement statement(m_connection);
    OdbcDiag diag;
    std::optional<std::string> count;
    if (!statement.Execute("select count(*) from " + CurrentDialect().Quote(table) + " where " +
                               CurrentDialect().Quote(column) + " = ?",
                           {value}, diag) ||
        statement.Fetch(diag) != 1 || !statement.GetText(0, count, diag) || !count) {
        return -1;
    }
    long long n = -1;
    const auto [end, ec] = std::from_chars(count->data(), count->data() + count->size(), n);
    return ec == std::errc() ? n : -1;
}

// Shared body of insert and update. Values are bound to ? marks and names go through Quote, so
// params must be filled in the order in which the marks appear in sql. noNameFormat takes the
// item's zero-based index, errorFormat a message and a description.
int CSqlAdoDb::WriteItems(const SqlRecordSet& rec, bool addNew, const char* noNameFormat, const char* errorFormat)
{
    // Every name is checked before anything goes to the server, so a bad record changes nothing.
    for (int i = 0; i < rec.nCount; ++i) {
        if (rec.Item[i].strName.empty()) {
            m_strLastError = Format(noNameFormat, i);
            return kNoName;
        }
    }
    auto providerError = [&](const std::string& message, const std::string& description) {
        m_strLastError = Format(errorFormat, message.c_str(), description.c_str());
        return kProviderError;
    };
    if (!m_pRecordset) {
        return providerError("no record set is open", "");
    }
    Recordset& rs = *m_pRecordset;
    // An update needs a row to compare with. An insert needs only the record set's table name, so
    // it also works after an empty selection.
    if (!addNew && (rs.bof || rs.eof)) {
        return providerError("no current row", "BOF or EOF");
    }
    if (rec.nCount == 0) {
        return kOk;
    }
    std::string sql;
    std::vector<std::string> params;
    if (addNew) {
        std::string names;
        std::string markers;
        for (int i = 0; i < rec.nCount; ++i) {
            names += (i ? ", " : "") + CurrentDialect().Quote(rec.Item[i].strName);
            markers += i ? ", ?" : "?";
            params.push_back(rec.Item[i].strValue);
        }
        sql = "insert into " + CurrentDialect().Quote(rs.table) + " (" + names + ") values (" + markers + ")";
    } else {
        sql = "update " + CurrentDialect().Quote(rs.table) + " set ";
        for (int i = 0; i < rec.nCount; ++i) {
            sql += (i ? ", " : "") + CurrentDialect().Quote(rec.Item[i].strName) + " = ?";
            params.push_back(rec.Item[i].strValue);
        }
        sql += " where ";
        // For table T, key K and one item B this gives: update T set B = ? where K = ? and (select
        // count(*) from T where K = ?) = 1 and B = ?. The params are then the new B, the key
        // twice, and the B that was read.
        if (rs.key) {
            // The row of the key whose written columns still hold what was read: a row another writer changed
            // since then is not found, and the write fails instead of overwriting that writer's values.
            sql += CurrentDialect().Quote(rs.key->first) + " = ?";
            params.push_back(rs.key->second);
            // A key that names several rows names none: the write is refused rather than applied to one of them.
            sql += " and (select count(*) from " + CurrentDialect().Quote(rs.table) + " where " +
                   CurrentDialect().Quote(rs.key->first) + " = ?) = 1";
            params.push_back(rs.key->second);
            for (int i = 0; i < rec.nCount; ++i) {
                const int column = ColumnIndex(rs.columns, rec.Item[i].strName);
                if (column < 0 || static_cast<std::size_t>(column) >= rs.row.size()) {
                    continue;
                }
                if (rs.row[column]) {
                    sql += " and " + CurrentDialect().Quote(rs.columns[column]) + " = ?";
                    params.push_back(*rs.row[column]);
                } else {
                    // In SQL a comparison with NULL by = is never true, so a column read as NULL
                    // needs its own test.
                    sql += " and " + CurrentDialect().Quote(rs.columns[column]) + " is null";
                }
            }
        } else {
            // A table without a key: the row is the one whose every column still holds what was read.
            for (std::size_t c = 0; c < rs.columns.size(); ++c) {
                // Columns that are not being written count too, so a change to one of them also
                // makes the write fail.
                sql += c ? " and " : "";
                if (rs.row[c]) {
                    sql += CurrentDialect().Quote(rs.columns[c]) + " = ?";
                    params.push_back(*rs.row[c]);
                } else {
                    sql += CurrentDialect().Quote(rs.columns[c]) + " is null";
                }
            }
        }
    }
    OdbcDiag diag;
    if (!RunSingleRowWrite(sql, params, diag)) {
        // RunSingleRowWrite describes zero rows as a changed or removed row, but the count in the
        // where clause also gives zero when the key is not unique. A count of 2 or more replaces
        // that description; 0, 1 or the -1 of a failed count leaves it.
        if (!addNew && rs.key && diag.message == "row count") {
            // No row written: say so when the key names several rows, not that the row changed.
            const long long named = CountRows(rs.table, rs.key->first, rs.key->second);
            if (named > 1) {
                diag.description = Format("the key %s names %lld rows; none was changed", rs.key->second.c_str(), named);
            }
        }
        return providerError(diag.message, diag.description);
    }
    if (!addNew) {
        // The record set now shows the row as written, so a second write finds it again.
        for (int i = 0; i < rec.nCount; ++i) {
            int column = ColumnIndex(rs.columns, rec.Item[i].strName);
            if (column >= 0) {
                rs.row[column] = rec.Item[i].strValue;
                // Once the key column itself is written, the old key no longer finds the row, so
                // the next move or write must use the new value.
                if (rs.key && SameColumn(rs.key->first, rec.Item[i].strName)) {
                    rs.key->second = rec.Item[i].strValue;
                }
            }
        }
    }
    return kOk;
}

int CSqlAdoDb::Recordset_Write_Item_Data(const SqlRecordSet& rec)
{
    return WriteItems(rec, false, "FAIL, Recordset_Write_Item_Data, SQL %d Item does not have name!",
                      "ERROR, Recordset_Write_Item_Data, 发生异常, 错误:%s, 信息:%s!");
}

int CSqlAdoDb::Recordset_Add_New_Item_Data(const SqlRecordSet& rec)
{
    return WriteItems(rec, true, "FAIL, Recordset_Add_New_Item_Data, SQL %d Item does not have name!",
                      "ERROR, Recordset_Add_New_Item_Data发生异常, 错误:%s, 信息:%s!");
}

// Reads the first row in one call. After a failure the && chain skips the remaining steps, and the
// record set is closed either way, because OpenTable would hand a leftover one to the next caller.
bool CSqlAdoDb::Read_First_Recordset(std::string_view table, SqlRecordSet& rec)
{
    bool ok = OpenTable(table) && Recordset_Move_To() == kOk;
    if (ok && (m_pRecordset->bof || m_pRecordset->eof)) {
        m_strLastError = Format("FAIL, Read_First_Recordset, SQL_BOF_EOF_ERROR, BOF = %d, EOF = %d, BOF EOF Error!",
                                AdoFlag(m_pRecordset->bof), AdoFlag(m_pRecordset->eof));
        ok = false;
    }
    ok = ok && Recordset_Read_Item_Data(rec) == kOk;
    CloseRecordset();
    return ok;
}

// Writes to a table's first row without a key. Recordset_Move_To reads the row again just before
// the write, so the comparison covers changes between that read and the update; values the caller
// read earlier play no part.
bool CSqlAdoDb::Edit_First_Recordset(std::string_view table, const SqlRecordSet& rec)
{
    bool ok = OpenTable(table) && Recordset_Move_To() == kOk;
    if (ok && (m_pRecordset->bof || m_pRecordset->eof)) {
        m_strLastError = Format("FAIL, Edit_First_Recordset, SQL_BOF_EOF_ERROR, BOF = %d, EOF = %d, BOF EOF Error!",
                                AdoFlag(m_pRecordset->bof), AdoFlag(m_pRecordset->eof));
        ok = false;
    }
    ok = ok && Recordset_Write_Item_Data(rec) == kOk;
    CloseRecordset();
    return ok;
}

int CSqlAdoDb::Open_Recordset_Unique_Item_Data(std::string_view table, std::string_view keyColumn,
                                               std::string_view keyValue)
{
    // A leftover record set is an error, reported as kNoName, but it is closed here so that the
    // next call starts clear.
    if (m_pRecordset) {
        CloseRecordset();
        m_strLastError = "ERROR, Open_Recordset_Unique_Item_Data, m_pRecordset已被打开, 终止操作!";
        return kNoName;
    }
    std::string sql = "select * from " + CurrentDialect().Quote(table) + " where " + CurrentDialect().Quote(keyColumn) + " = ?";
    OdbcDiag diag;
    int code = OpenSelection(table, sql, {std::string(keyValue)},
                             std::make_pair(std::string(keyColumn), std::string(keyValue)), diag);
    if (code != kOk) {
        m_pRecordset.reset();
        m_strLastError = Format("ERROR, Open_Recordset_Unique_Item_Data, %s发生异常, 错误:%s, 信息:%s!", sql.c_str(),
                                diag.message.c_str(), diag.description.c_str());
        return kProviderError;
    }
    // kFound means at least one row. If several rows have the key, the first one fetched is held,
    // and the count condition in WriteItems then refuses an update. The record set stays open for
    // both results, and the caller closes it.
    return m_pRecordset->eof ? kNotFound : kFound;
}

int CSqlAdoDb::Find_Recordset_Unique_Item_Data(std::string_view table, std::string_view keyColumn,
                                               std::string_view keyValue, SqlRecordSet& rec)
{
    m_strLastError.clear();
    int code = Open_Recordset_Unique_Item_Data(table, keyColumn, keyValue);
    std::string tableText(table);
    std::string keyText(keyValue);
    // Forgotten before the new result is stored, so a failed selection leaves no older read for
    // Edit or Update to compare with.
    m_lastKeyedRead.reset();
    // A key that was not found is remembered as well: if the row exists by the time of the edit,
    // someone added it in between. The whole row is kept, whichever columns rec asks for.
    if ((code == kFound || code == kNotFound) && m_pRecordset) {
        m_lastKeyedRead = KeyedRead{tableText, std::string(keyColumn), keyText, code == kFound, m_pRecordset->columns,
                                    m_pRecordset->row};
    }
    if (code == kFound) {
        if (Recordset_Read_Item_Data(rec) != kOk) {
            m_strLastError = Format("FAIL, Find_Recordset_Unique_Item_Data, 搜索到表%s中目标数据%s, 但读完整数据失败, %s",
                                    tableText.c_str(), keyText.c_str(), m_strLastError.c_str());
            code = kProviderError;
        }
    } else if (code != kNotFound) {
        m_strLastError = Format("FAIL, Find_Recordset_Unique_Item_Data, 访问表%s搜索数据失败, %s", tableText.c_str(),
                                m_strLastError.c_str());
        code = kProviderError;
    }
    CloseRecordset();
    return code;
}

// Updates the row of the key and never adds one. ApplyKeyedRead has to run between the selection
// and the write, because it replaces the values that the write compares.
bool CSqlAdoDb::Edit_Recordset_Unique_Item_Data(std::string_view table, std::string_view keyColumn,
                                                std::string_view keyValue, const SqlRecordSet& rec)
{
    m_strLastError.clear();
    int code = Open_Recordset_Unique_Item_Data(table, keyColumn, keyValue);
    std::string tableText(table);
    std::string keyText(keyValue);
    bool ok = false;
    if (code == kFound) {
        ok = ApplyKeyedRead(table, keyColumn, keyValue, "ERROR, Recordset_Write_Item_Data, 发生异常, 错误:%s, 信息:%s!") &&
             Recordset_Write_Item_Data(rec) == kOk;
        if (!ok) {
            m_strLastError = Format("FAIL, Edit_Recordset_Unique_Item_Data, 搜索到表%s中目标数据%s, 但编辑数据失败; %s",
                                    tableText.c_str(), keyText.c_str(), m_strLastError.c_str());
        }
    } else if (code == kNotFound) {
        m_strLastError = Format("FAIL, Edit_Recordset_Unique_Item_Data, 没有搜索到表%s中目标数据(%s)",
                                tableText.c_str(), keyText.c_str());
    } else {
        m_strLastError = Format("FAIL, Edit_Recordset_Unique_Item_Data, 访问表%s编辑数据失败, %s", tableText.c_str(),
                                m_strLastError.c_str());
    }
    CloseRecordset();
    // One read covers one edit, successful or not. A further edit without a new Find compares with
    // what it selects itself.
    m_lastKeyedRead.reset();
    return ok;
}

bool CSqlAdoDb::Update_Recordset_Unique_Item_Data(std::string_view table, std::string_view keyColumn,
                                                  std::string_view keyValue, const SqlRecordSet& rec)
{
    int code = Open_Recordset_Unique_Item_Data(table, keyColumn, keyValue);
    std::string tableText(table);
    std::string keyText(keyValue);
    bool ok = false;
    if (code == kFound) {
        ok = ApplyKeyedRead(table, keyColumn, keyValue, "ERROR, Recordset_Write_Item_Data, 发生异常, 错误:%s, 信息:%s!") &&
             Recordset_Write_Item_Data(rec) == kOk;
        if (!ok) {
            m_strLastError = Format("FAIL, Update_Recordset_Unique_Item_Data, 搜索到表%s中目标数据%s, 但编辑数据失败; %s",
                                    tableText.c_str(), keyText.c_str(), m_strLastError.c_str());
        }
    } else if (code == kNotFound) {
        // The insert holds just the items of rec. keyValue is not added to them, so rec must carry
        // the key column if the new row is to have that key.
        ok = Recordset_Add_New_Item_Data(rec) == kOk;
        if (!ok) {
            m_strLastError = Format("FAIL, Update_Recordset_Unique_Item_Data, 表%s中添加%s数据失败; %s",
                                    tableText.c_str(), keyText.c_str(), m_strLastError.c_str());
        }
    } else {
        m_strLastError = Format("FAIL, Update_Recordset_Unique_Item_Data, 访问表%s搜索%s数据失败; %s",
                                tableText.c_str(), keyText.c_str(), m_strLastError.c_str());
    }
    CloseRecordset();
    m_lastKeyedRead.reset();
    return ok;
}

// Puts the values of the last Find back into the freshly opened record set, so that the write
// compares with what the caller saw. If Find read 5 and another writer then stored 6, the
// selection shows 6 and is set back to 5 here; an update of that column asks for 5, finds no row
// and fails. Returns false only if that Find had found no row.
bool CSqlAdoDb::ApplyKeyedRead(std::string_view table, std::string_view keyColumn, std::string_view keyValue,
                               const char* errorFormat)
{
    if (!m_lastKeyedRead || !m_pRecordset || m_lastKeyedRead->table != table ||
        !SameColumn(m_lastKeyedRead->keyColumn, keyColumn) || m_lastKeyedRead->keyValue != keyValue) {
        return true;  // no read of this row before: the values just selected stand
    }
    // Taken out of the member at once, so the read is used up even if the check below fails.
    const KeyedRead read = std::move(*m_lastKeyedRead);
    m_lastKeyedRead.reset();
    if (!read.found) {
        m_strLastError = Format(errorFormat, "row count", "the row was added by someone else since it was read");
        return false;
    }
    Recordset& rs = *m_pRecordset;
    for (std::size_t c = 0; c < rs.columns.size() && c < rs.row.size(); ++c) {
        // Matched by name, so column order does not matter; a column the earlier read lacked keeps
        // its fresh value.
        const int was = ColumnIndex(read.columns, rs.columns[c]);
        if (was >= 0 && static_cast<std::size_t>(was) < read.row.size()) {
            rs.row[c] = read.row[static_cast<std::size_t>(was)];
        }
    }
    return true;
}

// Returns kProviderError when the query fails or gives no row, and kProviderError2 when the value
// cannot be read; out is changed only after both checks. A NULL becomes empty text.
int CSqlAdoDb::Get_Sql_Server_Time(std::string& out)
{
    OdbcStatement statement(m_connection);
    OdbcDiag diag;
    if (!statement.Execute(CurrentDialect().serverTimeSql, {}, diag) || statement.Fetch(diag) != 1) {
        if (diag.message.empty()) {
            diag.message = "no row";
        }
        m_strLastError = Format("FAIL, Get_Sql_Server_Time发生异常(-1), 错误:%s, 信息:%s!", diag.message.c_str(),
                                diag.description.c_str());
        return kProviderError;
    }
    std::optional<std::string> value;
    if (!statement.GetText(0, value, diag)) {
        m_strLastError = Format("FAIL, Get_Sql_Server_Time发生异常(-2), 错误:%s, 信息:%s!", diag.message.c_str(),
                                diag.description.c_str());
        return kProviderError2;
    }
    out = value.value_or(std::string());
    int numbers[6] = {};
    // Six parts, as in YYYY-MM-DD hh:mm:ss.123, are rewritten without the fraction and with two
    // spaces before the time. Text that splits into another number of parts is returned unchanged.
    if (SplitTimeNumbers(out, numbers) == 6) {
        out = Format("%04d-%02d-%02d  %02d:%02d:%02d", numbers[0], numbers[1], numbers[2], numbers[3], numbers[4],
                     numbers[5]);
    }
    return kOk;
}

// Tests and takes the lock in a single update and returns 1 if taken, 0 if no row matched. A row
// matches when it is free or already under this owner: with NO and PC1 stored, pc1 gets 1 and PC2
// gets 0.
int CSqlAdoDb::Take_First_Row_Lock(std::string_view table, std::string_view enableColumn,
                                   std::string_view userColumn, std::string_view owner)
{
    std::string enable = CurrentDialect().Quote(enableColumn);
    std::string user = CurrentDialect().Quote(userColumn);
    std::string sql = "update " + CurrentDialect().Quote(table) + " set " + enable + " = ?, " + user + " = ? where upper(" +
                      enable + ") = ? or upper(" + user + ") = ?";
    std::string ownerUpper = UpperAscii(owner);
    std::vector<std::string> params = {"NO", ownerUpper, "YES", ownerUpper};
    OdbcDiag diag;
    if (!m_connection.SetAutoCommit(false, diag)) {
        m_strLastError = Format("ERROR, Take_First_Row_Lock, 错误:%s, 信息:%s!", diag.message.c_str(),
                                diag.description.c_str());
        return kProviderError;
    }
    OdbcStatement statement(m_connection);
    long long rows = 0;
    bool ok = statement.Execute(sql, params, diag) && statement.RowCount(rows, diag);
    // A change to several rows would not be one lock, so with 3 rows the update is rolled back and
    // reported as an error.
    if (ok && rows > 1) {
        diag = OdbcDiag{"row count", Format("table %.*s has %lld rows; a lock table has one",
                                            static_cast<int>(table.size()), table.data(), rows)};
        ok = false;
    }
    // No matching row is a normal answer, not an error: the transaction is rolled back and the
    // result is 0.
    bool commit = ok && rows == 1;
    OdbcDiag endDiag;
    if (!m_connection.EndTransaction(commit, endDiag) && ok) {
        diag = endDiag;
        ok = false;
    }
    OdbcDiag ignored;
    m_connection.SetAutoCommit(true, ignored);
    if (!ok) {
        m_strLastError = Format("ERROR, Take_First_Row_Lock, 错误:%s, 信息:%s!", diag.message.c_str(),
                                diag.description.c_str());
        return kProviderError;
    }
    return rows == 1 ? 1 : 0;
}

}  // namespace vantry
