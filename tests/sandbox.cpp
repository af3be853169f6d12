// The tests never touch the user's own files: home and the application-data folder
// point into a fresh temporary folder for the whole test binary, removed at exit.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
std::string& folder()
{
    static std::string dir;
    return dir;
}

const bool sandboxed = [] {
    char pattern[] = "/tmp/torvo-tests-XXXXXX";
    const char* dir = mkdtemp (pattern);
    if (dir == nullptr)
        std::abort();
    folder() = dir;
    setenv ("HOME", dir, 1);
    setenv ("XDG_CONFIG_HOME", (folder() + "/.config").c_str(), 1);
    std::atexit ([] {
        std::error_code ignored;
        std::filesystem::remove_all (folder(), ignored);
    });
    return true;
}();
} // namespace
