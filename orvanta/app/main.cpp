/*
 * Makes COrvantaApp the application that wxWidgets creates and runs at startup.
 */
#include "orvanta/app/orvanta_app.h"

wxIMPLEMENT_APP(COrvantaApp);
