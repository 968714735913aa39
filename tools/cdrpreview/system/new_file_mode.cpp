#include "new_file_mode.h"

#include <sys/stat.h>

#include "output_file.h"

namespace cdrpreview {
namespace {

// Read once before any worker starts: reading the umask means setting it,
// and a folder made by another thread meanwhile would get the wrong mode.
mode_t mode = 0644;

}  // namespace

mode_t newFileMode() { return mode; }

void settleNewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
}

}  // namespace cdrpreview
