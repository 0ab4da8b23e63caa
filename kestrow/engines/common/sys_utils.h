// File, folder, text and settings-file routines shared by the engines and the upgrade tool's pages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <filesystem>
#include <string>
#include <string_view>

namespace corv::kestrow {

// The text before the last '/' (the folder of a file path); false when there is none.
bool Get_File_Directory(const std::string& path, std::string* folder);
// The size of a regular file (a link to one is followed). False for anything else; `refusal`, when given, then
// names the path and what stands there (left empty for a missing file).
bool Get_File_Size(const std::string& path, std::uint64_t* size, std::string* refusal = nullptr);

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// A regular file (a link to one is followed) opened for binary reading without waiting: a FIFO, a device or a
// folder in its place is refused at once. Null when it cannot be opened; `refusal` then names the path and the
// reason, or stays empty for a missing file.
UniqueFile Open_Regular_File(const std::string& path, std::string* refusal);

// Copies a regular file (a link to one is followed) over `to`. The source is opened without waiting, so a
// FIFO, a device or a folder in its place is refused at once; false with the path and the reason.
bool Copy_Regular_File(const std::filesystem::path& from, const std::filesystem::path& to, std::string* reason);

// Appends the bytes to a log whole or not at all: 0 when all of them reached the file, else the error number (EIO
// when the system named none), and a regular file is cut back to its length before the write.
int Write_Log_Bytes(std::FILE* log, std::string_view bytes);
// What the operator is told, once, when a log loses its lines: the file and the reason; the run goes on.
std::string Log_Write_Failure_Text(const std::string& path, int error);

// Deletes everything below the folder and keeps the folder. Refuses (false) an empty, relative or root
// folder, and a folder that is a symbolic link; links inside are removed, never followed.
bool Delete_Directory(const std::filesystem::path& folder);

// Splits at any of the delimiter characters, skipping empty items; stores at most `capacity` items and
// returns how many it stored.
int Split_String(std::string_view text, std::string_view delimiters, std::string* items, int capacity);

// The text with ASCII letters in lower case (file names and program output compared without regard to case).
std::string To_Lower(std::string_view text);
// The same in upper case.
std::string To_Upper(std::string_view text);

// Texts are UTF-8 inside the program; these convert to and from UTF-16 for peers that want wide text.
// MultiByteToWideStr returns the length in UTF-16 units without the terminator; -1 for bytes that are not
// UTF-8 (nothing is stored then).
int MultiByteToWideStr(std::string_view text, std::u16string* wide);
bool WideToMultiByteStr(std::u16string_view wide, std::string* text);

// Settings files with the platform's profile rules (sections and keys without regard to case).
std::string Read_Ini_String(const std::filesystem::path& file, std::string_view section, std::string_view key,
                            std::string_view defaultValue);
bool Write_Ini_Int(const std::filesystem::path& file, std::string_view section, std::string_view key, int value);

}  // namespace corv::kestrow
