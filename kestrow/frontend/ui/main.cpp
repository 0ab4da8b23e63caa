// Kestrow, the firmware upgrade tool. Its files (MainConfig.ini, Params_Main.ini, the log) live in the
// working folder it is started from.
#include "kestrow/frontend/ui/kestrow_app.h"

wxIMPLEMENT_APP(corv::kestrow::CKestrowApp);
