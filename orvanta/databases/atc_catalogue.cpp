/*
 * Searches a catalogue of AT commands and formats the matches as styled text. The queries share
 * one session, which EnsureOpen opens on first use and keeps in m_db; the constructor opens
 * nothing. LoadTree lists commands by class, while Search and SelectPrefix go through Entries,
 * which expects four columns in the order of AtcEntry. AtcSearchView turns a result into text: the
 * details of a single match, otherwise one line per match.
 */
#include "orvanta/databases/atc_catalogue.h"

#include "orvanta/core/hex_view.h"

namespace corv {
namespace {

constexpr const char* kSourceName = "TestItemDlg_atcommand";

constexpr std::string_view kSelectClasses = "SELECT * FROM ATCCLASS;";
constexpr std::string_view kSelectClassCommands =
    "SELECT ATC.atc FROM ATC, ATCCLASS WHERE ATC.type = ATCCLASS.MyIndex AND ATCCLASS.typename = ?;";
constexpr std::string_view kSearchCommands =
    "SELECT ATC.atc, ATC.func, ATC.refer, ATCCLASS.typename FROM ATC, ATCCLASS "
    "WHERE ATC.type = ATCCLASS.MyIndex AND ATC.atc LIKE ? ORDER BY ATC.type, ATC.atc;";
// The same search without the parameter references, which only a single match shows: a short search text
// matches most of the catalogue, and its references would be read and copied for nothing.
constexpr std::string_view kSearchCommandList =
    "SELECT ATC.atc, ATC.func, '', ATCCLASS.typename FROM ATC, ATCCLASS "
    "WHERE ATC.type = ATCCLASS.MyIndex AND ATC.atc LIKE ? ORDER BY ATC.type, ATC.atc;";
constexpr std::string_view kSelectCommand =
    "SELECT ATC.atc, ATC.func, ATC.refer, ATCCLASS.typename FROM ATC, ATCCLASS "
    "WHERE ATC.type = ATCCLASS.MyIndex AND ATC.atc LIKE ?;";

}  // namespace

AtcCatalogue::AtcCatalogue(DbLocation location, std::FILE* log) : m_location(std::move(location)), m_log(log) {}

bool AtcCatalogue::EnsureOpen(int line)
{
    if (m_db)
        return true;
    // A failed open leaves m_db empty, so the next query tries again and logs again.
    Result<DbSession> opened = DbSession::Open(m_location);
    if (!opened) {
        LogOpenFailure(m_log, kSourceName, line, opened.error().text);
        return false;
    }
    m_db.emplace(std::move(*opened));
    return true;
}

std::vector<AtcClassNode> AtcCatalogue::LoadTree()
{
    std::vector<AtcClassNode> tree;
    if (!EnsureOpen(__LINE__))
        return tree;
    // A failed query leaves the tree as far as it came.
    (void)m_db->Exec(kSelectClasses, {}, [&](const DbRow& row) {
        if (row.size() == 2)
            tree.push_back(AtcClassNode{row[1], {}});
    });
    // The commands are fetched after the class query has finished, one query per class. A class
    // without commands stays in the tree with an empty list.
    for (AtcClassNode& node : tree) {
        (void)m_db->Exec(kSelectClassCommands, {DbValue(node.name)}, [&](const DbRow& row) {
            if (row.size() == 1)
                node.commands.push_back(row[0]);
        });
    }
    return tree;
}

std::vector<AtcEntry> AtcCatalogue::Entries(std::string_view sql, std::string pattern)
{
    std::vector<AtcEntry> found;
    if (!EnsureOpen(__LINE__))
        return found;
    // Room for as many rows as the last search found: successive keystrokes find similar numbers.
    found.reserve(m_lastFound);
    const Status status = m_db->Exec(sql, {DbValue(std::move(pattern))}, [&](const DbRow& row) {
        if (row.size() == 4)
            found.push_back(AtcEntry{row[0], row[1], row[2], row[3]});
    });
    // Unlike LoadTree, a failed search gives no partial result; the size kept for the next
    // reservation is then 0.
    if (!status)
        found.clear();
    m_lastFound = found.size();
    return found;
}

std::vector<AtcEntry> AtcCatalogue::Search(std::string_view typed)
{
    // Typing AT+CSQ=1 searches for %AT+CSQ%, so the key may stand anywhere in the stored command.
    std::string pattern = "%";
    pattern += AtcSearchKey(typed);
    pattern += '%';
    // The pattern is copied here because a single match runs it again, this time with the
    // parameter reference that AtcDetails shows.
    std::vector<AtcEntry> found = Entries(kSearchCommandList, pattern);
    if (found.size() == 1)
        found = Entries(kSearchCommands, std::move(pattern));
    return found;
}

std::vector<AtcEntry> AtcCatalogue::SelectPrefix(std::string_view command)
{
    // AtcSearchKey is not applied here: an equals sign stays part of the prefix.
    std::string pattern(command);
    pattern += '%';
    return Entries(kSelectCommand, std::move(pattern));
}

std::string_view AtcSearchKey(std::string_view typed)
{
    // The result is a view into typed and must not outlive its text.
    const std::size_t equals = typed.find('=');
    return equals == std::string_view::npos ? typed : typed.substr(0, equals);
}

StyledText AtcMatchLine(const AtcEntry& entry)
{
    std::string rest = ": ";
    rest += entry.func;
    rest += " [ ";
    rest += entry.className;
    rest += " ]\r\n";
    return {{entry.atc, true}, {std::move(rest), false}};
}

StyledText AtcDetails(const AtcEntry& entry)
{
    std::string refer;
    refer.reserve(entry.refer.size());
    for (std::size_t i = 0; i < entry.refer.size(); ++i) {
        refer += entry.refer[i];
        // Thirteen spaces, the width of the "Command:" label with its padding, follow each CR LF.
        // A lone LF gets none, and the first line is not indented.
        if (entry.refer[i] == '\n' && i > 0 && entry.refer[i - 1] == '\r')
            refer += std::string(13, ' ');
    }
    std::string first = "Command:     ";
    first += entry.atc;
    std::string rest = "\r\nClass    : ";
    rest += entry.className;
    rest += "\r\nFunction: ";
    rest += entry.func;
    rest += "\r\nParameter reference below : \r\n";
    rest += refer;
    return {{std::move(first), true}, {std::move(rest), false}};
}

StyledText AtcSearchView(const std::vector<AtcEntry>& found)
{
    if (found.size() == 1)
        return AtcDetails(found.front());
    StyledText text;
    text.reserve(2 * found.size());
    for (const AtcEntry& entry : found) {
        // Each match gives two runs, hence the reservation above; they are moved out of the
        // temporary AtcMatchLine returns.
        for (StyledRun& run : AtcMatchLine(entry))
            text.push_back(std::move(run));
    }
    return text;
}

std::string AtcHexView(std::string_view text)
{
    std::string hex;
    TextToHexView(text, &hex);
    return hex;
}

}  // namespace corv
