// A private root for a fuzz target: the library's fixed paths (/tmp,
// /opt/Orvane/lib/veltis, ...) lead under a fresh folder through the test
// path seam, which is removed when the process ends normally.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class PrivateRoot {
public:
    PrivateRoot()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "veltis-fuzz-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr)
            std::abort();
        m_path = tmpl;
        for (const char* dir : {"tmp", "usr/local/etc", "opt/Orvane/lib/veltis", "work"})
            std::filesystem::create_directories(m_path / dir);
        setenv("VELTIS_TEST_ROOT", m_path.c_str(), 1);
    }
    ~PrivateRoot()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    PrivateRoot(const PrivateRoot&) = delete;
    PrivateRoot& operator=(const PrivateRoot&) = delete;

    // path, a fixed absolute path, under the root.
    std::filesystem::path operator()(const std::string& path) const { return m_path / path.substr(1); }

private:
    std::filesystem::path m_path;
};
