// The catalogue files of this run and the temporary log their open failures go to. The application object
// sets them at start-up, once the module family has chosen the AT-command file; the pages and dialogs of the
// catalogues read them for every operation. Any thread.
#pragma once

#include "orvanta/databases/db_session.h"

#include <cstdio>
#include <string>

namespace corv {

struct CatalogueFiles {
    DbLocation atc;                // ATC.db (family 0) or ATC_Vega.db (families 1 and 2), with the AT-command key
    DbLocation apn;                // APN.db with the APN key
    std::FILE* log = nullptr;      // the temporary log; null: open failures are not logged
    std::string atcEditPassword;   // unlocks the AT commands manager's editing; never logged or shown
};

void SetCatalogueFiles(CatalogueFiles files);
CatalogueFiles GetCatalogueFiles();

}  // namespace corv
