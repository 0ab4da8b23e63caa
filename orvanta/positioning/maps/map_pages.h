// The two HTML map pages that the positioning pages show in their map panes, and the script calls the
// program makes on them. The pages are generated from settings (service addresses, access key, default
// centre) and written into a per-user folder; a call is script text built from a fixed list of function
// names with every argument quoted, so no received text can change what the call does.
#pragma once

#include "platform/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corv {

// 1 selects the first page ("corvane_google.html"); any other value the second ("corvane_baidu.html").
inline constexpr int kGoogleMapKind = 1;

struct MapPageSettings {
    // Script library and style sheets of the first page's service; https only.
    std::string googleScript = "https://maps.googleapis.com/maps/api/js";
    std::string googleStyle1 = "https://fonts.googleapis.com/css?family=Roboto";
    std::string googleStyle2 = "https://www.google.com/uds/css/gsearch.css";
    // Script library of the second page's service (version 1.5) and its access key "ak": 32 lower-case hex
    // characters; a key of another form is left out of the address.
    std::string baiduScript = "https://api.map.baidu.com/api";
    std::string baiduKey;
    // Default centre of both pages, the cell locator and the map dialog.
    double centreLatitude = 31.230416;
    double centreLongitude = 121.473701;

    bool operator==(const MapPageSettings&) const = default;
};

// Section [map] of sysparam.ini: GoogleScript, GoogleStyle1, GoogleStyle2, BaiduScript, BaiduKey, Latitude,
// Longitude. A missing or unusable value (an address that is not https, a centre out of range) keeps its
// default; each such value adds a note.
MapPageSettings LoadMapPageSettings(const std::filesystem::path& sysparamIni, std::vector<std::string>* notes);

// True for an "https://host/..." address without quotes, angle brackets, blanks or control characters.
bool IsSafeHttpsUrl(std::string_view url);
bool IsMapAccessKey(std::string_view key);

// What a page shows in its map area when the map service's script did not load, followed by the script's
// address in parentheses.
inline constexpr const char* kMapUnavailableText =
    "The map cannot be shown: the map service did not load. Check the network connection";

// Appends (CR LF lines) the script function mapUnavailable(), which writes that text and the script's address
// into the page's map element: a page calls it when the service's script did not load, which would otherwise
// leave the pane blank. `script` must be an address IsSafeHttpsUrl accepts.
void AppendMapUnavailableFunction(std::string& page, std::string_view element, std::string_view script);

// File name of a page: 1 "corvane_google.html", else "corvane_baidu.html".
const char* MapPageFileName(int which);
// Text of a page; lines end in CR LF.
std::string MapPageHtml(int which, const MapPageSettings& settings);

// The folder of the written pages: <user data folder>/maps, created with mode 0700 (an existing folder is
// set to 0700), so no other user can plant script there.
Result<std::filesystem::path> PrepareMapPageFolder(const std::filesystem::path& userDataDir);
// Writes a page into the folder, replacing what is there; returns its path.
Result<std::filesystem::path> WriteMapPageFile(const std::filesystem::path& folder, int which,
                                               const MapPageSettings& settings);

// Functions of the map pages that the program calls.
enum class MapFunction { GetPosition, AddMark, GetZoom, GetMapTypeId };
const char* MapFunctionName(MapFunction function);

// A JavaScript string literal of the text: quoted, with quotes, backslashes, control characters and the
// line and paragraph separators escaped; invalid UTF-8 bytes become U+FFFD.
std::string JsStringLiteral(std::string_view text);
// Script text of a call, e.g. ggetposition("31.230416","121.473701"); the arguments in list order.
std::string MapScriptCall(MapFunction function, const std::vector<std::string>& args);

// The position call of a page: the first page takes (latitude, longitude), the second (longitude,
// latitude), both as "%.6f" with a point whatever the locale.
struct MapPositionCall {
    int pane = 0;  // 0 the first page's pane, 1 the second's
    std::vector<std::string> args;
    bool operator==(const MapPositionCall&) const = default;
};
MapPositionCall PositionCallFor(int mapKind, double latitude, double longitude);

}  // namespace corv
