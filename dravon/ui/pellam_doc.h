// Dravon's document and its recent-file list: the framework's document that holds no data and its list of the
// last four files, kept in Dravon's profile values.
#pragma once

#include "platform/empty_document.h"

namespace corv::dravon {

using CPellamDoc = corv::CEmptyDocument;
using corv::CRecentFileList;

// Where Dravon's profile values lie: the framework's registry key, then the program's name.
inline corv::Registry DravonRegistry()
{
    return corv::FrameworkRegistry("Dravon");
}

}  // namespace corv::dravon
