#pragma once
// UserData: the directory that holds one user profile's files (preference database, device id,
// analytics log, crash reports).
//
//   std::string error;
//   auto data = platform::UserData::Resolve(profileFlag, &error);   // profileFlag: --profile DIR or empty
//   if (!data) { print error; exit non-zero; }
//   data->Ensure(&error);                                           // creates it (0700) when missing
//   data->File(platform::UserData::kDeviceIdFile)                   // <dir>/device-id
//
// Where it is:
//   1. the --profile directory when given (relative paths are taken from the working directory);
//   2. else $XDG_DATA_HOME/emberwood when XDG_DATA_HOME is set to an absolute path (a relative or empty
//      value is ignored, as the XDG rules ask);
//   3. else $HOME/.local/share/emberwood ($HOME must be absolute; otherwise the passwd entry's home).
// Missing directories on the way are created with mode 0700; existing ones are left as they are.
//
// File() only joins the fixed file names this layer uses (see the k...File constants and
// CrashFileName); a name with a slash, "." or ".." gives an empty path, so no outside text ever turns
// into a path here.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class UserData {
  public:
    static constexpr const char* kDeviceIdFile = "device-id";
    static constexpr const char* kAnalyticsFile = "analytics.jsonl";

    // The profile directory from the rules above; nullopt with a reason in *error when none can be found
    // (empty --profile value, no usable home directory).
    static std::optional<UserData> Resolve(std::string_view profileOverride, std::string* error = nullptr);

    // A given directory (tests, or a caller that already resolved it). Made absolute.
    explicit UserData(std::filesystem::path directory);

    const std::filesystem::path& dir() const { return dir_; }

    // Creates the directory (and missing parents) with mode 0700. True when it exists as a directory
    // afterwards; false with a reason in *error otherwise.
    bool Ensure(std::string* error = nullptr) const;

    // <dir>/<name> for a plain file name; empty for anything else.
    std::filesystem::path File(std::string_view name) const;

    static bool IsPlainFileName(std::string_view name);

  private:
    std::filesystem::path dir_;
};

}  // namespace platform
