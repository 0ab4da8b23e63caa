// Stand-ins for the vendors' console download programs, for the tests of the engines that run them. One
// program plays all four; it knows which by the name it was started under:
//   UEUpdater.exe      updateall --in <package> --port <device> --noBaudSwitch --passive
//   DownloadTool.exe   -c USB<n> --boot-timeout <ms> --erase-mode <m> <psi> <slb> <fw> <mod> <msy>
//   QSaharaServer.exe  -p <device> -s 13:<programmer>
//   fh_loader.exe      --port=<device> (--sendxml=<xml> --search_path=<folder> | --setactivepartition=<n>) ...
// Each hands its files to the simulated module over the port (tools/modem-sim/vendor_module.h: a line
// protocol of our own) and prints progress and its verdict in the phrases the engines look for. Whatever
// the module says goes wrong is printed with the module's reason and ends the program with exit status 1;
// a module that stops answering leaves the program waiting, as a real tool waits for its device.
//
// A USB channel "USB<n>" is the module's port COM<n> (the channel the system gives an active module).
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/ports.h"

namespace {

namespace fs = std::filesystem;

// Flushes after each text because stdout is fully buffered when it leads to a pipe; without the
// flush an engine reading the pipe would see the progress only in blocks or at exit.
void Print(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// False only when the file cannot be opened, and then *bytes keeps its old content. An empty file
// is a success with empty bytes.
bool ReadFile(const fs::path& path, std::string* bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The module on its port, one request and its answer at a time.
class Module {
public:
    // The descriptor stays -1 until Open succeeds, so a Module whose port never opened closes
    // nothing. Each early return in the tools below relies on this to release the port.
    ~Module()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // False with the reason in error().
    bool Open(const std::string& device, const std::string& program)
    {
        // O_NOCTTY keeps the port from becoming this process's controlling terminal, so a hangup
        // or a control character on it cannot signal the program.
        m_fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0)
            return Fail("cannot open " + device);
        termios tio{};
        // Raw mode turns off echo, line editing and newline translation, any of which would alter
        // file bytes on their way. A device that is no terminal fails tcgetattr and is used as it
        // is.
        if (::tcgetattr(m_fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(m_fd, TCSANOW, &tio);
        }
        ::tcflush(m_fd, TCIOFLUSH);  // nothing a program before us left unread
        // The greeting must come first and must be answered with READY; for the updater the line
        // sent is "HELLO UEUpdater".
        return Request("HELLO " + program, "READY");
    }
    // Sends one file as a header line with size, CRC-32 in eight hex digits and name, followed by
    // exactly that many raw bytes. The nine bytes "123456789" under the name fw.bin give "PUT 9
    // cbf43926 fw.bin". The module's OK is awaited after the payload, not after the header.
    bool Put(const std::string& name, const std::string& bytes)
    {
        const auto crc = ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
        // Holds only the fixed part, at most 34 characters with a 20-digit size; the name is
        // appended as a string below, so its length is not bounded by this buffer.
        char header[64];
        std::snprintf(header, sizeof header, "PUT %zu %08lx ", bytes.size(), static_cast<unsigned long>(crc));
        if (!Write(header + name + "\n") || !Write(bytes))
            return Fail("the port failed");
        return Answer("OK");
    }
    bool Set(const std::string& key, const std::string& value) { return Request("SET " + key + " " + value, "OK"); }
    bool Done() { return Request("DONE", "OK"); }
    const std::string& error() const { return m_error; }

private:
    // Returns false in every case, so that a caller can store the reason and leave with one return
    // statement.
    bool Fail(const std::string& reason)
    {
        m_error = reason;
        return false;
    }
    bool Write(const std::string& bytes)
    {
        std::size_t done = 0;
        // write may accept only part of a large buffer, so the rest is offered again from where it
        // stopped. Empty input skips the loop and counts as written, which lets Put send an empty
        // file as a header alone.
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (n < 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool Request(const std::string& line, const std::string& expected)
    {
        if (!Write(line + "\n"))
            return Fail("the port failed");
        return Answer(expected);
    }
    // Blocks until the module answers a line.
    bool Answer(const std::string& expected)
    {
        std::string line;
        for (char c = 0;;) {
            // Reads a single byte per call so that nothing after the newline is taken from the
            // port; whatever follows stays there for the next Answer.
            const ssize_t n = ::read(m_fd, &c, 1);
            // Zero is the end of the input and a negative value an error; both end the exchange,
            // and a partly read line is dropped.
            if (n <= 0)
                return Fail("the module is gone");
            if (c == '\n')
                break;
            line += c;
        }
        // The whole line has to match, without its newline; "OK 1" is not OK.
        if (line == expected)
            return true;
        // "ERR bad size" leaves "bad size" as the reason, while a line without the "ERR " prefix
        // is quoted whole, so a protocol mix-up shows in the tool's output.
        return Fail(line.rfind("ERR ", 0) == 0 ? line.substr(4) : "unexpected answer \"" + line + "\"");
    }

    int m_fd = -1;
    std::string m_error;
};

// Turns "USB7" into port number 7 and looks up its device path. The result is empty when the
// prefix is missing or the number resolves to no port, and DownloadTool treats that as a usage
// error.
std::string Device_Of_Usb_Channel(const std::string& channel)
{
    if (channel.rfind("USB", 0) != 0)
        return {};
    const int number = std::atoi(channel.c_str() + 3);
    corv::PortMap map(corv::DefaultPortMapFile("kestrow"));
    (void)map.Load();
    auto path = corv::ResolvePort(number, map);
    return path ? *path : std::string();
}

// ---- the NB-IoT updater

int UeUpdater(const std::vector<std::string>& args)
{
    std::string package;
    std::string port;
    // Looks at each argument together with its successor, so a flag in last place has no value and
    // is passed over. Writing i + 1 < size() rather than subtracting from size() avoids unsigned
    // wrap on an empty list. Unknown switches are ignored, and the last of a repeated flag wins.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--in")
            package = args[i + 1];
        if (args[i] == "--port")
            port = args[i + 1];
    }
    std::string bytes;
    // The emptiness test must precede args[0]. The package is read here, before the port is
    // opened, so bad arguments end with status 2 and the module hears nothing.
    if (args.empty() || args[0] != "updateall" || port.empty() || !ReadFile(package, &bytes)) {
        Print("Cannot find the package or the port in the arguments\n");
        return 2;
    }
    Print("UEUpdater stand-in, port " + port + "\nInitial bootinfo\nTrying to reset UE using AT command\n");
    Module module;
    if (!module.Open(port, "UEUpdater")) {
        Print("Sorry, the module refused the update: " + module.error() + "\n");
        return 1;
    }
    Print("Programming ProtocolA core\n");
    // Only the last path component goes to the module: "/tmp/a/fw.bin" is announced as "fw.bin".
    if (!module.Put(fs::path(package).filename().string(), bytes)) {
        Print("Something went wrong: " + module.error() + "\n");
        return 1;
    }
    Print("Setting general configuration\n");
    if (!module.Done()) {
        Print("Something went wrong: " + module.error() + "\n");
        return 1;
    }
    Print("Update complete\n");
    return 0;
}

// ---- the Intel download tool

int DownloadTool(const std::vector<std::string>& args)
{
    std::string channel;
    std::string eraseMode;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An option takes its value with it, and the extra ++i keeps that value out of the file
        // list. The boot timeout is skipped this way without being used. An option in last place
        // has no value and lands among the files, which upsets the count of five below.
        if ((args[i] == "-c" || args[i] == "--boot-timeout" || args[i] == "--erase-mode") && i + 1 < args.size()) {
            if (args[i] == "-c")
                channel = args[i + 1];
            else if (args[i] == "--erase-mode")
                eraseMode = args[i + 1];
            ++i;
            continue;
        }
        files.push_back(args[i]);
    }
    const std::string device = Device_Of_Usb_Channel(channel);
    if (device.empty() || files.size() != 5) {
        Print("Error: usage: -c USB<n> --boot-timeout <ms> --erase-mode <m> and five files\n");
        return 2;
    }
    Print("DownloadTool stand-in, " + channel + "\n");
    Module module;
    if (!module.Open(device, "DownloadTool")) {
        Print("Error: " + module.error() + "\n");
        return 1;
    }
    Print("Boot-loader is active\n");
    // Files go in command-line order, each read just before it is sent. If the third cannot be
    // read, the module has already received two and gets no DONE.
    for (const std::string& file : files) {
        std::string bytes;
        if (!ReadFile(file, &bytes)) {
            Print("Error: cannot read " + file + "\n");
            return 1;
        }
        Print("Downloading " + file + "\nSending data. (USB raw mode)\nProgress: 0%\n");
        if (!module.Put(fs::path(file).filename().string(), bytes)) {
            Print("Error: " + module.error() + "\n");
            return 1;
        }
        Print("Progress: 100%\n");
    }
    // The erase mode follows the files and precedes DONE. The || stops at the first failure, so
    // error() holds the reason of the request that failed.
    if (!module.Set("erase-mode", eraseMode) || !module.Done()) {
        Print("Error: " + module.error() + "\n");
        return 1;
    }
    Print("Success!\nVerify OK\n");
    return 0;
}

// ---- the Sahara and Firehose loaders

int SaharaServer(const std::vector<std::string>& args)
{
    std::string port;
    std::string programmer;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-p")
            port = args[i + 1];
        // Only a value starting with "13:" is taken, and those three characters are cut off:
        // "13:prog.mbn" becomes "prog.mbn".
        if (args[i] == "-s" && args[i + 1].rfind("13:", 0) == 0)
            programmer = args[i + 1].substr(3);
    }
    std::string bytes;
    if (port.empty() || !ReadFile(programmer, &bytes)) {
        Print("ERROR: usage: -p <port> -s 13:<programmer>\n");
        return 2;
    }
    Print("Sahara stand-in on " + port + "\n");
    Module module;
    // Put runs only after a successful Open, and one message serves both since each leaves its
    // reason in error(). The exchange ends with the OK to the file; no DONE is sent.
    if (!module.Open(port, "QSaharaServer") || !module.Put(fs::path(programmer).filename().string(), bytes)) {
        Print("ERROR: " + module.error() + "\n");
        return 1;
    }
    Print("Image 13 sent\nFile transferred successfully\nSahara protocol completed\n");
    return 0;
}

// The values of an attribute of every element of that name, in document order.
std::vector<std::string> Attributes(const std::string& xml, const std::string& element, const std::string& attribute)
{
    std::vector<std::string> values;
    // The word boundary keeps "program" from matching an element called "programmer".
    const std::regex tag("<" + element + "\\b[^>]*>");
    const std::regex value("\\b" + attribute + "=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), tag); it != std::sregex_iterator(); ++it) {
        // The match results point into this string, so it must be a named copy that outlives the
        // search.
        const std::string text = it->str();
        std::smatch m;
        // An element without the attribute adds an empty string, so the result has one entry per
        // element; FhLoader counts patches by that.
        values.push_back(std::regex_search(text, m, value) ? m[1].str() : std::string());
    }
    return values;
}

int FhLoader(const std::vector<std::string>& args)
{
    std::map<std::string, std::string> options;
    for (const std::string& arg : args) {
        const auto eq = arg.find('=');
        // Splits at the first '=', so a value may contain more of them. For "--port=/dev/x" eq is
        // 6, and substr(2, 4) yields "port". A switch without '=' is stored with an empty value,
        // and arguments without "--" are ignored.
        if (arg.rfind("--", 0) == 0)
            options[arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2)] =
                eq == std::string::npos ? std::string() : arg.substr(eq + 1);
    }
    const std::string port = options["port"];
    if (port.empty()) {
        Print("ERROR: no --port\n");
        return 2;
    }
    Module module;
    auto fail = [&] {
        Print("ERROR: " + module.error() + "\n");
        return 1;
    };
    if (!module.Open(port, "fh_loader"))
        return fail();

    // Tested with count because operator[] would insert the key and make it look given. This
    // branch needs no XML and is the one path here that sends DONE.
    if (options.count("setactivepartition")) {
        if (!module.Set("active-partition", options["setactivepartition"]) || !module.Done())
            return fail();
        Print("{All Finished Successfully}\n");
        return 0;
    }
    // Without a search path the folder is empty and the names are used as given; an absolute name
    // replaces the folder when joined.
    const fs::path folder = options["search_path"];
    std::string xml;
    if (!ReadFile(folder / options["sendxml"], &xml)) {
        Print("ERROR: cannot read " + (folder / options["sendxml"]).string() + "\n");
        return 1;
    }
    std::vector<std::string> images;
    // A program element with an empty or missing filename has nothing to send and is left out, so
    // it does not count in the percentages either.
    for (const std::string& name : Attributes(xml, "program", "filename"))
        if (!name.empty())
            images.push_back(name);
    const auto patches = Attributes(xml, "patch", "filename");
    // The patch count is reported only when the XML names no image; with images present, the
    // patches are not mentioned to the module.
    if (!images.empty()) {
        for (std::size_t i = 0; i < images.size(); ++i) {
            std::string bytes;
            if (!ReadFile(folder / images[i], &bytes)) {
                Print("ERROR: cannot read " + images[i] + "\n");
                return 1;
            }
            if (!module.Put(images[i], bytes))
                return fail();
            char line[96];
            // Counts files, not bytes: after the second of three images the line shows 66.67,
            // padded to six characters.
            std::snprintf(line, sizeof line, "{percent files transferred %6.2f%%}\n", 100.0 * double(i + 1) / double(images.size()));
            Print(line);
        }
    } else if (!module.Set("patches", std::to_string(patches.size()))) {
        return fail();
    }
    Print("{All Finished Successfully}\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The folder is stripped and the comparison below is exact, including case and the .exe
    // ending.
    const std::string name = fs::path(argv[0]).filename().string();
    // Leaves out the program name, so args[0] in the tools is the first real argument.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (name == "UEUpdater.exe")
        return UeUpdater(args);
    if (name == "DownloadTool.exe")
        return DownloadTool(args);
    if (name == "QSaharaServer.exe")
        return SaharaServer(args);
    if (name == "fh_loader.exe")
        return FhLoader(args);
    std::fprintf(stderr, "vendor-standin: started as %s; copy it as UEUpdater.exe, DownloadTool.exe, "
                         "QSaharaServer.exe or fh_loader.exe\n", name.c_str());
    return 2;
}
