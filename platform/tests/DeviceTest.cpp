/*
 * Tests where user data lives and what the device identifier does with it. The first tests set
 * environment variables for a while and check the directory that is resolved, the permissions of
 * what is created, and the file names accepted. The rest create several Device objects over the
 * same or different profiles, to see whether the stored identifier is reused, replaced or kept in
 * memory, and then switch the reachability override.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "TempDir.h"
#include "platform/Device.h"
#include "platform/UserData.h"

using platform::Device;
using platform::UserData;
using platform_test::ReadFile;
using platform_test::TempDir;
using platform_test::WriteFile;

namespace {

// Sets or unsets an environment variable for the lifetime of the object.
class EnvVar {
  public:
    EnvVar(const char* name, const char* value) : name_(name) {
        // Copied into a string, because the pointer from getenv may stop being valid once the
        // variable changes.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    // Not copied: the name must outlive the object, as string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

unsigned ModeOf(const std::filesystem::path& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    // Keeps the permission bits and drops the file type.
    return st.st_mode & 0777;
}

}  // namespace

// Each row gives the three sources and the directory expected from them. "/p/x/" loses its
// trailing slash, "rel/dir" is resolved against the working directory, and a relative or empty
// XDG_DATA_HOME is passed over in favour of the home directory.
TEST(UserData, ResolvesProfileThenXdgThenHome) {
    struct Case {
        const char* profile;
        const char* xdg;  // null: unset
        const char* home;
        std::string expected;
    };
    const std::string cwd = std::filesystem::current_path().string();
    const Case cases[] = {
        {"/p/x", "/x", "/h", "/p/x"},
        {"/p/x/", nullptr, "/h", "/p/x"},
        {"rel/dir", "/x", "/h", cwd + "/rel/dir"},
        {"", "/x", "/h", "/x/emberwood"},
        {"", "relative/xdg", "/h", "/h/.local/share/emberwood"},
        {"", "", "/h", "/h/.local/share/emberwood"},
        {"", nullptr, "/h", "/h/.local/share/emberwood"},
    };
    for (const auto& c : cases) {
        EnvVar xdg("XDG_DATA_HOME", c.xdg);
        EnvVar home("HOME", c.home);
        std::string error;
        auto data = UserData::Resolve(c.profile, &error);
        ASSERT_TRUE(data) << c.profile << ": " << error;
        EXPECT_EQ(data->dir().string(), c.expected) << "profile '" << c.profile << "'";
    }
}

TEST(UserData, EnsureCreatesMissingDirectoriesPrivately) {
    TempDir tmp;
    UserData data(tmp.path() / "a" / "b");
    std::string error;
    ASSERT_TRUE(data.Ensure(&error)) << error;
    // A umask can only take bits away from the 0700 given to mkdir, so group and others have no
    // access.
    EXPECT_EQ(ModeOf(tmp.path() / "a"), 0700u);
    EXPECT_EQ(ModeOf(tmp.path() / "a" / "b"), 0700u);
    EXPECT_TRUE(data.Ensure(&error)) << "an existing directory is fine";

    WriteFile(tmp.path() / "file", "x");
    // The walk finds a regular file where it needs a directory and stops there, before trying to
    // create "sub".
    UserData blocked(tmp.path() / "file" / "sub");
    EXPECT_FALSE(blocked.Ensure(&error));
    EXPECT_NE(error.find("not a directory"), std::string::npos) << error;
}

// Only builds paths; "/profile" need not exist.
TEST(UserData, FileAcceptsOnlyPlainNames) {
    UserData data("/profile");
    EXPECT_EQ(data.File("device-id"), std::filesystem::path("/profile/device-id"));
    for (const char* bad : {"", ".", "..", "../prefs", "a/b", "/etc/passwd"})
        EXPECT_TRUE(data.File(bad).empty()) << "'" << bad << "'";
}

TEST(Device, IdentifierIsStablePerProfileAndDiffersAcrossProfiles) {
    TempDir tmp;
    UserData one(tmp.path() / "one"), two(tmp.path() / "two");
    // The order matters: first creates and stores the identifier, again reads it back, and other
    // makes one for its own profile.
    Device first(one), again(one), other(two);
    EXPECT_TRUE(Device::IsValidIdentifier(first.UniqueIdentifier())) << first.UniqueIdentifier();
    EXPECT_TRUE(first.identifierPersistent());
    EXPECT_EQ(first.UniqueIdentifier(), again.UniqueIdentifier());
    EXPECT_NE(first.UniqueIdentifier(), other.UniqueIdentifier());
    EXPECT_EQ(ReadFile(one.File(UserData::kDeviceIdFile)), first.UniqueIdentifier() + "\n");
    // The file can be read and written by its owner alone.
    EXPECT_EQ(ModeOf(one.File(UserData::kDeviceIdFile)), 0600u);
}

TEST(Device, InvalidStoredIdentifierIsReplacedOnce) {
    TempDir tmp;
    UserData data(tmp.path());
    // An empty file, text that is no identifier, 32 upper-case digits and 16 lower-case ones are
    // each refused.
    for (const char* stored : {"", "not-an-id\n", "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef"}) {
        WriteFile(data.File(UserData::kDeviceIdFile), stored);
        Device fresh(data);
        EXPECT_TRUE(Device::IsValidIdentifier(fresh.UniqueIdentifier())) << "stored '" << stored << "'";
        // A second Device must read the replacement back rather than make another.
        EXPECT_EQ(Device(data).UniqueIdentifier(), fresh.UniqueIdentifier()) << "stored '" << stored << "'";
    }
}

// The profile's parent is a regular file, so nothing can be stored. The identifier is still valid,
// but lasts only as long as the object; two devices in memory get different ones.
TEST(Device, UnusableProfileKeepsIdentifierInMemory) {
    TempDir tmp;
    WriteFile(tmp.path() / "file", "x");
    Device device(UserData(tmp.path() / "file" / "profile"));
    EXPECT_FALSE(device.identifierPersistent());
    EXPECT_TRUE(Device::IsValidIdentifier(device.UniqueIdentifier()));
    EXPECT_NE(Device::InMemory().UniqueIdentifier(), Device::InMemory().UniqueIdentifier());
}

TEST(Device, ReachabilityOverrideWinsUntilCleared) {
    Device device = Device::InMemory();
    // Taken from the machine, so the cleared case passes with or without a network.
    const bool real = Device::InterfacesReachable();
    for (std::optional<bool> o :
         {std::optional<bool>(false), std::optional<bool>(true), std::optional<bool>()}) {
        device.SetReachabilityOverride(o);
        EXPECT_EQ(device.IsInternetReachable(), o.value_or(real))
            << (o ? (*o ? "true" : "false") : "cleared");
    }
}
