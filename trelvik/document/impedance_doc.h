// Trelvik's document: every text of the fifteen structure views (dimensions, notes, last results),
// not only those of the structure on screen, and the .Zo file that keeps the whole set.
//
// The texts form a table of 14 fields by 15 structures; field f of structure s is element
// f * 15 + s. A .Zo file is
//   u32 version   200 when written; 100 and 200 are read
//   i32 structure the structure on screen when the file was written
//   the field strings (zo_archive.h): version 200 all 210 elements in order, version 100 fields 0..8
//   of structures 0..10, field by field (99 strings), every other element empty.
// All integers are little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace trelvik {

// Malformed-file codes carried in corv::Error::code by Load and OnOpenDocument.
enum ZoLoadError {
    ZO_UNKNOWN_VERSION = 1,
    ZO_BAD_STRUCTURE = 2,  // the structure index is not one of the fifteen
    ZO_TRUNCATED = 3,      // a number or string runs past the end of the file
};

// The text shown for a file that is not a record this program can read.
inline constexpr const char* kNotImpedanceRecord = "File is not a valid impedance record";

class CImpedanceCalculatorDoc {
public:
    static constexpr int kFieldCount = 14;
    static constexpr int kStructureCount = 15;
    static constexpr int kElementCount = kFieldCount * kStructureCount;
    static constexpr std::uint32_t kVersion = 200;
    static constexpr std::uint32_t kOldVersion = 100;
    // A record holds 210 texts; their lengths are 32-bit, and files written elsewhere carry notes of
    // megabytes. A file up to this size is read (the window shows a long note in part, which keeps opening
    // it within seconds); a larger one is refused before it is read, and a record that would grow past it
    // is not saved, so that every file saved here opens again.
    static constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

    // A copy of field `field` of structure `structure`; empty outside the table.
    std::string GetField(int field, int structure) const;
    // Stores the text and marks the document modified, only when it differs from the stored text
    // byte for byte. Outside the table nothing happens.
    void SetField(int field, int structure, std::string_view text);

    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

    // File New: every text becomes empty. The structure on screen is the application's and stays.
    bool OnNewDocument();

    // The .Zo image of the document with `currentStructure` as the structure on screen.
    corv::Result<std::vector<std::uint8_t>> Store(std::int32_t currentStructure) const;
    // Reads a .Zo image and returns its structure index. A file with an unknown version, a structure
    // index outside 0 ... 14, or a number or string running past its end is refused (Malformed, code
    // from ZoLoadError) and the document keeps every text, its modified flag and its path.
    corv::Result<std::int32_t> Load(std::span<const std::uint8_t> bytes);

    // Writes the file in one save (platform/replace_file.h): whole or not at all, through a link, keeping the
    // file's mode, refusing a read-only file; clears the modified flag on success. A record larger than
    // kMaxFileBytes is not written (it could not be opened again).
    corv::Status OnSaveDocument(const std::string& path, std::int32_t currentStructure);
    // Reads and loads a file; on success the document takes its path and is not modified. Only a regular
    // file of at most kMaxFileBytes is read: a FIFO, a device, a folder (or a link to one) or a larger file is
    // refused at once, the document untouched.
    corv::Result<std::int32_t> OnOpenDocument(const std::string& path);

    const std::string& GetPathName() const { return m_strPathName; }

private:
    std::array<std::string, kElementCount> m_strField{};
    bool m_bModified = false;
    std::string m_strPathName;
};

}  // namespace trelvik
