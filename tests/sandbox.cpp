// The tests never touch the user's own files: home and the application-data folder
// point into a fresh temporary folder for the whole test binary.
#include <cstdlib>
#include <string>

namespace
{
const bool sandboxed = [] {
    char pattern[] = "/tmp/torvo-tests-XXXXXX";
    const char* dir = mkdtemp (pattern);
    if (dir == nullptr)
        std::abort();
    const std::string home (dir);
    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    return true;
}();
} // namespace
