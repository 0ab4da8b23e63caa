// The Chinese texts of Kestrow, Vantry and Orvanta (status lines, message boxes, list entries) are drawn, not
// shown as empty boxes: the machine's fonts, as fontconfig lists them for the toolkit, cover every Chinese
// character and full-width sign written in those programs' sources.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace corv::kestrow {
namespace {

bool IsCjk(std::uint32_t c)
{
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}

// The code points of a UTF-8 text that are Chinese, each with the file it was first found in.
void CollectCjk(const fs::path& file, std::map<std::uint32_t, std::string>* found)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        if (IsCjk(c))
            found->emplace(c, file.string());
        i += static_cast<std::size_t>(length);
    }
}

TEST(CjkFonts, EveryChineseTextOfThePrograms)
{
    const char* root = std::getenv("CORV_SOURCE_DIR");
    ASSERT_NE(root, nullptr) << "CORV_SOURCE_DIR names the source tree";
    std::map<std::uint32_t, std::string> wanted;
    for (const char* program : {"kestrow", "vantry", "orvanta"})
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(root) / program)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h"))
                CollectCjk(entry.path(), &wanted);
        }
    ASSERT_FALSE(wanted.empty()) << "no Chinese text found under " << root;

    FcConfig* config = FcInitLoadConfigAndFonts();
    ASSERT_NE(config, nullptr);
    FcPattern* any = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_CHARSET, nullptr);
    FcFontSet* fonts = FcFontList(config, any, objects);
    FcCharSet* covered = FcCharSetCreate();
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcCharSet* set = nullptr;
        if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &set) == FcResultMatch)
            FcCharSetMerge(covered, set, nullptr);
    }
    int missing = 0;
    for (const auto& [c, file] : wanted)
        if (!FcCharSetHasChar(covered, c) && ++missing <= 5)
            ADD_FAILURE() << "no font draws U+" << std::hex << c << std::dec << " (" << file << ")";
    EXPECT_EQ(missing, 0) << "of " << wanted.size() << " Chinese characters";
    FcCharSetDestroy(covered);
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(any);
    FcConfigDestroy(config);
}

}  // namespace
}  // namespace corv::kestrow
