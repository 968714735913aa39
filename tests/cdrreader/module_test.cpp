// The module as a host loads it: three exported names, nothing imported
// beyond the C library's memory functions, and a head whose entries are the
// module's own functions.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "test_host.h"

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

// The address the module's own symbol table gives name (hidden functions
// included), relative to where the module is loaded; 0 when nm does not
// list it.
uintptr_t moduleOffsetOf(const std::string& name) {
    const std::string command = std::string("nm --defined-only '") + CDR_MODULE_FILE + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return 0;
    uintptr_t offset = 0;
    char address[64];
    char kind[8];
    char symbol[512];
    while (std::fscanf(pipe, "%63s %7s %511s", address, kind, symbol) == 3) {
        if (name == symbol && (kind[0] == 't' || kind[0] == 'T')) offset = std::strtoull(address, nullptr, 16);
    }
    pclose(pipe);
    return offset;
}

uintptr_t loadedAt(uintptr_t address) {
    Dl_info where{};
    if (dladdr(reinterpret_cast<void*>(address), &where) == 0) return 0;
    return reinterpret_cast<uintptr_t>(where.dli_fbase);
}

// The head's rewind entry is rewindCDRsrc itself, not a function that
// calls it: a host may compare or keep the entry.
TEST(Module, HeadCarriesTheRewindFunctionItself) {
    std::set<std::string> exported;
    if (!moduleSymbols("--defined-only", &exported)) GTEST_SKIP() << "nm is not on this machine";
    const uintptr_t offset = moduleOffsetOf("rewindCDRsrc");
    ASSERT_NE(offset, 0u) << "the module has no function named rewindCDRsrc";

    cdrtest::Opened o(cdrtest::cdrFile(cdrtest::patternPicture(cdrtest::Form::Pal8, 4, 2)));
    ASSERT_TRUE(o.open());
    const auto rewind = reinterpret_cast<uintptr_t>(o.session->head().rewind);
    const auto getObject = reinterpret_cast<uintptr_t>(o.session->head().getObject);
    const uintptr_t base = loadedAt(getObject);
    ASSERT_NE(base, 0u);
    EXPECT_EQ(loadedAt(rewind), base) << "the rewind entry lies outside the module";
    EXPECT_EQ(rewind - base, offset);
    EXPECT_TRUE(o.closedCleanly());
}

}  // namespace
