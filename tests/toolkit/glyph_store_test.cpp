// FreeType is mapped only while it makes glyphs not made yet; what it made is
// kept for the run and stored for the next start, which draws from it without
// loading FreeType. A store that is damaged, made by another program, or made
// from files that have changed since is never used, and is written anew.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/text/font_cache.h"
#include "toolkit/text/glyph_cache_file.h"

namespace {

namespace fs = std::filesystem;
using toolkit::Font;
using toolkit::FontCache;
using toolkit::Glyph;

// The faces must be installed here, or SetUp's copying throws and the tests of the fixture fail.
constexpr char kFonts[] = "/usr/share/fonts/truetype/liberation/";
const Font kClock{-43, false, toolkit::clAqua};
const Font kBold{-16, true, toolkit::clAqua};
constexpr std::u32string_view kDigits = U"0123456789:";

// A file that cannot be opened reads as an empty string, so a missing store simply counts as
// unsound. Reading to the end of the stream also suits files under /proc, which report no size.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes the parent directories first, since SetUp writes into a cache directory that does not
// exist yet.
void WriteText(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Looks at the process's own memory map, so it shows whether the library is really mapped and not
// what the cache believes. It would also see a copy mapped by anything else in the process.
bool FreeTypeMapped() { return ReadText("/proc/self/maps").find("libfreetype") != std::string::npos; }

// Compares by value, so glyphs from different caches, or from before and after an unload, can be
// matched.
bool SameGlyph(const Glyph& a, const Glyph& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Width == b.Width && a.Height == b.Height &&
           a.Advance == b.Advance && a.Coverage == b.Coverage;
}

// A cache directory of the test's own, and copies of the face that the
// remembered lookup names, so that a test may change them.
class GlyphStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* value = std::getenv("XDG_CACHE_HOME")) saved_ = value;
        // The process id keeps test processes that run at once apart; anything left under the same
        // name is removed first.
        root_ = fs::temp_directory_path() / ("vespra-glyph-store-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "faces");
        for (const char* name : {"LiberationSansNarrow-Regular.ttf", "LiberationSansNarrow-Bold.ttf"})
            fs::copy_file(std::string(kFonts) + name, root_ / "faces" / name);
        setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        // One path per line, the regular face before the bold one. It leads the cache to the
        // copies, which a test may rewrite, instead of the installed fonts.
        WriteText(root_ / "cache" / "vespra" / "font-files", Regular() + "\n" + Bold() + "\n");
    }
    void TearDown() override {
        if (saved_) setenv("XDG_CACHE_HOME", saved_->c_str(), 1);
        else unsetenv("XDG_CACHE_HOME");
        fs::remove_all(root_);
    }

    std::string Regular() const { return (root_ / "faces" / "LiberationSansNarrow-Regular.ttf").string(); }
    std::string Bold() const { return (root_ / "faces" / "LiberationSansNarrow-Bold.ttf").string(); }
    fs::path Store() const { return root_ / "cache" / "vespra" / "glyphs"; }

    // A start that draws the clock's digits and a bold one, then waits.
    void RunOnce() {
        // Makes 11 glyphs from kDigits and one bold, the 12 that StoreIsSound counts. Unload
        // writes the store, so it has to come last and cannot be left to the destructor.
        FontCache fonts;
        for (const char32_t c : kDigits) fonts.GlyphOf(kClock, c);
        fonts.GlyphOf(kBold, U'7');
        fonts.MetricsOf(kClock);
        fonts.Unload();
    }
    // Whether the store holds what a start from these files would trust.
    bool StoreIsSound() const {
        const auto stored = toolkit::OpenGlyphs(ReadText(Store()));
        // The sources are checked against the files as they are now, so a store that decodes well
        // still fails after a face has changed.
        return stored && toolkit::GlyphSourcesHold(stored->Sources, Regular(), Bold()) && stored->Glyphs.size() == 12;
    }

private:
    fs::path root_;
    // Empty when the variable was not set, which TearDown must tell apart from a variable set to
    // an empty string.
    std::optional<std::string> saved_;
};

// Each font keeps its own glyphs however the asking alternates, the weight
// as much as the size.
TEST_F(GlyphStoreTest, FontsAskedForInTurnEachGetTheirOwnGlyphs) {
    // The first two differ only in weight and the second and third only in size, so a cache that
    // ignored either would give equal glyphs.
    const Font fonts[] = {kClock, {-43, true, toolkit::clAqua}, kBold, {-11, false, toolkit::clAqua}};
    FontCache cache;
    std::vector<const Glyph*> first;
    // Addresses are kept while further fonts are added, so the cache must not move glyphs it has
    // already handed out.
    for (const Font& font : fonts) first.push_back(&cache.GlyphOf(font, U'7'));
    for (std::size_t i = 0; i < first.size(); ++i)
        for (std::size_t j = i + 1; j < first.size(); ++j) EXPECT_FALSE(SameGlyph(*first[i], *first[j])) << i << " " << j;
    // Comparing addresses shows that the kept glyph is returned, where equal values could also
    // come from making it again.
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(&cache.GlyphOf(fonts[i], U'7'), first[i]) << i;
}

TEST_F(GlyphStoreTest, FreeTypeIsMappedOnlyWhileItMakesNewGlyphs) {
    FontCache fonts;
    EXPECT_TRUE(FreeTypeMapped()) << "a first start opens the face at once";
    // A copy, so that the comparison after Unload does not look at the cache's own object twice.
    const Glyph zero = fonts.GlyphOf(kClock, U'0');
    const int ascent = fonts.MetricsOf(kClock).Ascent;
    EXPECT_TRUE(fonts.Unload());
    EXPECT_FALSE(FreeTypeMapped());
    EXPECT_FALSE(fonts.Unload()) << "nothing left to unload";

    EXPECT_TRUE(SameGlyph(fonts.GlyphOf(kClock, U'0'), zero));
    EXPECT_EQ(fonts.MetricsOf(kClock).Ascent, ascent);
    // Needs only the '0' made above, so measuring this text gives no cause to load the library.
    fonts.TextWidth(kClock, U"00");
    EXPECT_FALSE(FreeTypeMapped()) << "what was made is kept";

    // A later text: loaded again for as long as it needs, and drawn alike.
    const Glyph seven = fonts.GlyphOf(kClock, U'7');
    EXPECT_TRUE(FreeTypeMapped());
    EXPECT_TRUE(fonts.Unload());
    EXPECT_FALSE(FreeTypeMapped());
    FontCache unbroken;
    EXPECT_TRUE(SameGlyph(unbroken.GlyphOf(kClock, U'7'), seven));
    EXPECT_EQ(unbroken.MetricsOf(kClock).Ascent, ascent);
}

TEST_F(GlyphStoreTest, AWarmStartDrawsTheStoredGlyphsWithoutFreeType) {
    std::vector<Glyph> made;
    {
        FontCache fonts;
        for (const char32_t c : kDigits) made.push_back(fonts.GlyphOf(kClock, c));
        fonts.Unload();
    }
    ASSERT_TRUE(fs::exists(Store()));
    FontCache warm;
    std::size_t i = 0;
    for (const char32_t c : kDigits) EXPECT_TRUE(SameGlyph(warm.GlyphOf(kClock, c), made[i++]));
    // Asked after all the digits are drawn, so it covers both the start and the drawing.
    EXPECT_FALSE(FreeTypeMapped());
    EXPECT_FALSE(warm.Unload()) << "FreeType was never loaded";
}

TEST_F(GlyphStoreTest, ADamagedForeignOrStaleStoreIsIgnoredAndWrittenAnew) {
    std::vector<Glyph> truth;
    {
        FontCache fonts;  // gone without waiting: nothing stored
        // Drawn while no store exists, so these are FreeType's own results, against which each
        // case below is compared.
        for (const char32_t c : kDigits) truth.push_back(fonts.GlyphOf(kClock, c));
    }
    ASSERT_FALSE(fs::exists(Store()));
    RunOnce();
    ASSERT_TRUE(StoreIsSound());
    const std::string sound = ReadText(Store());
    const auto decoded = toolkit::OpenGlyphs(sound);
    ASSERT_TRUE(decoded);
    // Other glyphs under a sound checksum: only the sources can tell.
    toolkit::GlyphMap blank = decoded->Glyphs;
    // With the coverage zeroed, a store wrongly trusted would also show as digits that differ from
    // truth.
    for (auto& [key, glyph] : blank) std::fill(glyph.Coverage.begin(), glyph.Coverage.end(), 0);
    // Alters one source and seals the result anew, so the checksum is right and only that source
    // is wrong. An empty path keeps the old one, and stale moves the time by a single nanosecond:
    // (1, "", true) changes just the stamp of the second source.
    const auto withSource = [&](std::size_t index, const std::string& path, bool stale) {
        std::vector<platform::CacheSource> sources = decoded->Sources;
        sources[index].Path = path.empty() ? sources[index].Path : path;
        if (stale) sources[index].Stamp.ModifiedNs += 1;
        return toolkit::SealGlyphs(sources, decoded->Metrics, blank);
    };
    std::string flipped = sound;
    // Flips one bit in the middle and keeps the length, so a check of the size alone would miss
    // it.
    flipped[flipped.size() / 2] ^= 0x40;

    const struct {
        const char* name;
        std::string bytes;
        bool touchFace = false;
    } cases[] = {
        {"a byte changed", flipped},
        {"cut short", sound.substr(0, sound.size() - 9)},
        {"a byte more", sound + "x"},
        {"empty", ""},
        {"not a store", "font-files\n"},
        {"made by another program", withSource(0, "/usr/bin/xclock", false)},
        {"made by this program when it was another build", withSource(0, "", true)},
        {"made by another FreeType", withSource(1, "", true)},
        {"made from another face", withSource(2, "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", false)},
        {"the face changed since", sound, true},
    };
    // Each case overwrites the store left by the one before. The case that touches the face comes
    // last, because from then on every store made earlier is stale for that reason too.
    for (const auto& c : cases) {
        WriteText(Store(), c.bytes);
        if (c.touchFace) {
            // The same bytes written again are a new version of the file.
            const std::string face = ReadText(Regular());
            // Removed first so that a new file is made. Its bytes are the same, so the glyphs must
            // still equal truth.
            fs::remove(Regular());
            WriteText(Regular(), face);
        }
        {
            FontCache fonts;
            // Checked before the first GlyphOf, since asking for a missing glyph would map
            // FreeType as well and hide that the store was trusted.
            EXPECT_TRUE(FreeTypeMapped()) << c.name << ": the store was trusted";
            std::size_t i = 0;
            for (const char32_t c32 : kDigits) EXPECT_TRUE(SameGlyph(fonts.GlyphOf(kClock, c32), truth[i++])) << c.name;
            // The bold glyph brings the count to the 12 that StoreIsSound expects.
            fonts.GlyphOf(kBold, U'7');
            fonts.Unload();
        }
        EXPECT_TRUE(StoreIsSound()) << c.name << ": not written anew";
    }
}

TEST(GlyphStoreFile, EveryCutAndEveryChangedByteIsRefused) {
    toolkit::GlyphMap glyphs;
    // The coverage holds one byte per pixel: 2 by 3 gives six, and 1 by 1 below gives one.
    glyphs[{false, -43, U'1'}] = Glyph{1, 30, 2, 3, 9, {1, 2, 3, 4, 5, 6}};
    glyphs[{true, -16, U'к'}] = Glyph{0, 8, 1, 1, 5, {255}};
    const toolkit::MetricsMap metrics{{{false, -43}, {40, 9}}};
    // Invented paths will do, because OpenGlyphs only decodes; comparing sources with real files
    // is left to GlyphSourcesHold.
    const std::vector<platform::CacheSource> sources{{"/a", {1, 2, 3, 4}}, {"/b", {5, 6, 7, 8}}};
    const std::string bytes = toolkit::SealGlyphs(sources, metrics, glyphs);
    const auto back = toolkit::OpenGlyphs(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Sources, sources);
    ASSERT_EQ(back->Glyphs.size(), 2u);
    EXPECT_TRUE(SameGlyph(back->Glyphs.at({true, -16, U'к'}), glyphs.at({true, -16, U'к'})));
    EXPECT_EQ(back->Metrics.at({false, -43}).Descent, 9);
    // Runs from the empty string to one byte short of the whole, so a cut at any boundary between
    // fields is included.
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(toolkit::OpenGlyphs(bytes.substr(0, length))) << "cut to " << length;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string changed = bytes;
        // Flipping the lowest bit changes a byte whatever its value, and the loop covers the
        // checksum's own bytes too.
        changed[at] ^= 0x01;
        EXPECT_FALSE(toolkit::OpenGlyphs(changed)) << "byte " << at;
    }
}

}  // namespace
