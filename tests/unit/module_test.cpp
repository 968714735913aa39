// The module as a host loads it: three exported names, and nothing imported
// beyond the C library's memory functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// Symbol names nm lists for the module with the given options; false when
// nm cannot be run.
bool moduleSymbols(const char* options, std::set<std::string>* names) {
    const std::string command = std::string("nm -D ") + options + " '" + CDR_MODULE_FILE + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        const size_t space = text.rfind(' ');
        const std::string kind = space == std::string::npos || space < 1 ? "" : text.substr(space - 1, 1);
        if (kind == "w" || kind == "v") continue;  // weak references of the C runtime's start-up code
        std::string name = text.substr(space + 1);
        name = name.substr(0, name.find('@'));
        names->insert(name);
    }
    return pclose(pipe) == 0;
}

TEST(Module, ExportsExactlyTheThreeEntryPoints) {
    std::set<std::string> exported;
    if (!moduleSymbols("--defined-only", &exported)) GTEST_SKIP() << "nm is not on this machine";
    EXPECT_EQ(exported, (std::set<std::string>{"getCDRobject", "shutDownCDRsrc", "startSrcCDR"}));
}

TEST(Module, ImportsOnlyMemoryFunctions) {
#ifdef CDR_SANITIZED
    GTEST_SKIP() << "a sanitizer build links its runtime into the module";
#else
    std::set<std::string> imported;
    if (!moduleSymbols("--undefined-only", &imported)) GTEST_SKIP() << "nm is not on this machine";
    const std::set<std::string> allowed{"memcpy", "memmove", "memset"};
    for (const std::string& name : imported) EXPECT_TRUE(allowed.count(name) == 1) << "imports " << name;
#endif
}

}  // namespace
