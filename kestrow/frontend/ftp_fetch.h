// The firmware fetch of the ten-channel page: the order code names a product and its chipset family, the
// product's firmware package and its MD5 text file come from the factory FTP server of the order's site
// into "Fir" below the work folder, the package is checked against the MD5 and unpacked, and the
// firmware file of the package becomes the page's firmware. Runs on a worker thread; it ends early when
// its cancel flag turns true.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "kestrow/frontend/multi_page_fetch.h"

namespace corv::kestrow {

// Fetch results beyond those of the order's production data (2..11, see the page): the package could not
// be unpacked safely or holds no firmware file of its family; the order's product is of no family this tool
// downloads; the FTP server could not be reached or refused the login; the database server text names no
// FTP server (it has no ",port"); a file's download broke off after it began (the connection was lost, the
// server ended the file early, the local file took no more): what arrived stays in "Fir" and the next fetch
// continues it. Each ends the fetch at once.
inline constexpr int kFetchPackageError = 12;
inline constexpr int kFetchNoPlatform = 13;
inline constexpr int kFetchConnectFailed = 14;
inline constexpr int kFetchNoServer = 15;
inline constexpr int kFetchDownloadBroken = 16;

// What the maker's production-parameter library tells about an order code.
class IProductCatalog {
public:
    virtual ~IProductCatalog() = default;
    virtual bool IdentifyOc(const std::string& oc, std::string* product) = 0;
    virtual bool LoadProduParams(const std::string& product) = 0;
    // The family by the numbering of FW_PLATFORM.
    virtual bool ReadPfAndBbChip(int* platform, int* chip) = 0;
};

// The catalogue kept in an ini file: [OC] <order code>=<product>; [<product>] PF=<family>, BB_CHIP=<chip>.
std::unique_ptr<IProductCatalog> MakeIniProductCatalog(std::string iniPath);

struct FtpFetchSettings {
    std::string workDir;
    std::string dbServer;     // PDB_1: the FTP server is the part before its first ','
    int ftpPort = 21;
    // Logins of the two sites ("A" and "9"); another site logs in with an empty login.
    std::string site1User, site1Password, site2User, site2Password;
    std::chrono::seconds connectTimeout{20};
    // The connection is secured with TLS whenever the server offers it (AUTH TLS), before the login is
    // sent; its certificate must then verify against these CA certificates (a PEM file), or the system's
    // when empty. A server that offers no TLS is used as it is.
    std::string caFile;
};

// The logins from the tool's secrets file, [FTP] Site1_User, Site1_Password, Site2_User, Site2_Password, and
// the CA certificates of the factory's FTP servers, [FTP] CA_File.
void ReadFtpLogins(FtpFetchSettings* settings);

// The first whitespace-separated token of an MD5 text when it is 32 hex digits (lower-cased); empty else.
std::string ParseMd5Text(const std::string& text);

// Runs the whole fetch; the result is the page's fetch state (1 fetched).
int FtpFetchFirmware(const FetchInputs& inputs, const FtpFetchSettings& settings, IProductCatalog& catalog,
                     std::string* firmwarePath, const std::function<void(const std::string&)>& status,
                     const std::function<void(const std::string&)>& log, const std::atomic<bool>& cancel);

}  // namespace corv::kestrow
