#include "kestrow/frontend/ftp_fetch.h"

#include <curl/curl.h>
#include <minizip/unzip.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "kestrow/engines/common/sys_utils.h"
#include "platform/bounded_file.h"
#include "platform/md5.h"
#include "platform/profile.h"
#include "platform/secrets.h"

namespace fs = std::filesystem;

namespace corv::kestrow {
namespace {

// An MD5 file and the unpacked folder's marker hold one digest line.
constexpr std::size_t kMaxMd5FileBytes = 64 * 1024;

class IniProductCatalog : public IProductCatalog {
public:
    explicit IniProductCatalog(std::string ini) : m_ini(std::move(ini)) {}
    bool IdentifyOc(const std::string& oc, std::string* product) override
    {
        *product = ReadProfileString(m_ini, "OC", oc, "");
        return !product->empty();
    }
    bool LoadProduParams(const std::string& product) override
    {
        m_product = product;
        return ProfileFile::Load(m_ini).ok() && ReadProfileInt(m_ini, product, "PF", -1) >= 0;
    }
    bool ReadPfAndBbChip(int* platform, int* chip) override
    {
        *platform = ReadProfileInt(m_ini, m_product, "PF", -1);
        *chip = ReadProfileInt(m_ini, m_product, "BB_CHIP", 0);
        return *platform >= 0;
    }

private:
    std::string m_ini;
    std::string m_product;
};

struct Transfer {
    std::FILE* file = nullptr;
    std::uint64_t have = 0;
    std::uint64_t size = 0;
    std::string name;
    const std::function<void(const std::string&)>* status = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    std::chrono::steady_clock::time_point shown{};
    int writeError = 0;  // why the local file took no more (a full disk, the file-size limit)
};

std::size_t WriteBlock(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (std::fwrite(data, 1, n, t->file) != n) {
        t->writeError = errno ? errno : EIO;
        return 0;
    }
    t->have += n;
    const auto now = std::chrono::steady_clock::now();
    if (now - t->shown > std::chrono::milliseconds(100) && t->size > 0) {
        t->shown = now;
        (*t->status)(Format_Text("%s Loading %llu(%d%%)", t->name.c_str(), static_cast<unsigned long long>(t->have),
                                 static_cast<int>(t->have * 100 / t->size)));
    }
    return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Transfer*>(user)->cancel->load() ? 1 : 0;
}

// NotThere: the server has no such file (or the local one is longer than it); Broken: the download began and
// broke off, logged with its reason.
enum class Fetched { Yes, NotThere, ConnectFailed, Broken, Cancelled };

class FtpClient {
public:
    FtpClient(const FtpFetchSettings& settings, std::string server, std::string user, std::string password,
              const std::function<void(const std::string&)>& status,
              const std::function<void(const std::string&)>& log, const std::atomic<bool>& cancel)
        : m_settings(settings), m_server(std::move(server)), m_user(std::move(user)), m_password(std::move(password)),
          m_status(status), m_log(log), m_cancel(cancel)
    {
    }

    // Fetches remote into local, continuing a shorter local file; a local file of the full length counts
    // as fetched.
    Fetched Download(const std::string& remote, const std::string& local)
    {
        if (m_server.empty()) {
            m_log("Download OpenConnection Fail:no FTP server");
            return Fetched::ConnectFailed;
        }
        const std::string url = "ftp://" + m_server + ":" + std::to_string(m_settings.ftpPort) + remote;
        std::uint64_t size = 0;
        {
            CURL* curl = Handle(url);
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, std::size_t size, std::size_t count, void*) {
                return size * count;  // the size reply's header lines
            });
            const CURLcode rc = curl_easy_perform(curl);
            curl_off_t length = -1;
            curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            curl_easy_cleanup(curl);
            if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_LOGIN_DENIED ||
                rc == CURLE_OPERATION_TIMEDOUT || rc == CURLE_FTP_WEIRD_SERVER_REPLY || rc == CURLE_SSL_CONNECT_ERROR ||
                rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE) {
                m_log(std::string("Download OpenConnection Fail:") + curl_easy_strerror(rc));
                return Fetched::ConnectFailed;
            }
            if (rc == CURLE_REMOTE_FILE_NOT_FOUND || (rc == CURLE_OK && length < 0))
                return Fetched::NotThere;
            if (rc != CURLE_OK) {
                m_log("Download " + remote + " Fail:" + curl_easy_strerror(rc));
                return Fetched::Broken;
            }
            size = static_cast<std::uint64_t>(length);
        }
        const std::string name = fs::path(local).filename().string();
        // Anything but a regular file where the download goes (a folder, a FIFO) is named and left alone.
        if (auto replaceable = CheckReplaceable(local, static_cast<std::size_t>(-1)); !replaceable) {
            m_log("FAIL, " + replaceable.error().text);
            return Fetched::Broken;
        }
        std::error_code ec;
        const std::uint64_t have = fs::exists(local, ec) ? fs::file_size(local, ec) : 0;
        if (have >= size && fs::exists(local, ec))
            return have == size ? Fetched::Yes : Fetched::NotThere;
        m_status(name + " Loading");
        Transfer t;
        t.file = std::fopen(local.c_str(), "ab");
        if (!t.file) {
            m_log("FAIL, " + Error::FromErrno("open " + local, errno).text);
            return Fetched::Broken;
        }
        t.have = have;
        t.size = size;
        t.name = name;
        t.status = &m_status;
        t.cancel = &m_cancel;
        CURL* curl = Handle(url);
        curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(have));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBlock);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
        const CURLcode rc = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        if (std::fclose(t.file) != 0 && t.writeError == 0)
            t.writeError = errno;
        if (t.writeError != 0)
            m_log("FAIL, " + Error::FromErrno("write " + local, t.writeError).text);
        if (rc == CURLE_ABORTED_BY_CALLBACK)
            return Fetched::Cancelled;
        if (rc == CURLE_OK && t.have == size && t.writeError == 0)
            return Fetched::Yes;
        if (rc == CURLE_REMOTE_FILE_NOT_FOUND && t.have == have)
            return Fetched::NotThere;  // gone from the server since its size was read
        // What arrived stays: the next fetch continues the file from its length.
        if (t.writeError == 0) {
            const std::string reason = rc != CURLE_OK ? curl_easy_strerror(rc) : "the server ended the file early";
            m_log(Format_Text("Download %s Fail:%s (%llu of %llu bytes here)", remote.c_str(), reason.c_str(),
                              static_cast<unsigned long long>(t.have), static_cast<unsigned long long>(size)));
        }
        return Fetched::Broken;
    }

private:
    CURL* Handle(const std::string& url)
    {
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_user.empty() ? "anonymous" : m_user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_password.c_str());
        curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");  // active transfers
        // AUTH TLS first: a server that offers it gets the login only over TLS, with its certificate and name
        // checked, and the files too where it allows protected transfers; one that refuses TLS is used in the
        // clear as before.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
        curl_easy_setopt(curl, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!m_settings.caFile.empty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, m_settings.caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_settings.connectTimeout.count()));
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        return curl;
    }

    const FtpFetchSettings& m_settings;
    std::string m_server, m_user, m_password;
    const std::function<void(const std::string&)>& m_status;
    const std::function<void(const std::string&)>& m_log;
    const std::atomic<bool>& m_cancel;
};

// A stored entry name as a relative path that stays below its folder; empty when it would leave it.
fs::path SafeEntryPath(const std::string& stored)
{
    if (stored.empty() || stored.find('\0') != std::string::npos || stored.find('\\') != std::string::npos)
        return {};
    const fs::path path = fs::path(stored).lexically_normal();
    if (path.is_absolute() || path.empty() || *path.begin() == "..")
        return {};
    return path;
}

// Unpacks every entry into `target` (made anew); false on an unsafe name, a damaged entry or a write error.
bool Unpack(const std::string& package, const fs::path& target, const std::function<void(const std::string&)>& status,
            const std::atomic<bool>& cancel)
{
    // A FIFO or a device in the package's place would hold the unpacking for good.
    if (!CheckRegularFile(package))
        return false;
    unzFile zip = unzOpen64(package.c_str());
    if (!zip)
        return false;
    unz_global_info64 info{};
    unzGetGlobalInfo64(zip, &info);
    const auto count = static_cast<int>(info.number_entry);
    status("解压Firmware的ZIP文件开始......");
    bool ok = unzGoToFirstFile(zip) == UNZ_OK;
    for (int i = 0; ok && i < count && !cancel; ++i) {
        char name[1024] = {};
        unz_file_info64 entry{};
        ok = unzGetCurrentFileInfo64(zip, &entry, name, sizeof name - 1, nullptr, 0, nullptr, 0) == UNZ_OK;
        const std::string stored = name;
        const fs::path relative = ok ? SafeEntryPath(stored) : fs::path();
        // Links (Unix mode bits in the upper half of the external attributes) are not made.
        const bool link = ((entry.external_fa >> 16) & 0170000) == 0120000;
        ok = ok && !relative.empty() && !link;
        if (ok && stored.back() == '/') {
            std::error_code ec;
            fs::create_directories(target / relative, ec);
        } else if (ok) {
            std::error_code ec;
            fs::create_directories((target / relative).parent_path(), ec);
            std::ofstream out(target / relative, std::ios::binary);
            ok = out && unzOpenCurrentFile(zip) == UNZ_OK;
            char buffer[65536];
            int n = 0;
            while (ok && (n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
                ok = static_cast<bool>(out.write(buffer, n));
            ok = ok && n == 0;
            ok = unzCloseCurrentFile(zip) == UNZ_OK && ok;  // also checks the entry's CRC
        }
        status(Format_Text("解压Firmware的ZIP文件 文件总数%d(当前文件%d)", count, i));
        if (ok && i + 1 < count)
            ok = unzGoToNextFile(zip) == UNZ_OK;
    }
    unzClose(zip);
    if (ok && !cancel)
        status("解压Firmware的ZIP文件完成");
    return ok && !cancel;
}

// The firmware file of an unpacked package: the first file, by name, whose extension is the family's.
std::string FindFirmwareFile(const fs::path& folder, int platform)
{
    const char* extension = nullptr;
    switch (platform) {
    case FW_PLATFORM_MTK: extension = ".CFG"; break;
    case FW_PLATFORM_QUALCOMM: extension = ".MBN"; break;
    case FW_PLATFORM_RDA: extension = ".LOD"; break;
    case FW_PLATFORM_INTEL: extension = ".FLS"; break;
    case FW_PLATFORM_NBIOT: extension = ".FWPKG"; break;
    default: return {};
    }
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file() && To_Upper(entry.path().extension().string()) == extension)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files.empty() ? std::string() : files.front().string();
}

}  // namespace

std::unique_ptr<IProductCatalog> MakeIniProductCatalog(std::string iniPath)
{
    return std::make_unique<IniProductCatalog>(std::move(iniPath));
}

void ReadFtpLogins(FtpFetchSettings* settings)
{
    const SecretStore store = SecretStore::ForProgram("kestrow");
    settings->site1User = store.Get("FTP", "Site1_User").value_or("");
    settings->site1Password = store.Get("FTP", "Site1_Password").value_or("");
    settings->site2User = store.Get("FTP", "Site2_User").value_or("");
    settings->site2Password = store.Get("FTP", "Site2_Password").value_or("");
    settings->caFile = store.Get("FTP", "CA_File").value_or("");
}

std::string ParseMd5Text(const std::string& text)
{
    std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return {};
    const std::size_t end = text.find_first_of(" \t\r\n", start);
    std::string token = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (token.size() != 32 || !std::all_of(token.begin(), token.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return {};
    for (char& c : token)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return token;
}

int FtpFetchFirmware(const FetchInputs& inputs, const FtpFetchSettings& settings, IProductCatalog& catalog,
                     std::string* firmwarePath, const std::function<void(const std::string&)>& status,
                     const std::function<void(const std::string&)>& log, const std::atomic<bool>& cancel)
{
    const std::size_t comma = settings.dbServer.find(',');
    const std::string server = comma == std::string::npos ? std::string() : settings.dbServer.substr(0, comma);
    std::string user, password, site;
    if (inputs.site == 'A') {
        user = settings.site1User;
        password = settings.site1Password;
        site = "Norwick";
    } else if (inputs.site == '9') {
        user = settings.site2User;
        password = settings.site2Password;
        site = "Ambry";
    }
    std::string product;
    if (!catalog.IdentifyOc(inputs.oc, &product))
        return 2;
    if (!catalog.LoadProduParams(product))
        return 3;
    int platform = -1, chip = 0;
    if (!catalog.ReadPfAndBbChip(&platform, &chip))
        return 4;
    const bool known = platform == 1 || platform == 2 || platform == 3 || platform == 5 || platform == 6;
    if (!known) {
        status("没找到对应的平台,请检查工单号!");
        return kFetchNoPlatform;
    }
    // Names from the database become file names: one plain name each, or the order cannot be fetched.
    const std::string& fw = inputs.expectedFw;
    if (!IsSafePathComponent(fw) || (!site.empty() && !IsSafePathComponent(site)))
        return 10;
    const bool qualcomm = platform == FW_PLATFORM_QUALCOMM;
    const std::string stem = qualcomm ? fw + "_factory" : fw;
    const std::string remoteFolder = qualcomm ? "/corvane/DCC/corvane-Norwick/Firmware/" : "/corvane/DCC/corvane-" + site + "/Firmware/";
    const std::string remotePackage = remoteFolder + stem + ".zip";
    const std::string remoteMd5 = "/corvane/DCC/corvane-Norwick/Firmware/" + stem + ".md5";
    const fs::path fir = fs::path(settings.workDir) / "Fir";
    const fs::path folder = fir / stem;
    const std::string localPackage = folder.string() + ".zip";
    const std::string localMd5 = (fir / (stem + ".md5")).string();

    std::error_code ec;
    fs::create_directories(fir, ec);
    if (!fs::is_directory(fir, ec))
        return 5;

    if (!(fs::is_regular_file(localPackage, ec) && fs::is_regular_file(localMd5, ec))) {
        FtpClient ftp(settings, server, user, password, status, log, cancel);
        switch (ftp.Download(remotePackage, localPackage)) {
        case Fetched::Yes: break;
        case Fetched::ConnectFailed: return server.empty() ? kFetchNoServer : kFetchConnectFailed;
        case Fetched::Broken: return kFetchDownloadBroken;
        case Fetched::Cancelled: return 0;
        case Fetched::NotThere: return 10;
        }
        const bool md5Before = fs::exists(fs::symlink_status(localMd5, ec));
        switch (ftp.Download(remoteMd5, localMd5)) {
        case Fetched::Yes: break;
        case Fetched::ConnectFailed: return server.empty() ? kFetchNoServer : kFetchConnectFailed;
        case Fetched::Broken:
            // Beside a whole package, a piece of the digest file would pass for the whole file next time: the
            // piece this fetch made goes, and the next fetch takes the file anew.
            if (!md5Before)
                fs::remove(localMd5, ec);
            return kFetchDownloadBroken;
        case Fetched::Cancelled: return 0;
        case Fetched::NotThere: return 11;
        }
    }

    // The MD5 file is a line of text; opened without waiting and read up to a bound.
    auto md5Text = ReadBoundedFile(localMd5, kMaxMd5FileBytes);
    if (!md5Text)
        return 7;
    status("Firmware MD5 校验开始......");
    const std::string firstLine = md5Text->substr(0, md5Text->find('\n'));
    const std::string expected = ParseMd5Text(firstLine);
    status("Firmware MD5 计算校验码开始......");
    // The package is judged before its digest is taken: a FIFO or a device in its place would hold the fetch.
    const Status regular = CheckRegularFile(localPackage);
    const auto digest = regular ? MD5File(localPackage) : Result<std::string>(regular.error());
    if (expected.empty() || !digest.ok()) {
        // A digest that cannot be known is fetched again next time.
        fs::remove(localMd5, ec);
        return 8;
    }
    status("Firmware MD5 计算校验码完成......");
    if (*digest != expected) {
        fs::remove(localPackage, ec);
        fs::remove(localMd5, ec);
        return 9;
    }
    status("Firmware MD5 校验成功");

    // A folder this program unpacked is reused only when it was made from this very package; one of another
    // package is replaced. A folder it did not make (no mark of its unpacking) is the user's: used as it is.
    const fs::path marker = folder / ".package-md5";
    std::string made;
    if (auto markerText = ReadBoundedFile(marker, kMaxMd5FileBytes))
        std::istringstream(*markerText) >> made;
    if (fs::is_directory(folder, ec) && (made == expected || made.empty())) {
        status("Firmware文件已经存在,无需解压");
    } else {
        // Unpacked into a new folder of a name no other has: nothing of the user's in "Fir" is replaced.
        std::string unpackFolder = (fir / (".unpack-" + stem + "-XXXXXX")).string();
        if (!::mkdtemp(unpackFolder.data()))
            return kFetchPackageError;
        const fs::path temp = unpackFolder;
        if (!Unpack(localPackage, temp, status, cancel)) {
            fs::remove_all(temp, ec);
            return cancel ? 0 : kFetchPackageError;
        }
        std::ofstream(temp / ".package-md5") << expected;
        if (!made.empty())
            fs::remove_all(folder, ec);
        fs::rename(temp, folder, ec);
        if (ec) {
            // Something of the user's stands under the folder's name: it stays, and the unpacking goes.
            fs::remove_all(temp, ec);
            return kFetchPackageError;
        }
    }
    const std::string found = FindFirmwareFile(folder, platform);
    if (found.empty())
        return kFetchPackageError;
    *firmwarePath = found;
    return 1;
}

}  // namespace corv::kestrow
