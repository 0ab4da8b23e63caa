// Builds the catalogues the program ships, keyed with the default keys:
//   ATC.db and ATC_Vega.db (tables ATC and ATCCLASS) from the command catalogue text in data/,
//   APN.db (table APN) from the mobile broadband provider database (serviceproviders.xml).
// Usage: make_catalogues <atc_catalogue.txt> <serviceproviders.xml> <output folder>
// Each file is written under a temporary name and renamed when complete, so a failed run leaves no half file.
#include "orvanta/core/settings.h"

// Has to stand before the include of sqlite3.h, which declares sqlite3_key only when this is
// defined.
#define SQLITE_HAS_CODEC 1
#include <expat.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Owns one connection to a newly made, keyed database and turns SQLite errors into exceptions.
// When one is thrown, the destructor closes the connection and an open transaction is rolled back.
class Db {
public:
    Db(const fs::path& file, const std::string& key)
    {
        // A file left by an earlier run would already hold the tables, and CREATE TABLE would
        // fail. Removing a file that does not exist is no error.
        fs::remove(file);
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error("create " + file.string() + ": " + sqlite3_errmsg(m_db));
        // The key has to be set straight after opening, before the first statement touches the
        // file, or the pages would not be written with it.
        sqlite3_key(m_db, key.data(), static_cast<int>(key.size()));
    }
    ~Db() { sqlite3_close(m_db); }

    void Exec(const std::string& sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            // SQLite allocates the message, so it is copied before it is freed and the copy goes
            // into the exception.
            std::string text = message ? message : "?";
            sqlite3_free(message);
            throw std::runtime_error(sql + ": " + text);
        }
    }
    // Values are texts, except those given as integers.
    void Insert(const std::string& sql, const std::vector<std::string>& texts, int integerColumn = -1)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(m_db));
        // SQLite counts parameters from 1, while texts and integerColumn count from 0: an
        // integerColumn of 4 is bound as parameter 5. With the default of -1 no column matches and
        // all are bound as texts.
        for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
            if (i == integerColumn)
                sqlite3_bind_int64(stmt, i + 1, std::stoll(texts[static_cast<std::size_t>(i)]));
            else
                sqlite3_bind_text(stmt, i + 1, texts[static_cast<std::size_t>(i)].c_str(), -1, SQLITE_TRANSIENT);
        }
        const int rc = sqlite3_step(stmt);
        // Finalized before the result is looked at, so the statement is released on the failing
        // path too.
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(m_db));
    }

private:
    sqlite3* m_db = nullptr;
};

// Cuts blanks and line ends from both ends: for " a b " the first kept position is 1 and the last
// is 3, which gives the 3 characters "a b".
std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text made of blanks alone has no first position, and substr would throw on npos.
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The command catalogue text:
//   class <index> <name>                      one class of commands
//   atc: <command>                            starts a command; then its fields:
//   class: <index>
//   refer: <text>                             parameter reference
//   func: <text>                              what the command does
// A line that begins with blanks continues the field above it on a new line; '#' starts a comment line.
struct AtcCommand {
    // The type holds the index of a class, as text, and has to match the first half of a pair in
    // AtcCatalogue::classes.
    std::string atc, type, refer, func;
};
struct AtcCatalogue {
    std::vector<std::pair<std::string, std::string>> classes;
    std::vector<AtcCommand> commands;
};

// Reads line by line and remembers in field which text a continuation would extend. Errors are
// thrown with the file name and line number.
AtcCatalogue ReadAtcCatalogue(const fs::path& file)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    AtcCatalogue catalogue;
    std::string line;
    // Points into the last command. Adding a command may move the vector's contents, so the
    // pointer is set anew right after each push_back.
    std::string* field = nullptr;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // An empty line or a comment also ends the field, so an indented line after it is an
        // error, not a continuation.
        if (line.empty() || line[0] == '#') {
            field = nullptr;
            continue;
        }
        // The parts are joined with CR LF: "func: a" followed by an indented "b" gives "a", a line
        // break and "b".
        if (line[0] == ' ' || line[0] == '\t') {
            if (!field)
                throw std::runtime_error(file.string() + ":" + std::to_string(number) + ": continuation of nothing");
            *field += "\r\n" + Trim(line);
            continue;
        }
        // The blank after the word tells a declaration from the field "class:". From "class 3 Call
        // control" come the index "3" and the name "Call control"; just the first blank separates,
        // so names may contain more.
        if (line.rfind("class ", 0) == 0) {
            const std::string rest = Trim(line.substr(6));
            const auto blank = rest.find(' ');
            if (blank == std::string::npos)
                throw std::runtime_error(file.string() + ":" + std::to_string(number) + ": class without a name");
            catalogue.classes.emplace_back(rest.substr(0, blank), Trim(rest.substr(blank + 1)));
            field = nullptr;
            continue;
        }
        // Splits at the first colon, so a value may contain colons of its own.
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            throw std::runtime_error(file.string() + ":" + std::to_string(number) + ": no field name");
        const std::string name = line.substr(0, colon);
        const std::string value = Trim(line.substr(colon + 1));
        if (name == "atc") {
            catalogue.commands.push_back(AtcCommand{value, {}, {}, {}});
            field = &catalogue.commands.back().atc;
            continue;
        }
        // Without this check, back() would be called on an empty vector.
        if (catalogue.commands.empty())
            throw std::runtime_error(file.string() + ":" + std::to_string(number) + ": field before any atc");
        AtcCommand& command = catalogue.commands.back();
        if (name == "class")
            field = &command.type;
        else if (name == "refer")
            field = &command.refer;
        else if (name == "func")
            field = &command.func;
        else
            throw std::runtime_error(file.string() + ":" + std::to_string(number) + ": unknown field " + name);
        *field = value;
    }
    // Checked after the whole file is read, so a class may be declared below the commands that use
    // it. A command with no class line is refused as well, since its type is empty and no declared
    // index can be.
    for (const AtcCommand& command : catalogue.commands) {
        bool known = false;
        for (const auto& [index, name] : catalogue.classes)
            known = known || index == command.type;
        if (!known)
            throw std::runtime_error(command.atc + ": class " + command.type + " is not declared");
    }
    return catalogue;
}

void WriteAtc(const fs::path& file, const std::string& key, const AtcCatalogue& catalogue)
{
    Db db(file, key);
    db.Exec("CREATE TABLE ATC (atc TEXT, type TEXT, refer TEXT, func TEXT);");
    db.Exec("CREATE TABLE ATCCLASS (MyIndex TEXT, typename TEXT);");
    // One transaction for all the rows spares a commit for each insert.
    db.Exec("BEGIN TRANSACTION;");
    for (const auto& [index, name] : catalogue.classes)
        db.Insert("INSERT INTO ATCCLASS VALUES (?,?);", {index, name});
    for (const AtcCommand& c : catalogue.commands)
        db.Insert("INSERT INTO ATC VALUES (?,?,?,?);", {c.atc, c.type, c.refer, c.func});
    db.Exec("COMMIT TRANSACTION;");
}

// serviceproviders.xml: country (code, name) > provider (name) > gsm > network-id (mcc, mnc) and apn (value)
// with usage (type), username, password, mmsc, mmsproxy and name. Each network of a provider gets one row per
// access point, in the file's order.
struct Apn {
    std::string value, usage, username, password, mmsc, mmsproxy, name;
};
// The state shared by the three Expat callbacks. Networks and access points gather here while a
// gsm element is open, and FlushGsm turns them into rows.
struct ApnXml {
    std::vector<std::string> path;
    std::string text;
    std::string country, provider;
    std::vector<std::pair<std::string, std::string>> networks;
    std::vector<Apn> apns;
    std::vector<std::vector<std::string>> rows;

    // Parent(0) is the innermost name on the path. OnStart asks before it pushes its element and
    // OnEnd after it has popped it, so in both it names the parent. Past the root it gives an
    // empty text.
    std::string Parent(std::size_t up) const { return path.size() > up ? path[path.size() - 1 - up] : std::string(); }
};

const char* Attribute(const XML_Char** attributes, const char* name)
{
    // Expat passes names and values in turn, ended by a null pointer. A missing attribute gives an
    // empty text, not null, so the result can go straight into a string.
    for (int i = 0; attributes[i]; i += 2)
        if (std::string(attributes[i]) == name)
            return attributes[i + 1];
    return "";
}

// internet (also the combined mms-internet-... usages) is the Internet type 0, mms and wap the WAP type 1.
std::string ApnType(const std::string& usage)
{
    // An access point without a usage counts as Internet; any other usage that does not contain
    // the word, such as mms, becomes WAP.
    if (usage.empty() || usage.find("internet") != std::string::npos)
        return "0";
    return "1";
}

// Pairs each network with each access point: 2 networks and 3 access points give 6 rows.
void FlushGsm(ApnXml& x)
{
    for (const auto& [mcc, mnc] : x.networks) {
        for (const Apn& apn : x.apns) {
            std::string proxy = apn.mmsproxy, port;
            const auto colon = proxy.rfind(':');
            if (colon != std::string::npos && proxy.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
                port = proxy.substr(colon + 1);
                proxy.erase(colon);
            }
            // The order has to match the columns of the APN table in WriteApn, which binds by
            // position. An access point without a name takes the name of its provider.
            x.rows.push_back({mcc, mnc, "*99#", apn.value, ApnType(apn.usage), apn.username, apn.password, apn.mmsc,
                              proxy, port, apn.name.empty() ? x.provider : apn.name, x.country});
        }
    }
    // Emptied so that the next gsm element does not repeat these networks and access points.
    x.networks.clear();
    x.apns.clear();
}

void XMLCALL OnStart(void* data, const XML_Char* element, const XML_Char** attributes)
{
    auto& x = *static_cast<ApnXml*>(data);
    const std::string name = element;
    // Text before a child element is dropped, so OnEnd sees the text since the last tag.
    x.text.clear();
    if (name == "network-id" && x.Parent(0) == "gsm")
        x.networks.emplace_back(Attribute(attributes, "mcc"), Attribute(attributes, "mnc"));
    else if (name == "apn" && x.Parent(0) == "gsm")
        x.apns.push_back(Apn{Attribute(attributes, "value"), {}, {}, {}, {}, {}, {}});
    else if (name == "usage" && x.Parent(0) == "apn" && x.apns.back().usage.empty())
        x.apns.back().usage = Attribute(attributes, "type");
    else if (name == "provider")
        x.provider.clear();
    // Pushed last, because the checks above need the parent on top of the path.
    x.path.push_back(name);
}

void XMLCALL OnEnd(void* data, const XML_Char* element)
{
    auto& x = *static_cast<ApnXml*>(data);
    const std::string name = element;
    // Popped before Parent(0) is asked, or the element would be taken for its own parent.
    x.path.pop_back();
    const std::string text = Trim(x.text);
    x.text.clear();
    const std::string parent = x.Parent(0);
    // The names are used when a gsm element closes, so they have to come before it in the file. If
    // an element has several names, a later one replaces the earlier.
    if (name == "name" && parent == "country")
        x.country = text;
    else if (name == "name" && parent == "provider")
        x.provider = text;
    else if (parent == "apn" && !x.apns.empty()) {
        Apn& apn = x.apns.back();
        if (name == "username")
            apn.username = text;
        else if (name == "password")
            apn.password = text;
        else if (name == "mmsc")
            apn.mmsc = text;
        else if (name == "mmsproxy")
            apn.mmsproxy = text;
        else if (name == "name")
            apn.name = text;
    } else if (name == "gsm")
        FlushGsm(x);
}

void XMLCALL OnText(void* data, const XML_Char* text, int length)
{
    // Expat may deliver the text of one element in several pieces, none ended by a null, so the
    // pieces are appended by length.
    static_cast<ApnXml*>(data)->text.append(text, static_cast<std::size_t>(length));
}

std::vector<std::vector<std::string>> ReadProviders(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ApnXml x;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &x);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);
    // The 1 marks this as the last piece of input, so a document that breaks off is reported as an
    // error.
    const bool ok = XML_Parse(parser, content.data(), static_cast<int>(content.size()), 1) == XML_STATUS_OK;
    // The error and the line have to be fetched while the parser still exists; the exception is
    // thrown only after it has been freed.
    std::string error = ok ? std::string() : XML_ErrorString(XML_GetErrorCode(parser));
    const auto line = XML_GetCurrentLineNumber(parser);
    XML_ParserFree(parser);
    if (!ok)
        throw std::runtime_error(file.string() + ":" + std::to_string(line) + ": " + error);
    return x.rows;
}

void WriteApn(const fs::path& file, const std::string& key, const std::vector<std::vector<std::string>>& rows)
{
    Db db(file, key);
    db.Exec("CREATE TABLE APN (MCC TEXT, MNC TEXT, DialNo TEXT, APN TEXT, APNT INTEGER, UName TEXT, PSW TEXT, "
            "URL TEXT, Padd TEXT, Port TEXT, PName TEXT, GJ TEXT);");
    db.Exec("BEGIN TRANSACTION;");
    // Position 4 is APNT, the one INTEGER column; ApnType gives "0" or "1" for it, so the
    // conversion to a number succeeds.
    for (const auto& row : rows)
        db.Insert("INSERT INTO APN VALUES (?,?,?,?,?,?,?,?,?,?,?,?);", row, 4);
    db.Exec("COMMIT TRANSACTION;");
}

// Called after the writing function has returned, when its Db is destroyed and the file closed.
// The rename replaces a catalogue from an earlier run.
void Publish(const fs::path& temporary, const fs::path& final)
{
    fs::rename(temporary, final);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <atc_catalogue.txt> <serviceproviders.xml> <output folder>\n", argv[0]);
        return 2;
    }
    try {
        const fs::path out = argv[3];
        fs::create_directories(out);
        const corv::DatabaseKeys keys;
        // Both sources are read in full before anything is written, so an error in either leaves
        // the existing catalogues as they were.
        const AtcCatalogue atc = ReadAtcCatalogue(argv[1]);
        const auto apnRows = ReadProviders(argv[2]);
        // Both files get the same content and the same key; they differ in name only.
        for (const char* name : {"ATC.db", "ATC_Vega.db"}) {
            WriteAtc(out / (std::string(name) + ".part"), keys.m_strAtcDbKey, atc);
            Publish(out / (std::string(name) + ".part"), out / name);
        }
        WriteApn(out / "APN.db.part", keys.m_strApnDbKey, apnRows);
        Publish(out / "APN.db.part", out / "APN.db");
        std::printf("catalogues: %zu commands in %zu classes, %zu access points\n", atc.commands.size(),
                    atc.classes.size(), apnRows.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_catalogues: %s\n", e.what());
        return 1;
    }
    return 0;
}
