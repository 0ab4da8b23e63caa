// The GNSS page's decisions and the map pages: port numbers and property texts, tab views, when the HTML
// map follows, the pages' text, the script calls built from outside text, and the shipped world map.
#include "orvanta/positioning/gnss/gnss_page_logic.h"
#include "orvanta/positioning/gnss/world_map.h"
#include "orvanta/positioning/maps/map_pages.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace corv {
namespace {

namespace fs = std::filesystem;

// Owns a fresh folder for as long as the object lives; keep it in scope until the last use of a
// path below it. The template must be a writable array, because mkdtemp puts the real name into
// it.
struct TempFolder {
    TempFolder()
    {
        char pattern[] = "/tmp/corv_gnss_page_XXXXXX";
        path = ::mkdtemp(pattern) ? pattern : "";
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

// A German locale built into a folder of the test's own, so numbers print with a decimal comma.
bool UseGermanLocale(const fs::path& folder)
{
    const fs::path locale = folder / "de_DE.UTF-8";
    // The exit status is ignored on purpose: whether the locale can be used is decided by
    // setlocale below. The folder's name must match the name given there, as LOCPATH is searched
    // by locale name.
    const std::string command = "localedef -i de_DE -f UTF-8 '" + locale.string() + "' >/dev/null 2>&1";
    (void)std::system(command.c_str());
    ::setenv("LOCPATH", folder.c_str(), 1);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        return false;
    // Printing a number proves that the decimal comma is in force. Without it the locale test
    // could pass while still running with a decimal point.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    return std::string(probe) == "1,5";
}

TEST(GnssPageLogic, PortNumberOfAListItem)
{
    // The digits must follow the first "COM" directly, so "COMX" ends the search although "COM7"
    // comes later. Port 0 and a number too large for an int give no value.
    const struct {
        const char* item;
        std::optional<int> number;
    } cases[] = {
        {"Corvane USB NMEA Port (COM12)", 12},
        {"COM3 (/dev/ttyUSB2)", 3},
        {"NMEA COMX (COM7)", std::nullopt},  // only the first "COM" counts
        {"Corvane USB NMEA Port (COM0)", std::nullopt},
        {"Corvane USB NMEA Port", std::nullopt},
        {"NMEA (COM99999999999)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NmeaPortNumber(c.item), c.number) << c.item;
}

TEST(GnssPageLogic, PortPropertyText)
{
    EXPECT_EQ(PortPropertyText({}), "115200,8,1,None,None");
    // The first field, port 5, is not part of the text. Parity 1 reads Odd and 3 reads CRC; flow
    // control 1 reads HW and 2 reads SW.
    EXPECT_EQ(PortPropertyText({5, 9600, 7, 2, 1, 2}), "9600,7,2,Odd,SW");
    EXPECT_EQ(PortPropertyText({5, 4800, 8, 1, 3, 1}), "4800,8,1,CRC,HW");
}

TEST(GnssPageLogic, EachTabShowsOneView)
{
    // Each expected view sets one flag on a default view, so equality also proves that no other
    // view is switched on. The second argument matters on the map tab only: 1 shows pane 0, while
    // 0 and 7 show pane 1.
    GnssTabView world, sky, bars, text, first, second;
    world.worldMap = true;
    sky.skyView = true;
    bars.signalBars = true;
    text.nmeaText = true;
    first.pane[0] = true;
    second.pane[1] = true;
    EXPECT_EQ(ViewForTab(kTabWorldMap, 1), world);
    EXPECT_EQ(ViewForTab(kTabSkyView, 0), sky);
    EXPECT_EQ(ViewForTab(kTabSignalBars, 0), bars);
    EXPECT_EQ(ViewForTab(kTabNmeaText, 1), text);
    EXPECT_EQ(ViewForTab(kTabMap, 1), first);
    EXPECT_EQ(ViewForTab(kTabMap, 0), second);
    EXPECT_EQ(ViewForTab(kTabMap, 7), second);
}

TEST(GnssPageLogic, MapFollowsOnlyAChangedSixDecimalPosition)
{
    // The starting position counts as already shown. 31.2304161 and 121.4737009 round to the same
    // six decimals, so the map need not move.
    MapFollower follower(31.230416, 121.473701);
    EXPECT_FALSE(follower.Update(31.2304161, 121.4737009)) << "the same at six decimals";
    EXPECT_TRUE(follower.Update(32.845019, 117.335391));
    EXPECT_FALSE(follower.Update(32.845019, 117.335391));
    EXPECT_TRUE(follower.Update(-32.845019, 117.335391)) << "the hemisphere counts";
}

TEST(GnssPageLogic, PrefixLinesAfterEveryLineFeedThatMoreTextFollows)
{
    struct Case {
        const char* text;
        bool atStart;
        const char* expected;
    };
    // The flag asks for a prefix in front of the text itself, which is left out when the text
    // opens with LF or CR LF. In "\n\n" the first LF has more text behind it, the second LF, and
    // gets a prefix; the second has none.
    const Case cases[] = {
        {"a\nb\nc", false, "a\n> b\n> c"},
        {"a\nb\nc", true, "> a\n> b\n> c"},
        {"a\r\nb\r\n", true, "> a\r\n> b\r\n"},        // a final LF gets none
        {"a\n\r", false, "a\n\r"},                     // nor an LF that only a CR follows
        {"a\n\r\nb", false, "a\n> \r\n> b"},          // more than a CR follows: both LFs get one
        {"\nb", true, "\n> b"},                        // a text starting with LF gets none in front
        {"\r\nb", true, "\r\n> b"},
        {"\rb", true, "> \rb"},                        // a lone CR is not a line start
        {"\n\n", false, "\n> \n"},
        {"", true, "> "},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(PrefixLines(c.text, "> ", c.atStart), c.expected);
    }
}

TEST(GnssPageLogic, TestFeedIsTheSampleRmcMovedToASouthernEasternPoint)
{
    const RmcRecord rmc = TestRmcRecord();
    RmcRecord sample;
    ASSERT_TRUE(ParseRmc(kTestRmcSentence, sample));
    EXPECT_EQ(rmc.timeText, "083559.00");
    EXPECT_EQ(rmc.dateText, "130524");
    EXPECT_EQ(rmc.status, sample.status);
    EXPECT_DOUBLE_EQ(rmc.latitude, 33.868820);
    EXPECT_DOUBLE_EQ(rmc.longitude, 151.209290);
    EXPECT_NE(rmc.latitudeHemisphere, sample.latitudeHemisphere) << "south, where the sample is north";
    EXPECT_EQ(rmc.longitudeHemisphere, sample.longitudeHemisphere) << "east, as the sample";
}

TEST(MapPages, ArgumentsAreQuotedWhateverTheyHold)
{
    // The angle brackets are escaped so that the HTML parser can't find a closing script tag
    // inside a string. U+2028 is escaped because older JavaScript engines take it for a line end.
    // The NUL case needs the explicit length 5, or the string would stop at the NUL. "e" stands in
    // a literal of its own because it is a hex digit and would otherwise join the escape before
    // it.
    const struct {
        std::string text;
        std::string literal;
    } cases[] = {
        {"31.230416", "\"31.230416\""},
        {"a\"b", "\"a\\\"b\""},
        {"x\\", "\"x\\\\\""},
        {"line\r\nbreak\t", "\"line\\r\\nbreak\\t\""},
        {"</script><script>alert(1)</script>", "\"\\u003C/script\\u003E\\u003Cscript\\u003Ealert(1)\\u003C/script\\u003E\""},
        {"\xE2\x80\xA8", "\"\\u2028\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\xFF\xC3", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},  // invalid UTF-8 becomes U+FFFD
        {"Stra\xC3\x9F" "e", "\"Stra\xC3\x9F" "e\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsStringLiteral(c.text), c.literal) << c.text;
    EXPECT_EQ(MapScriptCall(MapFunction::GetPosition, {"1.000000", "2');x('"}),
              "ggetposition(\"1.000000\",\"2');x('\")");
    EXPECT_EQ(MapScriptCall(MapFunction::GetZoom, {}), "ggetzoom()");
    EXPECT_EQ(MapScriptCall(MapFunction::AddMark, {"1", "2"}), "addMark(\"1\",\"2\")");
    EXPECT_EQ(MapScriptCall(MapFunction::GetMapTypeId, {}), "ggetMapTypeId()");
}

TEST(MapPages, PositionCallsUseAPointInAGermanLocale)
{
    TempFolder folder;
    ASSERT_TRUE(UseGermanLocale(folder.path)) << "the de_DE locale could not be built";
    // The two maps take their numbers in opposite order: map 1 gets latitude first, map 0
    // longitude first. Values are rounded to six decimals, 32.8450189 to 32.845019.
    EXPECT_EQ(PositionCallFor(1, 32.8450189, 117.3353909), (MapPositionCall{0, {"32.845019", "117.335391"}}));
    EXPECT_EQ(PositionCallFor(0, -32.8450189, -117.3353909), (MapPositionCall{1, {"-117.335391", "-32.845019"}}));
    MapPageSettings settings;
    settings.centreLatitude = 12.5;
    settings.centreLongitude = -7.25;
    // A decimal comma would break the script: "12,500000" is no valid initial value, and a point
    // written with commas would have four arguments. Map 1 prints six decimals, map 0 three.
    EXPECT_NE(MapPageHtml(1, settings).find("var lat = 12.500000;"), std::string::npos);
    EXPECT_NE(MapPageHtml(0, settings).find("new BMap.Point(-7.250, 12.500)"), std::string::npos);
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, "C");
}

TEST(MapPages, PagesCarryTheirFunctionsAndOnlyHttpsAddresses)
{
    MapPageSettings settings;
    const std::string google = MapPageHtml(1, settings);
    for (const char* part : {"function initialize()", "function ggetposition(latitude, longitude)",
                             "function ggetzoom()", "function ggetMapTypeId()", "id=\"map-canvas\"",
                             "https://maps.googleapis.com/maps/api/js?sensor=false&amp;language=en",
                             "<title>Google AJAX Search API Sample</title>"})
        EXPECT_NE(google.find(part), std::string::npos) << part;
    std::istringstream lines(google);
    // getline removes the LF, so a line that ended in CR LF still has its CR at the end.
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << "line without CR LF: " << line;

    std::string baidu = MapPageHtml(0, settings);
    for (const char* part : {"function ggetposition(lat, lng)", "function addMark(x, y)", "<!--\r\nfunction clickButton()",
                             "id=\"container\"", "?v=1.5\""})
        EXPECT_NE(baidu.find(part), std::string::npos) << part;
    EXPECT_EQ(baidu.find("ggetzoom"), std::string::npos);

    settings.baiduKey = "0123456789abcdef0123456789abcdef";
    EXPECT_NE(MapPageHtml(0, settings).find("?v=1.5&amp;ak=0123456789abcdef0123456789abcdef\""), std::string::npos);
    // A key with anything beyond the accepted characters is dropped whole, not shortened to its
    // valid beginning, so no "ak=" appears at all. The script addresses below are treated alike:
    // one without https and one holding a quote both stay out of the page.
    settings.baiduKey = "0123456789ABCDEF0123456789ABCDEF\" onload=\"x";
    EXPECT_EQ(MapPageHtml(0, settings).find("ak="), std::string::npos);
    settings.googleScript = "http://example.invalid/api.js";
    settings.baiduScript = "https://x\"><script>alert(1)</script>";
    EXPECT_EQ(MapPageHtml(1, settings).find("http://example.invalid"), std::string::npos);
    EXPECT_EQ(MapPageHtml(0, settings).find("alert"), std::string::npos);
}

TEST(MapPages, SettingsFromSysparam)
{
    TempFolder folder;
    const fs::path ini = folder.path / "sysparam.ini";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // it is loaded.
    std::ofstream(ini) << "[map]\nGoogleScript=https://maps.example.org/js\nGoogleStyle1=http://plain.example.org/a.css\n"
                          "BaiduKey=secretsecretsecretsecretsecret!!\nLatitude=48.137154\nLongitude=200\n";
    std::vector<std::string> notes;
    const MapPageSettings s = LoadMapPageSettings(ini, &notes);
    EXPECT_EQ(s.googleScript, "https://maps.example.org/js");
    EXPECT_EQ(s.googleStyle1, MapPageSettings().googleStyle1);
    EXPECT_EQ(s.baiduKey, "");
    EXPECT_DOUBLE_EQ(s.centreLatitude, 48.137154);
    EXPECT_DOUBLE_EQ(s.centreLongitude, MapPageSettings().centreLongitude);
    // One note for each refused value: the plain http style sheet, the key, and longitude 200.
    // Each falls back alone, so the good latitude stays although its longitude is replaced.
    ASSERT_EQ(notes.size(), 3u);
    for (const std::string& note : notes)
        EXPECT_EQ(note.find("secretsecret"), std::string::npos) << "the key is never written out: " << note;
    EXPECT_EQ(LoadMapPageSettings(folder.path / "missing.ini", nullptr), MapPageSettings());
}

TEST(MapPages, WrittenIntoAFolderOnlyItsUserCanWrite)
{
    TempFolder folder;
    const fs::path data = folder.path / "data";
    fs::create_directories(data / "maps");
    ::chmod((data / "maps").c_str(), 0777);
    auto maps = PrepareMapPageFolder(data);
    ASSERT_TRUE(maps) << maps.error().text;
    struct stat st {};
    ASSERT_EQ(::stat(maps->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The loop compares whole files, so a page written under this name has to replace the text,
    // not add to it.
    std::ofstream(*maps / "corvane_google.html") << "planted";
    for (int which : {0, 1}) {
        auto page = WriteMapPageFile(*maps, which, {});
        ASSERT_TRUE(page) << page.error().text;
        EXPECT_EQ(page->filename(), MapPageFileName(which));
        std::ifstream in(*page, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, MapPageHtml(which, {}));
    }
    EXPECT_FALSE(WriteMapPageFile(folder.path / "absent", 1, {}));
}

TEST(WorldMapFile, ShippedFileLoadsWithinTheLimits)
{
    // The path is a macro that the build has to define. Points come scaled to 720 by 360, and both
    // edges count as inside.
    auto polygons = LoadWorldMap(CORV_WORLD_MAP_FILE, 720, 360);
    ASSERT_TRUE(polygons) << polygons.error().text;
    EXPECT_GE(polygons->size(), 10u);
    EXPECT_LE(polygons->size(), static_cast<std::size_t>(kMaxWorldPolygons));
    for (const WorldPolygon& polygon : *polygons) {
        EXPECT_GE(polygon.size(), 3u);
        for (const ChartPoint& p : polygon) {
            EXPECT_TRUE(p.x >= 0 && p.x <= 720 && p.y >= 0 && p.y <= 360) << p.x << "," << p.y;
        }
    }
}

}  // namespace
}  // namespace corv
