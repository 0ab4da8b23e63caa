// The user's favourite AT commands, kept in ModuleName_null.ini in the param folder: one section per
// command, named by the command text exactly as it is sent, with the keys "carriage return" ("1": send
// with CR LF) and "comment". The list shows the sections in file order; it may hold a command twice (added
// twice) while the file holds one section for it.
//
// A section name ends at its first "]" and a line break ends it too, so a command or comment that holds
// them would come back as another command or break the file: such entries are refused. "=" is safe in a
// section name ("AT+CMGF=1") and kept.
#pragma once

#include "platform/result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corv {

inline constexpr const char* kFavouritesFileName = "ModuleName_null.ini";
inline constexpr const char* kFavouriteEnterKey = "carriage return";
inline constexpr const char* kFavouriteCommentKey = "comment";

struct AtFavourite {
    std::string command;
    std::string withEnter = "0";  // as read: "1" or "0"
    std::string comment = " ";
};

// Refuses a command holding "[", "]", a line break or blanks at either end (they would not survive the
// file), and a comment holding a line break.
Status CheckFavourite(const AtFavourite& favourite);

class AtFavouriteList {
public:
    explicit AtFavouriteList(std::filesystem::path file) : m_file(std::move(file)) {}

    // Reads the file again; a missing or unreadable file gives an empty list.
    void Load();
    const std::vector<AtFavourite>& Rows() const { return m_rows; }
    const std::filesystem::path& File() const { return m_file; }

    // Appends a row and writes its section (overwriting the keys of a section of that name).
    Status Add(const AtFavourite& favourite);
    // Removes the row's section from the file and the row from the list.
    Status Delete(int row);
    // Sets the row; a changed command (compared case-sensitively) drops the old section first.
    Status Modify(int row, const AtFavourite& favourite);

private:
    Status WriteSection(const AtFavourite& favourite, const std::string* dropSection);

    std::filesystem::path m_file;
    std::vector<AtFavourite> m_rows;
};

}  // namespace corv
