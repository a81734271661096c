// The system's libjpeg is mapped only while a picture is decoded, so the long
// wait keeps none of it resident; and a picture decoded once is kept in the
// cache directory, so that a later start shows it without loading libjpeg at
// all. A kept picture that is damaged, made of other bytes, or made by another
// program or libjpeg is never shown, and is written anew. This executable
// links no libjpeg itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/file_stamp.h"
#include "resources/resources.h"
#include "toolkit/image/jpeg_decoder.h"
#include "toolkit/image/remembered_picture.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool LibjpegMapped() { return ReadText("/proc/self/maps").find("libjpeg") != std::string::npos; }

class JpegLoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* value = std::getenv("XDG_CACHE_HOME")) saved_ = value;
        cache_ = fs::temp_directory_path() / ("vespra-picture-cache-" + std::to_string(getpid()));
        fs::remove_all(cache_);
        setenv("XDG_CACHE_HOME", cache_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_) setenv("XDG_CACHE_HOME", saved_->c_str(), 1);
        else unsetenv("XDG_CACHE_HOME");
        fs::remove_all(cache_);
    }
    fs::path Kept() const { return cache_ / "vespra" / "picture"; }
    void Keep(const std::string& bytes) const {
        fs::create_directories(Kept().parent_path());
        std::ofstream(Kept(), std::ios::binary | std::ios::trunc) << bytes;
    }

private:
    fs::path cache_;
    std::optional<std::string> saved_;
};

TEST_F(JpegLoadingTest, LibjpegIsMappedOnlyWhileDecoding) {
    ASSERT_FALSE(LibjpegMapped());
    const toolkit::Bitmap background = toolkit::DecodeJpeg(resources::Find("background.jpg"));
    EXPECT_EQ(background.Width(), 250);
    EXPECT_EQ(background.Height(), 249);
    EXPECT_FALSE(LibjpegMapped());
}

TEST_F(JpegLoadingTest, AKeptPictureIsShownAsKeptAndOnlyWhileItsSourcesHold) {
    const auto data = resources::Find("background.jpg");
    const toolkit::Bitmap truth = toolkit::DecodeJpeg(data);
    const std::string sound = ReadText(Kept());
    ASSERT_FALSE(sound.empty()) << "the decoded picture was not kept";
    EXPECT_EQ(toolkit::DecodeJpeg(data).Pixels(), truth.Pixels());

    // Kept pixels that differ from libjpeg's show which way the picture came.
    toolkit::Bitmap other(truth.Width(), truth.Height(), toolkit::Rgb(1, 2, 3));
    const auto sealed = platform::OpenSealedCache("vespra picture 1", sound);
    ASSERT_TRUE(sealed);
    const auto keep = [&](std::size_t index, const std::string& path, bool stale, std::span<const std::uint8_t> bytes) {
        std::vector<platform::CacheSource> sources = sealed->Sources;
        if (!path.empty()) sources[index].Path = path;
        if (stale) sources[index].Stamp.ModifiedNs += 1;
        return toolkit::SealPicture(sources, bytes, other);
    };
    Keep(keep(0, "", false, data));
    EXPECT_EQ(toolkit::DecodeJpeg(data).Pixels(), other.Pixels()) << "a sound kept picture is taken as it is";

    std::vector<std::uint8_t> otherBytes(data.begin(), data.end());
    otherBytes.back() ^= 1;
    std::string flipped = sound;
    flipped[flipped.size() / 3] ^= 0x10;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a byte changed", flipped},
        {"cut short", sound.substr(0, sound.size() - 100)},
        {"empty", ""},
        {"made of other bytes", keep(0, "", false, otherBytes)},
        {"made by another program", keep(0, "/usr/bin/xclock", false, data)},
        {"made by this program when it was another build", keep(0, "", true, data)},
        {"made by another libjpeg", keep(1, "", true, data)},
        {"made by a libjpeg elsewhere", keep(1, "/usr/lib/libjpeg.so.62", false, data)},
    };
    for (const auto& c : cases) {
        Keep(c.bytes);
        EXPECT_EQ(toolkit::DecodeJpeg(data).Pixels(), truth.Pixels()) << c.name;
        EXPECT_EQ(ReadText(Kept()), sound) << c.name << ": not written anew";
    }
}

}  // namespace
