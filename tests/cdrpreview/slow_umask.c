/* Preloaded into the tool by a test: umask(0) then waits a while before it
 * returns, so that anything another thread does while the mask is 0 shows. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sys/stat.h>
#include <time.h>

mode_t umask(mode_t mask) {
    static mode_t (*real)(mode_t);
    if (real == NULL) real = (mode_t(*)(mode_t))dlsym(RTLD_NEXT, "umask");
    const mode_t old = real(mask);
    if (mask == 0) {
        const struct timespec pause = {0, 300 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
    return old;
}
