// The system's libjpeg is mapped only while a picture is decoded, so the long
// wait keeps none of it resident. This executable links no libjpeg itself.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "resources/resources.h"
#include "toolkit/image/jpeg_decoder.h"

namespace {

bool LibjpegMapped() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("libjpeg") != std::string::npos;
}

TEST(JpegLoadingTest, LibjpegIsMappedOnlyWhileDecoding) {
    ASSERT_FALSE(LibjpegMapped());
    const toolkit::Bitmap background = toolkit::DecodeJpeg(resources::Find("background.jpg"));
    EXPECT_EQ(background.Width(), 250);
    EXPECT_EQ(background.Height(), 249);
    EXPECT_FALSE(LibjpegMapped());
}

}  // namespace
