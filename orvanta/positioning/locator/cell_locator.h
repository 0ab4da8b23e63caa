// The cell-locator page's logic: the module's position reply, the replay files of saved positions, the
// page's settings file, and the map dialog's centre, zoom, map type, layout and page texts. No window here.
#pragma once

#include "orvanta/positioning/maps/map_pages.h"
#include "platform/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corv {

class SecretStore;

// ---- position request ----

enum class CellLocReplyState {
    Incomplete,  // wait for more text
    Complete,    // parse it
    Failed,      // "ERROR": "Fail to get current position!"
};
// A reply is looked at only once it ends with a whole line (LF): then "OK" or "+JCELLLOC:" completes it and
// "ERROR" fails it.
CellLocReplyState CheckCellLocReply(std::string_view reply);

struct CellLocPosition {
    std::string latitudeText;   // as the module wrote it
    std::string longitudeText;  // keeps the blank after the colon
    double latitude = 0;
    double longitude = 0;
    bool operator==(const CellLocPosition&) const = default;
};
enum class CellLocParse { Position, NoPositionLine, Malformed };
// "+JCELLLOC: <longitude>,<latitude>" up to its LF. NoPositionLine: "Fail to get current position!";
// Malformed (no "," or no LF after the latitude): the request ends without a message.
CellLocParse ParseCellLocReply(std::string_view reply, CellLocPosition* position);

// The longest leading decimal number (blanks skipped, optional sign, point, exponent) whatever the locale;
// 0 when there is none.
double LeadingDouble(std::string_view text);

// ---- replay files ----

// (latitude, longitude) of every "+JCELLLOC:" line, in file order. The text ends at its first NUL; lines end
// with LF, and text after the last LF is not looked at. A position line without its "," or without the CR that
// ends the latitude (the module's CR LF) ends the replay with the points found before it.
std::vector<std::pair<double, double>> ParseReplayText(std::string_view text);
// The file's text up to its first NUL; files above `maxBytes` are refused.
Result<std::string> ReadReplayFile(const std::filesystem::path& path, std::size_t maxBytes = 16 * 1024 * 1024);

// ---- settings ----

inline constexpr const char* kLocatorIni = "param_corvlocator.ini";
// Its section; the secrets file keeps the password under the same name.
inline constexpr const char* kLocatorSection = "CorvLocator";

struct LocatorSettings {
    std::string apn = "CMNET";
    std::string username;
    std::string password;
    std::string mcc;
    std::string mnc;
    bool operator==(const LocatorSettings&) const = default;
};
// [CorvLocator] of param_corvlocator.ini; the password from the user's secrets file, or a plain value still
// found in the ini.
LocatorSettings LoadLocatorSettings(const std::filesystem::path& paramDir, const SecretStore& secrets);
// Writes APN and user name (and MCC/MNC when both are set) to the ini, the password to the secrets file; a
// plain password left in the ini is emptied.
Status SaveLocatorSettings(const std::filesystem::path& paramDir, SecretStore& secrets, const LocatorSettings& s);

// An APN, user name or password goes into a quoted AT string, which has no escape: a quote or a control
// character would end it and add parameters or commands. Empty when the text is usable, else the reason.
std::string CheckAtStringField(std::string_view what, std::string_view text, std::size_t maxLength);

// ---- map dialog ----

// The centre the dialog opens on: the texts of the Latitude and Longitude edits, or the default centre when
// either is empty, not a number or out of range (the bounds are valid).
std::pair<double, double> MapDialogCentre(std::string_view latitude, std::string_view longitude,
                                          double defaultLatitude, double defaultLongitude);
// The zoom from ggetzoom's result text: its number, rounded and kept within 1..20; 16 when there is none.
int ZoomFromScript(std::string_view result);
// 0 for "roadmap", 3 for any other text.
int MapTypeFromId(std::string_view id);

struct MapRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const MapRect&) const = default;
};
// A child's rectangle scaled from the stored client size to the new one; unchanged while a stored size is 0.
MapRect ScaleChildRect(const MapRect& r, int storedWidth, int storedHeight, int newWidth, int newHeight);

struct MapPageParams {
    double latitude = 0;
    double longitude = 0;
    int zoom = 16;
    int satellite = 0;
};
// The map dialog's page: the first map page with the given centre, zoom and type, no marker function.
std::string MapDialogPageHtml(const MapPageParams& params, const MapPageSettings& settings);
// The page with its map element sized for the dialog's client area (width - 70, height - 100).
std::string BigMapPageHtml(std::string_view page, int clientWidth, int clientHeight);

}  // namespace corv
