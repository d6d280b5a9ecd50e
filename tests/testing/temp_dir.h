#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace testing_support {

// A new, empty folder under the system's temporary folder, "<prefix>-XXXXXX" made unique by
// mkdtemp, so two test runs on one machine (or two cases of one run) never share a folder.
// The caller removes it; TempDir below does that itself. Throws when no folder can be made.
inline std::filesystem::path MakeTempDir(std::string_view prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder " + pattern);
    }
    return pattern;
}

// A fresh folder of MakeTempDir, removed with the object.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "brumo-test") : path_(MakeTempDir(prefix)) {}
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::string str() const { return path_.string(); }

    // Writes `text` to the file `name` inside the folder, creating its subfolders.
    void Write(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories((path_ / name).parent_path());
        std::ofstream(path_ / name, std::ios::binary) << text;
    }

private:
    std::filesystem::path path_;
};

}  // namespace testing_support
