#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace testsupport {

/// Makes a new, empty folder under the system's temporary folder, named `prefix` and a unique
/// suffix, and returns its path. Two test runs at once on one machine never share one, so a run
/// never deletes another run's files. The caller removes it, and nothing else.
inline std::filesystem::path NewTempFolder(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary folder like " << pattern;
        std::abort();
    }
    return pattern;
}

/// A temporary folder of the test's own (NewTempFolder), removed with everything in it when
/// the object goes.
class TempFolder
{
public:
    explicit TempFolder(const std::string& prefix = "dragrace_test") : m_path(NewTempFolder(prefix))
    {}
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    /// Writes `contents` to the file `name` inside (its folders made first) and returns its
    /// path.
    std::filesystem::path Write(const std::string& name, const std::string& contents) const
    {
        const std::filesystem::path file = m_path / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << contents;
        return file;
    }

private:
    std::filesystem::path m_path;
};

}
