// A fresh private root for one test: $VELTIS_TEST_ROOT points at a new
// temporary directory holding the fixed folders (tmp, usr/local/etc, ...)
// and "proc", a link to the real /proc (a test plays a system without it by
// removing the link), and everything is removed when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace qortest {

class TempRoot {
public:
    TempRoot()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "veltis-root-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        char* made = mkdtemp(buf.data());
        if (made == nullptr)
            std::abort();
        root_ = made;
        for (const char* dir : {"tmp", "usr/local/etc", "usr/local/lib", "etc/qor/qordriver", "opt/Orvane/lib/veltis"})
            std::filesystem::create_directories(root_ / dir);
        std::filesystem::create_directory_symlink("/proc", root_ / "proc");
        setenv("VELTIS_TEST_ROOT", root_.c_str(), 1);
    }
    ~TempRoot()
    {
        unsetenv("VELTIS_TEST_ROOT");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    // The real location of a fixed absolute path under this root.
    std::filesystem::path operator()(const std::string& fixed) const
    {
        return root_ / fixed.substr(fixed[0] == '/' ? 1 : 0);
    }
    const std::filesystem::path& path() const { return root_; }

private:
    std::filesystem::path root_;
};

// Runs the test in another working directory (made when missing) and
// returns to the old one at the end of the scope.
class WorkingDir {
public:
    explicit WorkingDir(const std::filesystem::path& dir) : old_(std::filesystem::current_path())
    {
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    ~WorkingDir() { std::filesystem::current_path(old_); }
    WorkingDir(const WorkingDir&) = delete;
    WorkingDir& operator=(const WorkingDir&) = delete;

private:
    std::filesystem::path old_;
};

inline std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes the file as its owner would make a switch: writable by the owner
// alone (whatever the umask), since nothing else is honoured.
inline void Touch(const std::filesystem::path& p)
{
    {
        std::ofstream out(p, std::ios::app);
    }
    std::error_code ec;
    std::filesystem::permissions(p, std::filesystem::perms::group_write | std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove, ec);
}

// The descriptors a process holds ("self": this one, else a process id).
inline std::size_t OpenDescriptors(const std::string& process = "self")
{
    std::size_t n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/" + process + "/fd");
         it != std::filesystem::directory_iterator(); ++it)
        ++n;
    return n;
}

// The inodes of the files a process ("self": this one, else a process id)
// has mapped from path: the file there now, and ones that had that path
// when they were removed or renamed over (shown as deleted).
inline std::set<ino_t> MappedInodes(const std::filesystem::path& path, const std::string& process = "self")
{
    std::set<ino_t> inodes;
    std::ifstream maps("/proc/" + process + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // address, permissions, offset, device, inode, path
        std::istringstream fields(line);
        std::string skip, file;
        unsigned long inode = 0;
        fields >> skip >> skip >> skip >> skip >> inode;
        std::getline(fields >> std::ws, file);
        if (file == path.string() || file == path.string() + " (deleted)")
            inodes.insert(static_cast<ino_t>(inode));
    }
    return inodes;
}

// The inode of the file at path; 0 when there is none.
inline ino_t Inode(const std::filesystem::path& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

inline std::vector<std::string> ReadLines(const std::filesystem::path& p)
{
    std::vector<std::string> lines;
    std::ifstream in(p, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

} // namespace qortest
