/*
 * Handles the text behind a cell-locator page: modem replies, replay files, settings and the map
 * dialog's HTML. CheckCellLocReply decides when a growing reply may go to ParseCellLocReply, while
 * ParseReplayText reads the same kind of line from saved text. These parsers, the dialog centre
 * and the zoom all get their numbers from LeadingDouble. Settings are split between an ini file
 * and a SecretStore, and loading and saving must agree on which one holds the password.
 * MapDialogPageHtml builds a page whose div line BigMapPageHtml can later find and resize. The
 * functions share constants but no mutable state.
 */
#include "orvanta/positioning/locator/cell_locator.h"
#include "platform/bounded_file.h"

#include "orvanta/positioning/gnss/gnss_labels.h"
#include "platform/profile.h"
#include "platform/secrets.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>

namespace corv {

namespace {

constexpr const char* kSection = kLocatorSection;
constexpr std::string_view kPositionTag = "+JCELLLOC:";

bool EndsWithLine(std::string_view text) { return !text.empty() && text.back() == '\n'; }

bool Has(std::string_view text, std::string_view token) { return text.find(token) != std::string_view::npos; }

std::string StripCrLf(std::string_view text)
{
    std::string out;
    for (const char c : text)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

}  // namespace

CellLocReplyState CheckCellLocReply(std::string_view reply)
{
    // Without this wait, a reply that has arrived only as far as "+JCELLLOC: 11" would already
    // count as complete and be parsed with half a number.
    if (!EndsWithLine(reply))
        return CellLocReplyState::Incomplete;
    // Tested before "ERROR", so text holding both counts as complete. A bare "OK" completes the
    // reply too; ParseCellLocReply then answers NoPositionLine.
    if (Has(reply, "OK") || Has(reply, kPositionTag))
        return CellLocReplyState::Complete;
    if (Has(reply, "ERROR"))
        return CellLocReplyState::Failed;
    return CellLocReplyState::Incomplete;
}

CellLocParse ParseCellLocReply(std::string_view reply, CellLocPosition* position)
{
    const std::size_t tag = reply.find(kPositionTag);
    if (tag == std::string_view::npos)
        return CellLocParse::NoPositionLine;
    // The tag itself ends in a colon, so this search finds that one. For "+JCELLLOC: 116.39,39.90"
    // and its line end, the longitude text becomes " 116.39" and the latitude text "39.90".
    // *position is written only on success.
    const std::size_t colon = reply.find(':', tag);
    const std::size_t comma = reply.find(',', colon + 1);
    if (comma == std::string_view::npos)
        return CellLocParse::Malformed;
    const std::size_t lf = reply.find('\n', comma + 1);
    if (lf == std::string_view::npos)
        return CellLocParse::Malformed;
    CellLocPosition p;
    p.longitudeText = StripCrLf(reply.substr(colon + 1, comma - colon - 1));
    p.latitudeText = StripCrLf(reply.substr(comma + 1, lf - comma - 1));
    p.latitude = LeadingDouble(p.latitudeText);
    p.longitude = LeadingDouble(p.longitudeText);
    *position = std::move(p);
    return CellLocParse::Position;
}

double LeadingDouble(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // The sign is taken off by hand because std::from_chars does not accept a leading plus. The
    // digit-or-point test that follows then refuses a second sign, and also "inf" and "nan", which
    // from_chars would take.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
        return 0.0;
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars leaves value untouched here, so without this line "1e999" would read as 0, a
    // plausible coordinate. Infinity instead fails the range test in MapDialogCentre and the
    // finite test in ZoomFromScript.
    if (r.ec == std::errc::result_out_of_range)
        value = HUGE_VAL;
    else if (r.ec != std::errc())
        return 0.0;
    return negative ? -value : value;
}

std::vector<std::pair<double, double>> ParseReplayText(std::string_view text)
{
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);
    std::vector<std::pair<double, double>> points;
    // Only whole lines count: text after the last LF is not looked at.
    for (std::size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n')) {
        // The view stays valid after the next statement, since remove_prefix only moves the start
        // of text and not the characters.
        const std::string_view line = text.substr(0, lf);
        text.remove_prefix(lf + 1);
        const std::size_t tag = line.find(kPositionTag);
        if (tag == std::string_view::npos)
            continue;
        // One character after the colon (normally a blank) is skipped.
        const std::size_t first = tag + kPositionTag.size() + 1;
        // A line that stops right at the colon puts first one past its end; it is handled like a
        // line without a comma.
        const std::size_t comma = first <= line.size() ? line.find(',', first) : std::string_view::npos;
        // The latitude runs to the CR of the module's line end. A position line without its comma or its CR (a
        // file saved with LF alone) ends the replay; the points before it stay.
        const std::size_t cr = comma == std::string_view::npos ? comma : line.find('\r', comma + 1);
        if (cr == std::string_view::npos)
            break;
        // The line holds the longitude first, the pair the latitude first: "116.39,39.90" is
        // stored as (39.90, 116.39).
        points.emplace_back(LeadingDouble(line.substr(comma + 1, cr - comma - 1)),
                            LeadingDouble(line.substr(first, comma - first)));
    }
    return points;
}

Result<std::string> ReadReplayFile(const std::filesystem::path& path, std::size_t maxBytes)
{
    // Opened without waiting and judged first: a FIFO or a device is refused with the reason.
    auto read = ReadBoundedFile(path, maxBytes);
    if (!read)
        return read.error();
    std::string text = std::move(*read);
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    return text;
}

LocatorSettings LoadLocatorSettings(const std::filesystem::path& paramDir, const SecretStore& secrets)
{
    const std::filesystem::path ini = paramDir / kLocatorIni;
    LocatorSettings s;
    s.apn = ReadProfileString(ini, kSection, "APN", "CMNET");
    s.username = ReadProfileString(ini, kSection, "username", "");
    s.password = ReadProfileString(ini, kSection, "password", "");
    // A plain password in the ini wins, and the stored one only fills a gap. SaveLocatorSettings
    // therefore has to empty the ini entry, or the old value would keep hiding the newly stored
    // one.
    if (auto stored = secrets.Get(kSection, "password"); stored && s.password.empty())
        s.password = *stored;
    s.mcc = ReadProfileString(ini, kSection, "MCC", "");
    s.mnc = ReadProfileString(ini, kSection, "MNC", "");
    return s;
}

// Stops at the first failed write and returns its status; values written before it stay written.
Status SaveLocatorSettings(const std::filesystem::path& paramDir, SecretStore& secrets, const LocatorSettings& s)
{
    const std::filesystem::path ini = paramDir / kLocatorIni;
    for (auto [key, value] : {std::pair{"APN", &s.apn}, std::pair{"username", &s.username}})
        if (Status st = WriteProfileString(ini, kSection, key, *value); !st)
            return st;
    // The two codes are written only as a pair. With either one empty, the ini keeps the values it
    // already has.
    if (!s.mcc.empty() && !s.mnc.empty()) {
        if (Status st = WriteProfileString(ini, kSection, "MCC", s.mcc); !st)
            return st;
        if (Status st = WriteProfileString(ini, kSection, "MNC", s.mnc); !st)
            return st;
    }
    // The secret is stored before the plain copy in the ini is emptied. If storing fails, the
    // function returns here and the ini copy survives.
    if (Status st = secrets.Set(kSection, "password", s.password); !st)
        return st;
    if (!ReadProfileString(ini, kSection, "password", "").empty())
        return WriteProfileString(ini, kSection, "password", "");
    return {};
}

std::string CheckAtStringField(std::string_view what, std::string_view text, std::size_t maxLength)
{
    if (text.size() > maxLength)
        return std::string(what) + " is longer than " + std::to_string(maxLength) + " characters";
    for (const char ch : text) {
        // Where char is signed, bytes from 0x80 up are negative and would count as control
        // characters. The cast lets them through, so non-ASCII text is accepted; note that
        // maxLength counts bytes, not letters.
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '"' || c < 0x20 || c == 0x7F)
            return std::string(what) + " must not hold a quote or a control character";
    }
    return {};
}

std::pair<double, double> MapDialogCentre(std::string_view latitude, std::string_view longitude,
                                          double defaultLatitude, double defaultLongitude)
{
    const auto parse = [](std::string_view text, double limit, double* out) {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        // LeadingDouble gives 0 for empty text, and 0 is a valid coordinate, so an empty field has
        // to be caught here.
        if (text.empty())
            return false;
        *out = LeadingDouble(text);
        return *out >= -limit && *out <= limit;
    };
    double lat = 0, lon = 0;
    // One unusable field discards both, so a typed latitude is never combined with the default
    // longitude.
    if (!parse(latitude, 90, &lat) || !parse(longitude, 180, &lon))
        return {defaultLatitude, defaultLongitude};
    return {lat, lon};
}

int ZoomFromScript(std::string_view result)
{
    // The script result may arrive in quotes. Only the opening one needs removing, as
    // LeadingDouble stops at the closing one: "14.6" in quotes gives 15.
    while (!result.empty() && (result.front() == ' ' || result.front() == '"'))
        result.remove_prefix(1);
    if (result.empty() || !(std::isdigit(static_cast<unsigned char>(result.front())) || result.front() == '-' ||
                            result.front() == '.'))
        return 16;
    const double value = LeadingDouble(result);
    // Must come before lround, whose result for infinity is unspecified. "1e999" therefore gives
    // 16, not the upper limit.
    if (!std::isfinite(value))
        return 16;
    return static_cast<int>(std::clamp(std::lround(value), 1L, 20L));
}

int MapTypeFromId(std::string_view id) { return id == "roadmap" ? 0 : 3; }

MapRect ScaleChildRect(const MapRect& r, int storedWidth, int storedHeight, int newWidth, int newHeight)
{
    if (storedWidth <= 0 || storedHeight <= 0)
        return r;
    // Edges are scaled, not sizes, and truncated toward zero. Going from 400 x 300 to 800 x 600
    // turns (10, 20, 110, 70) into (20, 40, 220, 140).
    const double fx = double(newWidth) / storedWidth;
    const double fy = double(newHeight) / storedHeight;
    return {int(r.left * fx), int(r.top * fy), int(r.right * fx), int(r.bottom * fy)};
}

std::string MapDialogPageHtml(const MapPageParams& params, const MapPageSettings& settings)
{
    // The first map page's head, then the dialog's own script.
    const std::string first = MapPageHtml(kGoogleMapKind, settings);
    // The match includes the CR LF, so it depends on how MapPageHtml writes that line. If it is
    // not found, substr keeps the entire first page ahead of the new script.
    const std::size_t scriptStart = first.find("<script type=\"text/javascript\">\r\n");
    std::string page = first.substr(0, scriptStart);
    const auto line = [&page](std::string_view text) {
        page.append(text);
        page.append("\r\n");
    };
    line("<script type=\"text/javascript\">");
    line("var map;");
    line("var lat = " + FormatFixed(params.latitude, 6) + ";");
    line("var lng = " + FormatFixed(params.longitude, 6) + ";");
    line("var markersArray = [];");
    line("var windowArray = [];");
    line("function initialize() {");
    line("  var mapOptions = {");
    line("center: new google.maps.LatLng(lat,lng),");
    line("zoom: " + std::to_string(params.zoom) + ",");
    line(params.satellite ? "mapTypeId: google.maps.MapTypeId.SATELLITE" : "mapTypeId: google.maps.MapTypeId.ROADMAP");
    line("  };");
    line("  map = new google.maps.Map(document.getElementById(\"map-canvas\"), mapOptions);");
    line("  var marker = new google.maps.Marker({ position: new google.maps.LatLng(lat,lng), map: map });");
    line("}");
    // map is a global so that these two can reach it from outside initialize. They work only after
    // initialize has run; until then map is undefined and the call throws. ZoomFromScript reads
    // the text that ggetzoom returns.
    line("function ggetzoom(){ return map.getZoom(); }");
    line("function ggetMapTypeId(){ return map.getMapTypeId(); }");
    AppendMapUnavailableFunction(page, "map-canvas", settings.googleScript);
    // typeof can test a name that was never declared. Touching google directly when its script did
    // not load would throw, and no load handler would be registered. Both branches wait for load
    // because the div comes after this script in the page.
    line("if (typeof google === 'undefined' || !google.maps)");
    line("  window.addEventListener('load', mapUnavailable);");
    line("else");
    line("  google.maps.event.addDomListener(window, 'load', initialize);");
    line("</script>");
    line("</head>");
    line("<body>");
    // Has to stay on a line of its own and start it, because BigMapPageHtml replaces the whole
    // line it finds the div on.
    line("<div id=\"map-canvas\" style=\"width: 100%; height: 100%\"></div>");
    line("</body>");
    line("</html>");
    return page;
}

std::string BigMapPageHtml(std::string_view page, int clientWidth, int clientHeight)
{
    std::string out;
    while (!page.empty()) {
        const std::size_t lf = page.find('\n');
        // The LF stays part of the line, so other lines are copied byte for byte. A last line
        // without LF is taken whole, which also ends the loop.
        const std::string_view line = page.substr(0, lf == std::string_view::npos ? page.size() : lf + 1);
        page.remove_prefix(line.size());
        // Looks at the second to fourth characters only: "<div" matches, "</div>" does not. The
        // replacement has no line end, so the next line follows it directly. A client area of 870
        // x 700 gives a map of 800 x 600 px.
        if (line.size() >= 4 && line.substr(1, 3) == "div") {
            out += "<div id=\"map-canvas\" style=\"width: " + std::to_string(clientWidth - 70) +
                   "px; height: " + std::to_string(clientHeight - 100) + "px\"></div>";
        } else {
            out.append(line);
        }
    }
    return out;
}

}  // namespace corv
