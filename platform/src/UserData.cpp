/*
 * Finds the directory for per-user files and creates it on demand. Resolve picks a location from
 * the profile override, XDG_DATA_HOME or the home directory, and the constructor turns it into an
 * absolute, normalised path. Neither step creates anything; Ensure does that, and File then builds
 * paths for single files inside the directory.
 */
#include "platform/UserData.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Unset, empty and relative values all give nullopt, so callers fall through to their next choice.
std::optional<fs::path> AbsoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    fs::path p(v);
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

std::optional<fs::path> HomeDirectory() {
    if (auto home = AbsoluteEnv("HOME")) return home;
    // No usable $HOME (services, stripped environments): the account's own entry.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system names no limit; 16384 bytes is used then.
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd pw{};
    passwd* result = nullptr;
    // A missing account entry returns 0 with a null result, hence both checks. pw_dir points into
    // buf, so it is copied into a path before buf goes away.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir) {
        fs::path p(result->pw_dir);
        if (p.is_absolute()) return p;
    }
    return std::nullopt;
}

}  // namespace

// The first usable source wins. An override may be relative, since the constructor resolves it
// against the working directory; the environment values must be absolute.
std::optional<UserData> UserData::Resolve(std::string_view profileOverride, std::string* error) {
    if (!profileOverride.empty()) return UserData(fs::path(std::string(profileOverride)));
    if (auto xdg = AbsoluteEnv("XDG_DATA_HOME")) return UserData(*xdg / "emberwood");
    if (auto home = HomeDirectory()) return UserData(*home / ".local" / "share" / "emberwood");
    SetError(error,
             "no user data directory: HOME is not an absolute path and XDG_DATA_HOME is not set; "
             "pass --profile DIR");
    return std::nullopt;
}

UserData::UserData(fs::path directory) {
    std::error_code ec;
    fs::path abs = directory.is_absolute() ? directory : fs::absolute(directory, ec);
    // If fs::absolute fails, the path is kept as it was given.
    dir_ = (ec ? directory : abs).lexically_normal();
    // "a/b/" normalises to "a/b/" with an empty last element; drop it so dir() names the directory.
    if (!dir_.has_filename() && dir_.has_parent_path() && dir_ != dir_.root_path()) dir_ = dir_.parent_path();
}

bool UserData::Ensure(std::string* error) const {
    if (dir_.empty()) {
        SetError(error, "user data directory is empty");
        return false;
    }
    // Walk from the root and create each missing component with 0700.
    fs::path current;
    for (const auto& part : dir_) {
        current /= part;
        // The root always exists, so "/a/b" starts its checks at "/a".
        if (part == current.root_path() || part == current.root_name() || part == current.root_directory())
            continue;
        struct stat st {};
        // stat follows symbolic links, so a link to a directory is accepted.
        if (stat(current.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                SetError(error, "not a directory: " + current.string());
                return false;
            }
            continue;
        }
        if (errno != ENOENT) {
            SetError(error, "cannot use " + current.string() + ": " + std::strerror(errno));
            return false;
        }
        // EEXIST means someone else created the entry after the stat above; the check after the
        // loop still requires the result to be a directory.
        if (mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) {
            SetError(error, "cannot create " + current.string() + ": " + std::strerror(errno));
            return false;
        }
    }
    struct stat st {};
    if (stat(dir_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetError(error, "not a directory: " + dir_.string());
        return false;
    }
    return true;
}

bool UserData::IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\0') return false;
    return true;
}

// Returns an empty path for a name that could leave the directory, such as "../prefs".
fs::path UserData::File(std::string_view name) const {
    if (!IsPlainFileName(name)) return {};
    return dir_ / fs::path(std::string(name));
}

}  // namespace platform
