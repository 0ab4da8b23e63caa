// MD5 throughput against libcrypto's on the same 64 MiB in the same run, and PPP frame encode/decode
// throughput. Prints BENCH lines; each figure is the best of a few rounds to keep scheduler noise out.
#include "common/md5.h"
#include "orvanta/dataconn/ppp/ppp_frame_codec.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double BestSeconds(int rounds, F&& run)
{
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

volatile unsigned g_sink;

}  // namespace

int main()
{
    const std::size_t size = 64u << 20;
    std::vector<unsigned char> data(size);
    std::mt19937 random(7);
    for (auto& b : data)
        b = static_cast<unsigned char>(random());

    std::string ours, theirs;
    double oursSeconds = BestSeconds(5, [&] {
        corv::CMD5 md5;
        md5.Update(data.data(), data.size());
        md5.Final();
        ours = corv::MD5DigestToHex(md5.Digest());
    });
    double theirSeconds = BestSeconds(5, [&] {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned len = 0;
        EVP_Digest(data.data(), data.size(), digest, &len, EVP_md5(), nullptr);
        std::array<std::uint8_t, 16> d{};
        std::copy(digest, digest + 16, d.begin());
        theirs = corv::MD5DigestToHex(d);
    });
    if (ours != theirs) {
        std::fprintf(stderr, "digests differ: %s vs %s\n", ours.c_str(), theirs.c_str());
        return 1;
    }
    const double mib = double(size) / (1 << 20);
    std::printf("BENCH md5_mb_per_s %.1f MB/s\n", mib / oursSeconds);
    std::printf("BENCH openssl_md5_mb_per_s %.1f MB/s\n", mib / theirSeconds);
    std::printf("BENCH md5_ratio %.3f x\n", theirSeconds / oursSeconds);

    // PPP: LCP Echo-Requests with 1428 octets of random data (a UDP-sized frame), built, escaped before the
    // ACCM is known (the most escapes), then cut from the received text, unescaped, checked and split, as the
    // client does with every frame. Counted: data octets that came through.
    std::string payload;
    for (int i = 0; i < 1428; ++i)
        payload += char(random());
    const std::string payloadHex = corv::CPppFrameCodec::BytesToHex(payload);
    const std::array<int, 32> noAccm{};
    corv::CPppFrameCodec codec;
    const int frames = 2000;
    std::size_t good = 0;
    double pppSeconds = BestSeconds(3, [&] {
        good = 0;
        for (int i = 0; i < frames; ++i) {
            std::string frame = codec.BuildPppFrame("C021", "09", "01", payloadHex);
            std::string collected = corv::CPppFrameCodec::EscapeFrameHex(frame, 0, noAccm);
            auto cut = corv::CPppFrameCodec::CutReceivedFrame(collected);
            std::string plain = corv::CPppFrameCodec::UnescapeFrameHex(cut.value_or(std::string()));
            std::string protocol, code, id, body;
            if (codec.CheckFrameLength(plain) && codec.CheckFrameFcs(plain) &&
                corv::CPppFrameCodec::SplitPppFrame(plain, protocol, code, id, body))
                good += body.size() / 2;
        }
    });
    g_sink = unsigned(good);
    std::printf("BENCH ppp_frame_mb_per_s %.1f MB/s\n", double(good) / (1 << 20) / pppSeconds);
    return good == std::size_t(frames) * payload.size() ? 0 : 1;
}
