/*
 * Gives tests a scratch directory of their own and small helpers that read and write whole files.
 */
#pragma once
// A fresh directory under the system temp directory, removed with everything in it at the end.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace platform_test {

class TempDir {
  public:
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "emberwood-platform-XXXXXX").string();
        // mkdtemp fills in the X's inside templ itself. If it fails, path_ stays empty and the
        // destructor removes nothing.
        if (char* made = mkdtemp(templ.data())) path_ = made;
    }
    ~TempDir() {
        // Takes errors here so that the destructor does not throw.
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the directory while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> ReadLines(const std::filesystem::path& p) {
    std::vector<std::string> lines;
    std::ifstream in(p);
    // Lines come without their newline.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Replaces existing content; the parent directory must exist.
inline void WriteFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

}  // namespace platform_test
