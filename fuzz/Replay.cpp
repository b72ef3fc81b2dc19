// The replay program of a fuzz target, built with the ordinary compiler:
// runs every file of the folders (or the files) named on the command line
// through the target, in name order, so that the test command replays the
// seed corpus and every saved crasher under the sanitizers.  A fault ends
// the program through the sanitizer's report; a folder that does not exist
// holds nothing.
//
// Memory counts as a fault too, as in a fuzzing run: with -rss_limit_mb=N
// an input after which the process's peak resident size has passed N MB
// fails the replay, and so does a single allocation of more than N MB
// (-malloc_limit_mb=M sets that one apart) while an input runs.  The
// allocation check needs a sanitizer's allocator (its malloc hooks); the
// peak check works in any build.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
// The sanitizers' interface, when one is linked.
extern "C" __attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                                                   std::size_t),
                                                                               void (*free_hook)(const volatile void*));
extern "C" __attribute__((weak)) void __sanitizer_print_stack_trace();

// AddressSanitizer holds freed memory back for a while (256 MB by default)
// to catch late uses; over thousands of inputs in one process that pool
// alone fills most of the memory limit.  A smaller pool still catches a use
// right after the free, and the limit then measures the inputs.  Options
// set in ASAN_OPTIONS come after these and win.  The runtime finds the
// function by name, so it is exported from this hidden-by-default build.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()
{
    return "quarantine_size_mb=32";
}

namespace {

constexpr std::size_t kBytesPerMb = std::size_t{1} << 20;
constexpr long kKbPerMb = 1024;

struct Options {
    std::size_t rssLimitMb = 0;    // 0: no limit
    std::size_t mallocLimitMb = 0; // 0: the rss limit
    std::vector<std::filesystem::path> paths;
};

// The allocation limit in bytes (0: none), read by the malloc hook.
std::size_t g_mallocLimit = 0;

// Reports an allocation past the limit and ends the program.  Called from
// inside the allocator: no allocation here, only write(2).
void MallocHook(const volatile void*, std::size_t size)
{
    const std::size_t limit = g_mallocLimit;
    if (limit == 0 || size <= limit)
        return;
    g_mallocLimit = 0;
    char text[160];
    const int n =
        std::snprintf(text, sizeof text, "==replay: out-of-memory (malloc(%zu)): one allocation of more than %zu MB\n",
                      size, limit / kBytesPerMb);
    if (n > 0)
        (void)!write(STDERR_FILENO, text, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1));
    if (__sanitizer_print_stack_trace != nullptr)
        __sanitizer_print_stack_trace();
    _exit(1);
}

void FreeHook(const volatile void*) {}

// A libFuzzer-style -name=value option of a size in MB, or false.
bool SizeOption(const std::string& arg, const char* name, std::size_t& value)
{
    const std::string prefix = std::string("-") + name + "=";
    if (arg.compare(0, prefix.size(), prefix) != 0)
        return false;
    value = static_cast<std::size_t>(std::strtoull(arg.c_str() + prefix.size(), nullptr, 10));
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (SizeOption(arg, "rss_limit_mb", options.rssLimitMb) ||
            SizeOption(arg, "malloc_limit_mb", options.mallocLimitMb))
            continue;
        if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return false;
        }
        options.paths.push_back(arg);
    }
    return true;
}

std::vector<std::filesystem::path> inputs(const std::vector<std::filesystem::path>& paths)
{
    std::vector<std::filesystem::path> files;
    for (const auto& arg : paths) {
        std::error_code ec;
        if (std::filesystem::is_directory(arg, ec)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg, ec))
                if (entry.is_regular_file(ec) && entry.path().filename().string()[0] != '.')
                    files.push_back(entry.path());
        } else if (std::filesystem::is_regular_file(arg, ec)) {
            files.push_back(arg);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The process's peak resident size so far, in MB.
std::size_t PeakRssMb()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return static_cast<std::size_t>(usage.ru_maxrss / kKbPerMb);
}

} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize(&argc, &argv);
    Options options;
    if (!ParseOptions(argc, argv, options))
        return 2;
    const std::size_t mallocLimitMb = options.mallocLimitMb != 0 ? options.mallocLimitMb : options.rssLimitMb;
    if (mallocLimitMb != 0 && __sanitizer_install_malloc_and_free_hooks != nullptr)
        __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook);
    const std::vector<std::filesystem::path> files = inputs(options.paths);
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.eof() && in.fail()) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 1;
        }
        std::printf("%s (%zu bytes)\n", file.c_str(), bytes.size());
        std::fflush(stdout);
        g_mallocLimit = mallocLimitMb * kBytesPerMb;
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        g_mallocLimit = 0;
        const std::size_t peak = PeakRssMb();
        if (options.rssLimitMb != 0 && peak > options.rssLimitMb) {
            std::fprintf(stderr, "==replay: out-of-memory (used: %zu MB; exceeds: %zu MB) with %s\n", peak,
                         options.rssLimitMb, file.c_str());
            return 1;
        }
    }
    std::printf("%zu inputs replayed\n", files.size());
    return 0;
}
