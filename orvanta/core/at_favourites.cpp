/*
 * Keeps the rows in memory and the profile file in step: Load builds the rows from the file's
 * sections, and each edit changes the rows, then loads the file afresh, alters the one section
 * concerned and saves it. Add and Modify check the entry first, so a refused one touches neither
 * rows nor file.
 */
#include "orvanta/core/at_favourites.h"

#include "platform/profile.h"

namespace corv {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

Error Refused(std::string text) { return Error::Make(ErrorKind::InvalidArgument, std::move(text)); }

}  // namespace

Status CheckFavourite(const AtFavourite& favourite)
{
    const std::string& command = favourite.command;
    if (command.find_first_of("[]\r\n") != std::string::npos)
        return Refused("A command must not hold \"[\", \"]\" or a line break!");
    // The empty test must come first: front() and back() are undefined on an empty string.
    if (!command.empty() && (IsBlank(command.front()) || IsBlank(command.back())))
        return Refused("A command must not begin or end with a blank!");
    if (favourite.comment.find_first_of("\r\n") != std::string::npos)
        return Refused("A comment must not hold a line break!");
    return {};
}

void AtFavouriteList::Load()
{
    m_rows.clear();
    auto file = ProfileFile::Load(m_file);
    if (!file)
        return;
    for (const std::string& section : file->Sections()) {
        AtFavourite row;
        row.command = section;
        row.withEnter = file->Get(section, kFavouriteEnterKey, "0");
        row.comment = file->Get(section, kFavouriteCommentKey, " ");
        m_rows.push_back(std::move(row));
    }
}

// Loading right before the change keeps the other sections as they now stand in the file. Nothing
// reaches the disk before Save, so a refused Set leaves the old file untouched.
Status AtFavouriteList::WriteSection(const AtFavourite& favourite, const std::string* dropSection)
{
    auto file = ProfileFile::Load(m_file);
    if (!file)
        return file.error();
    if (dropSection)
        file->DeleteSection(*dropSection);
    if (Status s = file->Set(favourite.command, kFavouriteEnterKey, favourite.withEnter); !s)
        return s;
    if (Status s = file->Set(favourite.command, kFavouriteCommentKey, favourite.comment); !s)
        return s;
    return file->Save();
}

Status AtFavouriteList::Add(const AtFavourite& favourite)
{
    if (Status ok = CheckFavourite(favourite); !ok)
        return ok;
    m_rows.push_back(favourite);
    return WriteSection(favourite, nullptr);
}

Status AtFavouriteList::Delete(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size())
        return Refused("no such row");
    // Copied because erase destroys the row that owns the string.
    const std::string command = m_rows[static_cast<std::size_t>(row)].command;
    m_rows.erase(m_rows.begin() + row);
    auto file = ProfileFile::Load(m_file);
    if (!file)
        return file.error();
    // With two rows of one command, deleting the first takes their shared section; deleting the
    // second finds none, which counts as success and needs no save.
    if (!file->DeleteSection(command))
        return {};
    return file->Save();
}

Status AtFavouriteList::Modify(int row, const AtFavourite& favourite)
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size())
        return Refused("no such row");
    if (Status ok = CheckFavourite(favourite); !ok)
        return ok;
    AtFavourite& current = m_rows[static_cast<std::size_t>(row)];
    // `current` refers to the row itself, so the old name must be copied before the assignment
    // overwrites it.
    const std::string old = current.command;
    current = favourite;
    return WriteSection(favourite, old != favourite.command ? &old : nullptr);
}

}  // namespace corv
