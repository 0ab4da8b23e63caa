/*
 * Turns the table of texts into a byte image and back, and moves that image to and from disk.
 * Saving runs Store, checks the size of the image and then replaces the file. Opening reads a
 * bounded file and hands the bytes to Load, which parses them into a separate table before
 * touching the document. The path and the modified flag change only after the step they depend on
 * has succeeded, and failures travel back to the caller as corv::Error values.
 */
#include "trelvik/document/impedance_doc.h"

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "platform/bounded_file.h"
#include "platform/replace_file.h"
#include "trelvik/document/zo_archive.h"

namespace trelvik {
namespace {

// Both indexes are checked, not just the product: field 0 with structure 15 would otherwise give
// 15, which is field 1 of structure 0. The last valid pair, 13 and 14, gives 13 * 15 + 14 = 209.
int Element(int field, int structure)
{
    if (field < 0 || field >= CImpedanceCalculatorDoc::kFieldCount || structure < 0 ||
        structure >= CImpedanceCalculatorDoc::kStructureCount)
        return -1;
    return field * CImpedanceCalculatorDoc::kStructureCount + structure;
}

corv::Error Malformed(ZoLoadError code, const char* text)
{
    return corv::Error::Make(corv::ErrorKind::Malformed, text, code);
}

}  // namespace

std::string CImpedanceCalculatorDoc::GetField(int field, int structure) const
{
    const int e = Element(field, structure);
    // The sign is tested before the cast, since -1 as a size_t would be a huge index.
    return e < 0 ? std::string() : m_strField[static_cast<std::size_t>(e)];
}

void CImpedanceCalculatorDoc::SetField(int field, int structure, std::string_view text)
{
    const int e = Element(field, structure);
    if (e < 0) return;
    std::string& stored = m_strField[static_cast<std::size_t>(e)];
    if (stored == text) return;
    stored.assign(text);
    SetModifiedFlag(true);
}

bool CImpedanceCalculatorDoc::OnNewDocument()
{
    for (auto& s : m_strField) s.clear();
    m_bModified = false;
    return true;
}

corv::Result<std::vector<std::uint8_t>> CImpedanceCalculatorDoc::Store(std::int32_t currentStructure) const
{
    ZoWriter w;
    w.U32(kVersion);
    w.U32(static_cast<std::uint32_t>(currentStructure));
    // Array order is the file order that Load's version 200 loop expects, so the two must change
    // together.
    for (const auto& s : m_strField) {
        if (auto st = w.String(s); !st) return st.error();
    }
    return w.Bytes();
}

corv::Result<std::int32_t> CImpedanceCalculatorDoc::Load(std::span<const std::uint8_t> bytes)
{
    ZoReader r(bytes);
    auto version = r.U32();
    if (!version) return Malformed(ZO_TRUNCATED, kUnexpectedFileFormat);
    auto index = r.U32();
    if (!index) return Malformed(ZO_TRUNCATED, kUnexpectedFileFormat);
    // The version is judged only after both header numbers are read, so a file that ends after its
    // version number reports ZO_TRUNCATED even when that version is unknown.
    if (*version != kVersion && *version != kOldVersion) return Malformed(ZO_UNKNOWN_VERSION, kNotImpedanceRecord);
    // A stored 0xFFFFFFFF becomes -1 here and is caught by the lower bound.
    const auto structure = static_cast<std::int32_t>(*index);
    if (structure < 0 || structure >= kStructureCount) return Malformed(ZO_BAD_STRUCTURE, kNotImpedanceRecord);

    // Everything is read into a fresh table first: a file that fails half-way changes nothing.
    std::array<std::string, kElementCount> fields{};
    auto readInto = [&](int element) -> bool {
        auto s = r.String();
        if (!s) return false;
        fields[static_cast<std::size_t>(element)] = std::move(*s);
        return true;
    };
    // Strings are taken strictly in file order. Version 100 has 11 per field, so its string 11,
    // counting from 0, is field 1 of structure 0 and goes to element 15; elements 11 to 14 stay
    // empty.
    if (*version == kVersion) {
        for (int e = 0; e < kElementCount; ++e)
            if (!readInto(e)) return Malformed(ZO_TRUNCATED, kUnexpectedFileFormat);
    } else {
        // Version 100 predates the coplanar structures: fields 0..8 of structures 0..10.
        for (int f = 0; f <= 8; ++f)
            for (int s = 0; s <= 10; ++s)
                if (!readInto(Element(f, s))) return Malformed(ZO_TRUNCATED, kUnexpectedFileFormat);
    }
    m_strField = std::move(fields);
    m_bModified = false;
    return structure;
}

corv::Status CImpedanceCalculatorDoc::OnSaveDocument(const std::string& path, std::int32_t currentStructure)
{
    auto image = Store(currentStructure);
    if (!image) return image.error();
    // The limit is inclusive and is the same constant OnOpenDocument passes to its read.
    if (image->size() > kMaxFileBytes)
        return corv::Error::Make(corv::ErrorKind::InvalidArgument,
                                 path + " is not saved: the record would hold " + std::to_string(image->size()) +
                                     " bytes, more than the " + std::to_string(kMaxFileBytes) +
                                     " a record may hold to be opened again. Shorten the notes.");
    // Saved whole through a link, with the file's mode kept; a read-only file, or anything but a regular file, is
    // refused and keeps its bytes. Every failure names the document and the reason.
    const auto& bytes = *image;
    const corv::Status saved = corv::ReplaceFileWhole(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0666);
    if (!saved) {
        corv::Error e = saved.error();
        // Only the text is replaced; the copied error keeps its other members.
        e.text = "Cannot save " + path + ": " + corv::SaveFailureReason(e, path);
        return e;
    }
    // Reached only after a successful replace, so a failed save leaves the document modified and
    // under its former path.
    m_strPathName = path;
    m_bModified = false;
    return {};
}

corv::Result<std::int32_t> CImpedanceCalculatorDoc::OnOpenDocument(const std::string& path)
{
    auto text = corv::ReadBoundedFile(path, kMaxFileBytes);
    if (!text) return text.error();
    // The span borrows the buffer of text, which must outlive the call to Load.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
    auto loaded = Load(bytes);
    if (!loaded) {
        // The message names the file it is about, ahead of the reason.
        corv::Error named = loaded.error();
        named.text = path + ": " + named.text;
        return named;
    }
    // Load has already cleared the modified flag but knows no path, so the path is set here.
    m_strPathName = path;
    return loaded;
}

}  // namespace trelvik
