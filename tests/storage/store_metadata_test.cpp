// The replacement of a file keeps what the user set on it besides its bytes:
// the POSIX ACL (the system.posix_acl_access attribute) and other extended
// attributes, and it never grants more than the old file did. On tmpfs, which
// holds ACLs and user attributes.
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "platform/files.h"
#include "tests/storage/storage_test_support.h"

namespace {

using namespace storage_tests;

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kDefaultAcl[] = "system.posix_acl_default";

// An ACL in the kernel's attribute form: version 2, then (tag, permissions,
// id) entries in tag order.
std::string Acl(const std::vector<std::array<std::uint32_t, 3>>& entries) {
    std::string bytes;
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    put(2, 4);
    for (const auto& [tag, permissions, id] : entries) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return bytes;
}

constexpr std::uint32_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
constexpr std::uint32_t kNoId = 0xFFFFFFFF;
// user::rw- user:1234:rw- group::r-- mask::rw- other::r--
const std::string kUserAcl = Acl({{kUserObj, 6, kNoId}, {kUser, 6, 1234}, {kGroupObj, 4, kNoId}, {kMask, 6, kNoId},
                                  {kOther, 4, kNoId}});

std::optional<std::string> Attribute(const fs::path& path, const char* name) {
    const ssize_t size = ::getxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string value(static_cast<std::size_t>(size), '\0');
    if (::getxattr(path.c_str(), name, value.data(), value.size()) != size) return std::nullopt;
    return value;
}

void SetAttribute(const fs::path& path, const char* name, const std::string& value) {
    if (::setxattr(path.c_str(), name, value.data(), value.size(), 0) != 0)
        throw std::runtime_error(std::string("cannot set ") + name + ": " + std::strerror(errno));
}

mode_t ModeOf(const fs::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

class StoreMetadata : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = "/dev/shm/vespra-metadata-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
        file_ = directory_ / "Vespra.ini";
        WriteBytes(file_, "013000");
        ::chmod(file_.c_str(), 0644);
    }
    void TearDown() override { fs::remove_all(directory_); }

    fs::path directory_;
    fs::path file_;
};

TEST_F(StoreMetadata, TheAclAndUserAttributesStayAndTheGroupGainsNothing) {
    SetAttribute(file_, kAccessAcl, kUserAcl);
    SetAttribute(file_, "user.note", "kept by the user");
    const mode_t before = ModeOf(file_);
    ASSERT_EQ(platform::ReplaceFileContents(file_.string(), "000500"), 0);
    EXPECT_EQ(ReadBytes(file_), "000500");
    EXPECT_EQ(Attribute(file_, kAccessAcl), kUserAcl);
    EXPECT_EQ(Attribute(file_, "user.note"), "kept by the user");
    EXPECT_EQ(ModeOf(file_), before) << std::oct << "mode " << ModeOf(file_) << " was " << before;
}

// The temporary would inherit the directory's default ACL, which the old file,
// made before it, never had.
TEST_F(StoreMetadata, ADefaultAclOfTheDirectoryGrantsTheReplacementNothing) {
    SetAttribute(directory_, kDefaultAcl, kUserAcl);
    ASSERT_FALSE(Attribute(file_, kAccessAcl).has_value());
    ASSERT_EQ(platform::ReplaceFileContents(file_.string(), "000500"), 0);
    EXPECT_EQ(ReadBytes(file_), "000500");
    EXPECT_FALSE(Attribute(file_, kAccessAcl).has_value());
    EXPECT_EQ(ModeOf(file_), 0644);
}

}  // namespace
