/* Preloaded into the tool by a test: fchmod waits a while before it
 * returns, so that a signal can arrive just after a temporary file is made
 * and before the tool has finished setting it up. The wait is long enough
 * that a test polling for the file under a loaded machine still signals
 * while every worker is inside it, not after one has finished its picture. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sys/stat.h>
#include <time.h>

int fchmod(int fd, mode_t mode) {
    static int (*real)(int, mode_t);
    if (real == NULL) real = (int (*)(int, mode_t))dlsym(RTLD_NEXT, "fchmod");
    const struct timespec pause = {2, 0};
    nanosleep(&pause, NULL);
    return real(fd, mode);
}
