// What the readers of a Qualcomm firmware package share: the file names compared in upper case, the folder
// listed in a fixed order, and the items set and reset. Private to the package readers.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "kestrow/engines/qualcomm/download_qualcomm.h"

namespace corv::kestrow::qc_package {

std::string Upper(std::string text);
inline bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
// Deletes every occurrence of `part`.
void Remove(std::string* text, const std::string& part);
// Entries of a folder sorted by name (everything but folders, or folders), so that the first hit is the same on
// every run whatever order the file system lists them in; none when the folder cannot be read. A FIFO or a
// device among the files is listed like a file: the scan that takes it judges it.
std::vector<std::filesystem::path> List(const std::string& folder, bool folders);
void SetItem(QC_FILE_ITEM* item, const std::string& name, const std::string& path);
void ResetItem(QC_FILE_ITEM* item, const std::string& name);

}  // namespace corv::kestrow::qc_package
