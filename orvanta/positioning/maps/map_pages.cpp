/*
 * Generates the two HTML map pages and the script calls made on them. Settings start from
 * defaults, take usable values from the ini file in LoadMapPageSettings, and are checked again in
 * MapPageHtml before one of the two page builders inserts them. WriteMapPageFile stores the result
 * in a folder that PrepareMapPageFolder must have made first. At run time PositionCallFor puts
 * coordinates in the order the page expects, and MapScriptCall turns a function and its arguments
 * into script text. The builders insert addresses without escaping, so they rely on the character
 * rules of IsSafeHttpsUrl.
 */
#include "orvanta/positioning/maps/map_pages.h"
#include "platform/replace_file.h"

#include "orvanta/positioning/gnss/gnss_labels.h"
#include "platform/profile.h"
#include "platform/utf.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>

namespace corv {

namespace {

constexpr const char* kSection = "map";

// Blanks are trimmed by hand because from_chars does not skip them. The number must then use up
// the whole text, so " 31.5 " parses but "31.5N" fails. The limit itself is allowed, and *out is
// written only on success, which lets callers pass a variable that already holds a default.
bool ParseDegrees(std::string_view text, double limit, double* out)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || value < -limit || value > limit)
        return false;
    *out = value;
    return true;
}

// Appends one page line with its CR LF.
void Line(std::string& page, std::string_view text)
{
    page.append(text);
    page.append("\r\n");
}

// The coordinates go into the script as bare number literals, so they need a decimal point in
// every locale.
std::string GooglePage(const MapPageSettings& s)
{
    const std::string lat = FormatFixed(s.centreLatitude, 6);
    const std::string lng = FormatFixed(s.centreLongitude, 6);
    std::string p;
    Line(p, "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">");
    Line(p, "<html xmlns=\"http://www.w3.org/1999/xhtml\">");
    Line(p, "<head>");
    Line(p, "<meta http-equiv=\"content-type\" content=\"text/html; charset=GBK\"/>");
    Line(p, "<title>Google AJAX Search API Sample</title>");
    Line(p, "<style type=\"text/css\">");
    Line(p, "html, body { height: 100%; }");
    Line(p, "body { margin: 0; padding: 0; }");
    Line(p, "#map_canvas { height: 100% }");
    Line(p, "@import url(\"" + s.googleStyle1 + "\");");
    Line(p, "@import url(\"" + s.googleStyle2 + "\");");
    Line(p, "</style>");
    // The ampersand is written as an entity because it stands inside an attribute; the browser
    // requests "&language=en".
    Line(p, "<script type=\"text/javascript\" src=\"" + s.googleScript + "?sensor=false&amp;language=en\"></script>");
    Line(p, "<script type=\"text/javascript\">");
    Line(p, "var map;");
    Line(p, "var gmarker;");
    Line(p, "var lat = " + lat + ";");
    Line(p, "var lng = " + lng + ";");
    Line(p, "var markersArray = [];");
    Line(p, "var windowArray = [];");
    // This must wait for the load event: the script sits in the head, and the map element in the
    // body does not exist yet when it is read.
    Line(p, "function initialize() {");
    Line(p, "  var centre = new google.maps.LatLng(lat, lng);");
    Line(p, "  map = new google.maps.Map(document.getElementById(\"map-canvas\"),");
    Line(p, "      { zoom: 16, center: centre, mapTypeId: google.maps.MapTypeId.ROADMAP });");
    Line(p, "  gmarker = new google.maps.Marker({ position: centre, map: map });");
    Line(p, "}");
    // The earlier marker is taken off the map first, so repeated calls move a single marker and do
    // not leave a trail.
    Line(p, "function ggetposition(latitude, longitude) {");
    Line(p, "  if (gmarker) gmarker.setMap(null);");
    Line(p, "  var point = new google.maps.LatLng(latitude, longitude);");
    Line(p, "  gmarker = new google.maps.Marker({ position: point, map: map });");
    Line(p, "  map.setCenter(point);");
    Line(p, "}");
    Line(p, "function ggetzoom() {");
    Line(p, "  return map.getZoom();");
    Line(p, "}");
    Line(p, "function ggetMapTypeId() {");
    Line(p, "  return map.getMapTypeId();");
    Line(p, "}");
    AppendMapUnavailableFunction(p, "map-canvas", s.googleScript);
    // typeof is used because naming an undeclared google directly would throw and end the script.
    // The message is put off to the load event as well, since it needs the map element.
    Line(p, "if (typeof google === 'undefined' || !google.maps)");
    Line(p, "  window.addEventListener('load', mapUnavailable);");
    Line(p, "else");
    Line(p, "  google.maps.event.addDomListener(window, 'load', initialize);");
    Line(p, "</script>");
    Line(p, "</head>");
    Line(p, "<body>");
    Line(p, "<div id=\"map-canvas\" style=\"width: 100%; height: 100%\"></div>");
    Line(p, "</body>");
    Line(p, "</html>");
    return p;
}

std::string BaiduPage(const MapPageSettings& s)
{
    // The service's point takes the longitude first; the page keeps the centre to three decimals.
    const std::string lng = FormatFixed(s.centreLongitude, 3);
    const std::string lat = FormatFixed(s.centreLatitude, 3);
    // The query string is added here, so the configured address is the plain script address
    // without one.
    std::string src = s.baiduScript + "?v=1.5";
    // The key is tested here as well as on loading, because settings can also be filled by other
    // code. A key that passes is plain hex and needs no escaping.
    if (IsMapAccessKey(s.baiduKey))
        src += "&amp;ak=" + s.baiduKey;
    std::string p;
    Line(p, "<!DOCTYPE html>");
    Line(p, "<html>");
    Line(p, "<head>");
    Line(p, "<meta name=\"viewport\" content=\"initial-scale=1.0, user-scalable=no\" />");
    Line(p, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />");
    Line(p, "<title></title>");
    Line(p, "<style type=\"text/css\">");
    Line(p, "html{height:100%}");
    Line(p, "body{height:100%;margin:0px;padding:0px}");
    Line(p, "#container{height:100%}");
    Line(p, "</style>");
    Line(p, "<script type=\"text/javascript\" src=\"" + src + "\"></script>");
    Line(p, "</head>");
    Line(p, "<body>");
    Line(p, "<div id=\"container\"></div>");
    Line(p, "<!-- <input type=\"button\" value=\"test\" onclick=\"clickButton()\" /> -->");
    Line(p, "<script type=\"text/javascript\">");
    // This script stands behind the container element, so both mapUnavailable and the map
    // constructor can find it at once, without waiting for the load event as the first page does.
    AppendMapUnavailableFunction(p, "container", s.baiduScript);
    Line(p, "var map, point, marker1;");
    Line(p, "if (typeof BMap === 'undefined') {");
    Line(p, "  mapUnavailable();");
    Line(p, "} else {");
    Line(p, "map = new BMap.Map(\"container\");");
    Line(p, "point = new BMap.Point(" + lng + ", " + lat + ");");
    Line(p, "map.centerAndZoom(point, 15);");
    Line(p, "marker1 = new BMap.Marker(point);");
    Line(p, "map.addOverlay(marker1);");
    Line(p, "map.addControl(new BMap.NavigationControl({anchor: BMAP_ANCHOR_TOP_RIGHT, "
            "type: BMAP_NAVIGATION_CONTROL_SMALL}));");
    Line(p, "map.enableScrollWheelZoom();");
    Line(p, "map.enableDoubleClickZoom();");
    Line(p, "}");
    // The first argument goes to the point's first coordinate, which is the longitude, whatever
    // the parameter names say. PositionCallFor supplies the arguments in that order; swapping them
    // in only one of the two places would misplace the marker.
    Line(p, "function ggetposition(lat, lng) {");
    Line(p, "  map.removeOverlay(marker1);");
    Line(p, "  var pt = new BMap.Point(lat, lng);");
    Line(p, "  marker1 = new BMap.Marker(pt);");
    Line(p, "  map.addOverlay(marker1);");
    Line(p, "  map.centerAndZoom(pt, 15);");
    Line(p, "}");
    Line(p, "function addMark(x, y) {");
    Line(p, "  map.addOverlay(new BMap.Marker(new BMap.Point(x, y)));");
    Line(p, "}");
    Line(p, "<!--");
    Line(p, "function clickButton() {");
    Line(p, "  map.addOverlay(new BMap.Marker(new BMap.Point(" + FormatFixed(s.centreLongitude + 0.002, 3) + ", " +
                FormatFixed(s.centreLatitude + 0.002, 3) + ")));");
    Line(p, "}");
    Line(p, "-->");
    Line(p, "</script>");
    Line(p, "</body>");
    Line(p, "</html>");
    return p;
}

}  // namespace

// The element id, the text and the address are pasted into double-quoted script strings as they
// are, so none of them may contain a quote or a backslash. The element must exist by the time the
// page calls the function.
void AppendMapUnavailableFunction(std::string& page, std::string_view element, std::string_view script)
{
    Line(page, "function mapUnavailable() {");
    Line(page, "  var area = document.getElementById(\"" + std::string(element) + "\");");
    // Built with DOM calls: the first page is XHTML, where markup assigned as text may be refused.
    Line(page, "  var note = document.createElement(\"p\");");
    Line(page, "  note.style.cssText = \"margin: 2em; font: 14px sans-serif; color: #993333\";");
    Line(page, "  note.appendChild(document.createTextNode(\"" + std::string(kMapUnavailableText) + " (" +
                   std::string(script) + ")\"));");
    Line(page, "  area.appendChild(note);");
    Line(page, "}");
}

bool IsSafeHttpsUrl(std::string_view url)
{
    constexpr std::string_view kScheme = "https://";
    if (url.size() <= kScheme.size() || url.substr(0, kScheme.size()) != kScheme)
        return false;
    if (url[kScheme.size()] == '/')
        return false;
    for (const char ch : url) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F || ch == '"' || ch == '\'' || ch == '<' || ch == '>' || ch == '\\' || ch == '`')
            return false;
    }
    return true;
}

// Upper-case hex digits are refused, and so is any length other than 32, the empty key included.
bool IsMapAccessKey(std::string_view key)
{
    if (key.size() != 32)
        return false;
    for (const char c : key)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Never fails as a whole: each value is judged alone and an unusable one leaves its default in
// place. notes may be null, in which case the remarks are dropped.
MapPageSettings LoadMapPageSettings(const std::filesystem::path& sysparamIni, std::vector<std::string>* notes)
{
    MapPageSettings s;
    const auto note = [notes](std::string text) {
        if (notes)
            notes->push_back(std::move(text));
    };
    // The current default doubles as the fallback of the read, so a missing key comes back equal
    // to it and returns without a check or a note.
    const auto url = [&](const char* key, std::string& value) {
        std::string read = ReadProfileString(sysparamIni, kSection, key, value);
        if (read == value)
            return;
        if (IsSafeHttpsUrl(read))
            value = read;
        else
            note(std::string("[map] ") + key + ": not an https address, the default is used");
    };
    url("GoogleScript", s.googleScript);
    url("GoogleStyle1", s.googleStyle1);
    url("GoogleStyle2", s.googleStyle2);
    url("BaiduScript", s.baiduScript);
    const std::string key = ReadProfileString(sysparamIni, kSection, "BaiduKey", "");
    if (IsMapAccessKey(key))
        s.baiduKey = key;
    else if (!key.empty())
        note("[map] BaiduKey: not 32 lower-case hex characters, left out");  // never the key itself
    // Here the fallback is empty, so that a missing entry can be told from a bad one. With a limit
    // of 90, "91" adds a note and leaves the default, while an absent or empty entry leaves it
    // silently.
    const auto degrees = [&](const char* key, double limit, double& value) {
        const std::string read = ReadProfileString(sysparamIni, kSection, key, "");
        if (read.empty())
            return;
        if (!ParseDegrees(read, limit, &value))
            note(std::string("[map] ") + key + ": \"" + read + "\" is not a valid coordinate, the default is used");
    };
    degrees("Latitude", 90, s.centreLatitude);
    degrees("Longitude", 180, s.centreLongitude);
    return s;
}

const char* MapPageFileName(int which) { return which == kGoogleMapKind ? "corvane_google.html" : "corvane_baidu.html"; }

// Works on a copy, so the caller's settings stay as they were even when values are replaced. The
// access key is not looked at here because BaiduPage tests it itself.
std::string MapPageHtml(int which, const MapPageSettings& settings)
{
    MapPageSettings s = settings;
    const MapPageSettings defaults;
    // Unsafe addresses never reach a page, whoever filled the settings.
    for (auto [value, fallback] : {std::pair{&s.googleScript, &defaults.googleScript},
                                   std::pair{&s.googleStyle1, &defaults.googleStyle1},
                                   std::pair{&s.googleStyle2, &defaults.googleStyle2},
                                   std::pair{&s.baiduScript, &defaults.baiduScript}})
        if (!IsSafeHttpsUrl(*value))
            *value = *fallback;
    // Written as a negated range test so that NaN, for which every comparison is false, also falls
    // back to the default. Latitude and longitude are replaced independently.
    if (!(s.centreLatitude >= -90 && s.centreLatitude <= 90))
        s.centreLatitude = defaults.centreLatitude;
    if (!(s.centreLongitude >= -180 && s.centreLongitude <= 180))
        s.centreLongitude = defaults.centreLongitude;
    return which == kGoogleMapKind ? GooglePage(s) : BaiduPage(s);
}

Result<std::filesystem::path> PrepareMapPageFolder(const std::filesystem::path& userDataDir)
{
    const std::filesystem::path folder = userDataDir / "maps";
    std::error_code ec;
    // A folder that already exists is not an error here. The mode is set separately below, since
    // creation takes the default permissions less the umask; parent folders made on the way keep
    // those.
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return Error::FromErrno("create " + folder.string(), ec.value());
    if (::chmod(folder.c_str(), 0700) != 0)
        return Error::FromErrno("chmod " + folder.string(), errno);
    return folder;
}

// Does not create the folder, so PrepareMapPageFolder has to succeed first. The file name and the
// content are chosen by the same value and therefore match.
Result<std::filesystem::path> WriteMapPageFile(const std::filesystem::path& folder, int which,
                                               const MapPageSettings& settings)
{
    const std::filesystem::path path = folder / MapPageFileName(which);
    const std::string text = MapPageHtml(which, settings);
    // The page is written whole and then put in place: a write that fails keeps the page that was there.
    if (Status written = ReplaceFileWhole(path, text); !written)
        return written.error();
    return path;
}

// These names must match the functions written into the pages. Both pages define ggetposition, but
// addMark exists only in the second, and ggetzoom and ggetMapTypeId only in the first.
const char* MapFunctionName(MapFunction function)
{
    switch (function) {
    case MapFunction::GetPosition: return "ggetposition";
    case MapFunction::AddMark: return "addMark";
    case MapFunction::GetZoom: return "ggetzoom";
    case MapFunction::GetMapTypeId: return "ggetMapTypeId";
    }
    // Reached only by a value outside the enumeration. Leaving out a default label lets the
    // compiler warn when a new enumerator has no case.
    return "ggetposition";
}

std::string JsStringLiteral(std::string_view text)
{
    std::string out = "\"";
    std::size_t i = 0;
    while (i < text.size()) {
        // DecodeUtf8 moves i past the character it read, which is what advances the loop.
        const char32_t cp = DecodeUtf8(text, i);
        switch (cp) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (cp < 0x20 || cp == 0x7F || cp == 0x2028 || cp == 0x2029 || cp == '<' || cp == '>') {
                char buf[16];
                // Four hex digits are enough, since the largest code point that gets here is
                // 0x2029.
                std::snprintf(buf, sizeof buf, "\\u%04X", cp);
                out += buf;
            } else {
                AppendUtf8(out, cp);
            }
        }
    }
    out += '"';
    return out;
}

// Numbers are passed as string literals like everything else, so no argument can bring in syntax
// of its own. An empty list gives a call such as ggetzoom().
std::string MapScriptCall(MapFunction function, const std::vector<std::string>& args)
{
    std::string call = MapFunctionName(function);
    call += '(';
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i)
            call += ',';
        call += JsStringLiteral(args[i]);
    }
    call += ')';
    return call;
}

// For the default centre the first page gets pane 0 with "31.230416","121.473701", and any other
// kind gets pane 1 with the two swapped.
MapPositionCall PositionCallFor(int mapKind, double latitude, double longitude)
{
    const std::string lat = FormatFixed(latitude, 6);
    const std::string lng = FormatFixed(longitude, 6);
    if (mapKind == kGoogleMapKind)
        return {0, {lat, lng}};
    return {1, {lng, lat}};
}

}  // namespace corv
