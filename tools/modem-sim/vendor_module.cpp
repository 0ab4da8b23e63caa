/*
 * Turns the simulator's raw byte stream into line requests and counted image bytes, and answers
 * them as a downloading module would. OnBytes collects characters into a line until LF and passes
 * it to OnLine; an accepted PUT switches it to taking image bytes until the announced size is
 * reached. One mutex guards all received state: OnBytes and the getters take it, while OnLine and
 * Answer run with it already held and must not lock it again.
 */
#include "tools/modem-sim/vendor_module.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace corv::modemsim {
namespace {

// CRC-32 of IEEE 802.3 (reflected, polynomial 0xEDB88320), computed here by the module itself.
std::uint32_t Crc32(const std::vector<std::uint8_t>& data)
{
    // Starting from all ones and inverting at the end makes the checksum of empty data 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1u) ? 0xEDB88320u : 0u);
    }
    return ~crc;
}

}  // namespace

std::shared_ptr<VendorModule> VendorModule::Install(ModemSim& sim, VendorModuleOptions options)
{
    auto module = std::make_shared<VendorModule>(std::move(options));
    // The handler holds a shared pointer, so the module lives as long as it is installed, even if
    // the caller drops the returned one.
    sim.SetByteHandler([module](ModemSim& s, std::string_view bytes) { module->OnBytes(s, bytes); });
    return module;
}

void VendorModule::Answer(ModemSim& sim, const std::string& text)
{
    // OnLine has already counted the current request: with silentFrom 2 the first is answered and
    // the second is not. Silent requests are still carried out.
    if (m_options.silentFrom > 0 && m_requests >= m_options.silentFrom)
        return;
    sim.InjectRaw(text + "\n");
}

void VendorModule::OnBytes(ModemSim& sim, std::string_view bytes)
{
    std::unique_lock lock(m_mutex);
    while (!bytes.empty()) {
        if (m_inImage) {
            // Takes no more than the image still lacks. With 4 of 10 bytes present, a chunk of 8
            // gives 6 to the image and leaves 2 to be read as the next request.
            const std::size_t take = std::min(bytes.size(), m_imageSize - m_image.bytes.size());
            m_image.bytes.insert(m_image.bytes.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
            bytes.remove_prefix(take);
            if (m_image.bytes.size() < m_imageSize)
                continue;
            m_inImage = false;
            if (Crc32(m_image.bytes) != m_imageCrc) {
                ++m_badChecksums;
                Answer(sim, "ERR checksum mismatch");
            } else {
                m_images.push_back(std::move(m_image));
                Answer(sim, "OK");
            }
            m_image = {};
            continue;
        }
        const char c = bytes.front();
        bytes.remove_prefix(1);
        if (c == '\r')
            continue;
        if (c != '\n') {
            // A request may arrive in pieces, so its start waits here for the next call.
            m_line += c;
            continue;
        }
        std::string line;
        line.swap(m_line);
        OnLine(sim, line);
    }
}

void VendorModule::OnLine(ModemSim& sim, const std::string& line)
{
    ++m_requests;
    std::istringstream in(line);
    std::string request;
    in >> request;
    if (request == "HELLO") {
        in >> m_program;
        m_programs.push_back(m_program);
        Answer(sim, m_options.refuse.empty() ? "READY" : "ERR " + m_options.refuse);
    } else if (request == "PUT") {
        std::string size;
        std::string crc;
        in >> size >> crc;
        std::string name;
        // The name is the rest of the line and may contain spaces.
        std::getline(in >> std::ws, name);
        std::size_t bytes = 0;
        std::uint32_t sum = 0;
        const bool sizeOk = std::from_chars(size.data(), size.data() + size.size(), bytes).ec == std::errc();
        const bool crcOk = std::from_chars(crc.data(), crc.data() + crc.size(), sum, 16).ec == std::errc();
        // A missing number fails to parse and lands here as well. Line mode stays on, so image
        // bytes sent regardless would be read as requests.
        if (!sizeOk || !crcOk || name.empty()) {
            Answer(sim, "ERR bad image header");
            return;
        }
        m_image = VendorImage{m_program, name, {}};
        m_imageSize = bytes;
        m_imageCrc = sum;
        m_inImage = true;
        if (bytes == 0) {  // an empty image is complete at once
            m_inImage = false;
            // OnBytes finishes an image only when more bytes arrive, so without this branch a
            // sender waiting for its answer would get none.
            const bool good = Crc32({}) == sum;
            if (good)
                m_images.push_back(std::move(m_image));
            else
                ++m_badChecksums;
            Answer(sim, good ? "OK" : "ERR checksum mismatch");
        }
    } else if (request == "SET") {
        std::string key;
        in >> key;
        std::string value;
        std::getline(in >> std::ws, value);
        // A repeated key replaces the earlier value.
        m_settings[key] = value;
        Answer(sim, "OK");
    } else if (request == "DONE") {
        m_finished = true;
        Answer(sim, "OK");
    } else {
        Answer(sim, "ERR unknown request");
    }
}

std::vector<VendorImage> VendorModule::Images() const
{
    // The getters return copies made under the lock, so a test can look while bytes are still
    // coming in.
    std::lock_guard lock(m_mutex);
    return m_images;
}

std::map<std::string, std::string> VendorModule::Settings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

std::vector<std::string> VendorModule::Programs() const
{
    std::lock_guard lock(m_mutex);
    return m_programs;
}

bool VendorModule::Finished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

int VendorModule::BadChecksums() const
{
    std::lock_guard lock(m_mutex);
    return m_badChecksums;
}

}  // namespace corv::modemsim
