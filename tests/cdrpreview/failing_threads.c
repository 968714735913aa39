/* Preloaded into the tool by a test: pthread_create succeeds only for the
 * first CDRTEST_THREADS_ALLOWED threads and then fails as it does when no
 * memory is left for a stack, so that the tool meets that failure on every
 * run. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    static int (*real)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static atomic_int made;
    if (real == NULL) real = (int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*))dlsym(RTLD_NEXT, "pthread_create");
    const char* allowed = getenv("CDRTEST_THREADS_ALLOWED");
    if (allowed != NULL && atomic_fetch_add(&made, 1) >= atoi(allowed)) return EAGAIN;
    return real(thread, attr, start, arg);
}
