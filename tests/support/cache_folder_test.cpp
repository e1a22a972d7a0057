// Every game the tests start, in the test's process or as a program of its own, keeps its record
// of the checked content in the build tree, never in the user's cache folder.

#include <cstdlib>

namespace {

const bool kCacheInTheBuildTree = [] {
    setenv("XDG_CACHE_HOME", DRAGRACE_TEST_CACHE_DIR, 1);
    return true;
}();

}
