/*
 * gdk-pixbuf loaders when memory runs out, the way gdk-pixbuf's own
 * pixbuf-lowmem test drives them: this program replaces the C library's
 * allocator (malloc and its family, as glibc lets a program do), so that
 * allocations fail whoever makes them: GLib, gdk-pixbuf, a loader, the C++
 * runtime under it.
 *
 *   pixbuf-lowmem [--each-allocation] FILE...
 *
 * Each file that gdk-pixbuf gives the cdr loader is first loaded
 * untroubled, whole and through a loader, so that the loader module, the
 * C++ runtime and GLib's caches are in before memory runs short (the
 * upstream test loads modules under pressure, where the C++ runtime may
 * find no room for the reserve it throws its exceptions from). Then, as
 * pixbuf-lowmem does, with B bytes left (for a few B, the upstream test's
 * 100,000 among them) loaders are made, fed the whole file and kept until
 * one fails: that one must fail with a GdkPixbufError. With
 * --each-allocation, then, the Nth allocation of a load fails alone, for
 * every N up to the number an untroubled load makes, through a loader and
 * through gdk_pixbuf_new_from_file: each load must give the untroubled
 * load's picture, the file's own refusal, or an out-of-memory error
 * (GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, or G_FILE_ERROR_NOMEM when the
 * file cannot be opened), and keep nothing it took. Every load under
 * pressure runs in a child process of its own.
 *
 * Some code cannot fail: GLib's g_malloc and its kin end the process when
 * memory runs out (and GLib's printf then recurses until the stack is
 * gone), and GIO's MIME sniffer uses what malloc gives without looking. A
 * child that ends after such an allocation was refused is counted apart;
 * any other end but the ones above fails the file. Blocks the dynamic
 * loader makes (a thread's room for a library's thread-local variables)
 * are never refused: they stay with the thread, and it cannot do without.
 * Exits 0 when every file passes, 1 otherwise.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <execinfo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

/* The allocator. Every block carries a head with the block glibc gave and
 * the size asked for, so that free, realloc and the aligned forms share
 * one account. */

extern void *__libc_malloc (size_t size);
extern void *__libc_realloc (void *block, size_t size);
extern void __libc_free (void *block);

#define HEAD_BYTES 16 /* keeps the alignment malloc promises */

typedef struct {
    void *raw;
    size_t size; /* with UNCOUNTED, a block of the allocator's own */
} Head;

#define UNCOUNTED ((size_t) 1 << (sizeof (size_t) * 8 - 1))

static size_t in_use;            /* bytes handed out */
static size_t budget = SIZE_MAX; /* the most in use at once */
static long fail_at;             /* with counting, the allocation that fails (1 is the first) */
static long counted;
static int counting;
static __thread int looking;     /* the allocator is looking at its caller's stack */

/* What a child leaves for its parent to read after its end. */
typedef struct {
    int cannot_fail_refused; /* an allocation of code that cannot fail was refused */
} Shared;
static Shared *shared;

/* Whether the allocation refused now was asked for by code that cannot
 * fail: one of GLib's allocators that end the process on failure, or GIO
 * itself, whose MIME sniffer calls malloc without looking at what it gives
 * (GIO's own code goes through GLib's allocators). The caller is the first
 * one outside this program and the C library. */
static int
refused_where_nothing_can_fail (void)
{
    static const char *const cannot_fail[] = {
        "g_malloc", "g_malloc0", "g_realloc", "g_malloc_n", "g_malloc0_n", "g_realloc_n", "g_vasprintf",
    };
    void *frames[32];
    Dl_info self, libc, gio, at;
    int n = backtrace (frames, 32), i;
    size_t k;

    if (dladdr ((void *) refused_where_nothing_can_fail, &self) == 0 || dladdr ((void *) printf, &libc) == 0 ||
        dladdr ((void *) g_content_type_guess, &gio) == 0)
        return 0;
    for (i = 0; i < n; ++i) {
        if (dladdr ((char *) frames[i] - 1, &at) == 0)
            return 0;
        if (at.dli_fbase == self.dli_fbase || at.dli_fbase == libc.dli_fbase)
            continue;
        if (at.dli_fbase == gio.dli_fbase)
            return 1;
        for (k = 0; at.dli_sname != NULL && k < G_N_ELEMENTS (cannot_fail); ++k) {
            if (strcmp (at.dli_sname, cannot_fail[k]) == 0)
                return 1;
        }
        return 0;
    }
    return 0;
}

/* Where the last refused allocation was asked for, to say so. */
static void *refused_frames[32];
static int refused_frame_count;

static void
refused (void)
{
    looking = 1;
    refused_frame_count = backtrace (refused_frames, G_N_ELEMENTS (refused_frames));
    if (shared != NULL && refused_where_nothing_can_fail ())
        shared->cannot_fail_refused = 1;
    looking = 0;
}

static void
print_refused_caller (void)
{
    fflush (stdout);
    backtrace_symbols_fd (refused_frames, refused_frame_count, STDOUT_FILENO);
}

/* Whether size more bytes may be handed out; takes them when so. Blocks
 * asked for while the allocator looks at a stack are its own: given, and
 * left out of the account. */
static int
take (size_t size)
{
    size_t now;
    if (looking)
        return 1;
    if (__atomic_load_n (&counting, __ATOMIC_RELAXED) &&
        __atomic_add_fetch (&counted, 1, __ATOMIC_RELAXED) == __atomic_load_n (&fail_at, __ATOMIC_RELAXED)) {
        refused ();
        return 0;
    }
    now = __atomic_add_fetch (&in_use, size, __ATOMIC_RELAXED);
    if (now < size || now > __atomic_load_n (&budget, __ATOMIC_RELAXED)) {
        __atomic_sub_fetch (&in_use, size, __ATOMIC_RELAXED);
        refused ();
        return 0;
    }
    return 1;
}

static void
give_back (size_t size)
{
    if (!(size & UNCOUNTED))
        __atomic_sub_fetch (&in_use, size, __ATOMIC_RELAXED);
}

static Head *
head_of (void *block)
{
    return (Head *) ((char *) block - HEAD_BYTES);
}

static void *
placed (void *raw, void *block, size_t size)
{
    Head *head = head_of (block);
    head->raw = raw;
    head->size = looking ? size | UNCOUNTED : size;
    return block;
}

/* A block of size bytes at a multiple of align (a power of two, 16 or more). */
static void *
aligned_block (size_t align, size_t size)
{
    char *raw;
    uintptr_t at;
    if (size > SIZE_MAX - align - HEAD_BYTES || !take (size)) {
        errno = ENOMEM;
        return NULL;
    }
    raw = __libc_malloc (size + align + HEAD_BYTES);
    if (raw == NULL) {
        give_back (looking ? size | UNCOUNTED : size);
        errno = ENOMEM;
        return NULL;
    }
    at = ((uintptr_t) raw + HEAD_BYTES + align - 1) & ~(uintptr_t) (align - 1);
    return placed (raw, (void *) at, size);
}

/* The dynamic loader's blocks (a thread's room for a library's
 * thread-local variables, made on the thread's first use of them) stay
 * until the thread ends, and the loader cannot do without them: they are
 * the allocator's own, never refused and left out of the account. */
extern void *__tls_get_addr (void *);
static void *dynamic_loader_base;

/* Takes the allocator's own account for a block caller asks for, when
 * caller is the dynamic loader; returns what to restore after. */
static int
enter (void *caller)
{
    const int was = looking;
    Dl_info at;
    if (was || dynamic_loader_base == NULL ||
        (!__atomic_load_n (&counting, __ATOMIC_RELAXED) && __atomic_load_n (&budget, __ATOMIC_RELAXED) == SIZE_MAX))
        return was;
    looking = 1;
    if (dladdr (caller, &at) == 0 || at.dli_fbase != dynamic_loader_base)
        looking = 0;
    return was;
}

void *
malloc (size_t size)
{
    const int was = enter (__builtin_return_address (0));
    void *block = aligned_block (HEAD_BYTES, size);
    looking = was;
    return block;
}

void
free (void *block)
{
    Head *head;
    if (block == NULL)
        return;
    head = head_of (block);
    give_back (head->size);
    __libc_free (head->raw);
}

void *
calloc (size_t count, size_t size)
{
    void *block;
    int was;
    if (size != 0 && count > SIZE_MAX / size) {
        errno = ENOMEM;
        return NULL;
    }
    was = enter (__builtin_return_address (0));
    block = aligned_block (HEAD_BYTES, count * size);
    looking = was;
    if (block != NULL)
        memset (block, 0, count * size);
    return block;
}

static void *resized (void *block, size_t size);

void *
realloc (void *block, size_t size)
{
    const int was = enter (__builtin_return_address (0));
    void *moved = resized (block, size);
    looking = was;
    return moved;
}

static void *
resized (void *block, size_t size)
{
    Head *head;
    size_t old;
    char *raw;
    if (block == NULL)
        return malloc (size);
    if (size == 0) {
        free (block);
        return NULL;
    }
    head = head_of (block);
    old = head->size;
    if (head->raw != (void *) head || (old & UNCOUNTED) != (looking ? UNCOUNTED : 0)) {
        /* An aligned block, or one of the other account, moves to a new
         * plain one. */
        void *moved = malloc (size);
        if (moved != NULL) {
            memcpy (moved, block, MIN (old & ~UNCOUNTED, size));
            free (block);
        }
        return moved;
    }
    if (size > SIZE_MAX - HEAD_BYTES - 1 || !take (size)) {
        errno = ENOMEM;
        return NULL;
    }
    raw = __libc_realloc (head->raw, size + HEAD_BYTES);
    if (raw == NULL) {
        give_back (looking ? size | UNCOUNTED : size);
        errno = ENOMEM;
        return NULL;
    }
    give_back (old);
    return placed (raw, raw + HEAD_BYTES, size);
}

void *
reallocarray (void *block, size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size) {
        errno = ENOMEM;
        return NULL;
    }
    return realloc (block, count * size);
}

static int
aligned_for (void *caller, void **out, size_t align, size_t size)
{
    int was;
    void *block;
    if (align < sizeof (void *) || (align & (align - 1)) != 0)
        return EINVAL;
    was = enter (caller);
    block = aligned_block (MAX (align, (size_t) HEAD_BYTES), size);
    looking = was;
    if (block == NULL)
        return ENOMEM;
    *out = block;
    return 0;
}

static void *
aligned_or_null (void *caller, size_t align, size_t size)
{
    void *block = NULL;
    int failed = aligned_for (caller, &block, align, size);
    if (failed != 0)
        errno = failed;
    return block;
}

int
posix_memalign (void **out, size_t align, size_t size)
{
    return aligned_for (__builtin_return_address (0), out, align, size);
}

void *
aligned_alloc (size_t align, size_t size)
{
    return aligned_or_null (__builtin_return_address (0), align, size);
}

void *
memalign (size_t align, size_t size)
{
    return aligned_or_null (__builtin_return_address (0), align, size);
}

void *
valloc (size_t size)
{
    return aligned_or_null (__builtin_return_address (0), (size_t) sysconf (_SC_PAGESIZE), size);
}

void *
pvalloc (size_t size)
{
    const size_t page = (size_t) sysconf (_SC_PAGESIZE);
    return aligned_or_null (__builtin_return_address (0), page, (size + page - 1) / page * page);
}

size_t
malloc_usable_size (void *block)
{
    return block == NULL ? 0 : head_of (block)->size & ~UNCOUNTED;
}

/* Loading. */

typedef struct {
    GdkPixbuf *pixbuf; /* or null */
    GError *error;     /* or null */
} Outcome;

static void
clear_outcome (Outcome *o)
{
    g_clear_object (&o->pixbuf);
    g_clear_error (&o->error);
}

/* The file's bytes through a sniffing loader, as pixbuf-lowmem feeds them;
 * the loader itself is given back in *kept, or let go when kept is null. */
static Outcome
load_through_loader (const gchar *bytes, gsize length, GdkPixbufLoader **kept)
{
    Outcome o = { NULL, NULL };
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new ();
    gboolean ok = gdk_pixbuf_loader_write (loader, (const guchar *) bytes, length, &o.error);
    /* A failed write has closed the loader; closing again only quiets GLib. */
    ok = gdk_pixbuf_loader_close (loader, ok ? &o.error : NULL) && ok;
    if (ok && gdk_pixbuf_loader_get_pixbuf (loader) != NULL)
        o.pixbuf = g_object_ref (gdk_pixbuf_loader_get_pixbuf (loader));
    if (!ok && o.error == NULL)
        o.error = g_error_new_literal (G_FILE_ERROR, G_FILE_ERROR_FAILED, "a failed load without a GError");
    if (kept != NULL)
        *kept = loader;
    else
        g_object_unref (loader);
    return o;
}

static Outcome
load_whole_file (const char *path)
{
    Outcome o = { NULL, NULL };
    o.pixbuf = gdk_pixbuf_new_from_file (path, &o.error);
    if (o.pixbuf == NULL && o.error == NULL)
        o.error = g_error_new_literal (G_FILE_ERROR, G_FILE_ERROR_FAILED, "no pixbuf and no GError");
    return o;
}

static Outcome
load (gboolean whole_file, const char *path, const gchar *bytes, gsize length)
{
    return whole_file ? load_whole_file (path) : load_through_loader (bytes, length, NULL);
}

static gboolean
same_picture (GdkPixbuf *a, GdkPixbuf *b)
{
    int y, width, height, row;
    if (gdk_pixbuf_get_width (a) != gdk_pixbuf_get_width (b) ||
        gdk_pixbuf_get_height (a) != gdk_pixbuf_get_height (b) ||
        gdk_pixbuf_get_n_channels (a) != gdk_pixbuf_get_n_channels (b))
        return FALSE;
    width = gdk_pixbuf_get_width (a);
    height = gdk_pixbuf_get_height (a);
    row = width * gdk_pixbuf_get_n_channels (a);
    for (y = 0; y < height; ++y) {
        if (memcmp (gdk_pixbuf_read_pixels (a) + (gsize) y * gdk_pixbuf_get_rowstride (a),
                    gdk_pixbuf_read_pixels (b) + (gsize) y * gdk_pixbuf_get_rowstride (b), (gsize) row) != 0)
            return FALSE;
    }
    return TRUE;
}

/* Whether gdk-pixbuf gives the bytes to the cdr loader. */
static gboolean
for_cdr_loader (const gchar *bytes, gsize length)
{
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new ();
    GdkPixbufFormat *format;
    gboolean cdr;
    /* A short file's loader is chosen at the close. */
    if (gdk_pixbuf_loader_write (loader, (const guchar *) bytes, length, NULL))
        gdk_pixbuf_loader_close (loader, NULL);
    format = gdk_pixbuf_loader_get_format (loader);
    cdr = format != NULL && strcmp (gdk_pixbuf_format_get_name (format), "cdr") == 0;
    if (format == NULL)
        gdk_pixbuf_loader_close (loader, NULL);
    g_object_unref (loader);
    return cdr;
}

/* What a child tells its parent through its exit status. */
enum { CHILD_PASSED, CHILD_FAILED };

/* In a child: the way pixbuf-lowmem goes, left bytes to spare and loaders
 * kept until one fails. */
static int
loaders_until_one_fails (const char *path, const gchar *bytes, gsize length, size_t left)
{
    GPtrArray *loaders = g_ptr_array_new ();
    guint made;

    __atomic_store_n (&budget, __atomic_load_n (&in_use, __ATOMIC_RELAXED) + left, __ATOMIC_RELAXED);
    for (made = 1; made <= 100000; ++made) {
        GdkPixbufLoader *loader = NULL;
        Outcome o = load_through_loader (bytes, length, &loader);
        /* The loader and its pixbuf stay, as in pixbuf-lowmem. */
        g_ptr_array_add (loaders, loader);
        if (o.error != NULL) {
            const gboolean passed = o.error->domain == GDK_PIXBUF_ERROR;
            if (!passed)
                printf ("%s: with %zu bytes left, load %u failed without a GdkPixbufError: %s\n", path, left, made,
                        o.error->message);
            return passed ? CHILD_PASSED : CHILD_FAILED;
        }
        clear_outcome (&o);
    }
    printf ("%s: with %zu bytes left, 100000 loads and none failed\n", path, left);
    return CHILD_FAILED;
}

/* In a child: the load with its nth allocation failing, against the
 * untroubled one. */
static int
load_failing_at (long n, gboolean whole_file, const char *path, const gchar *bytes, gsize length,
                 const Outcome *untroubled)
{
    const char *way = whole_file ? "a whole-file load" : "a loader";
    const size_t before = __atomic_load_n (&in_use, __ATOMIC_RELAXED);
    gboolean passed;
    size_t after;
    Outcome o;

    __atomic_store_n (&fail_at, n, __ATOMIC_RELAXED);
    __atomic_store_n (&counted, 0, __ATOMIC_RELAXED);
    __atomic_store_n (&counting, 1, __ATOMIC_RELAXED);
    o = load (whole_file, path, bytes, length);
    __atomic_store_n (&counting, 0, __ATOMIC_RELAXED);

    if (o.pixbuf != NULL)
        passed = untroubled->pixbuf != NULL && same_picture (o.pixbuf, untroubled->pixbuf);
    else if (g_error_matches (o.error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY) ||
             g_error_matches (o.error, G_FILE_ERROR, G_FILE_ERROR_NOMEM))
        passed = TRUE;
    else
        passed = untroubled->error != NULL && g_error_matches (o.error, untroubled->error->domain,
                                                               untroubled->error->code) &&
                 strcmp (o.error->message, untroubled->error->message) == 0;
    if (!passed)
        printf ("%s: allocation %ld failing, %s gave %s\n", path, n, way,
                o.error != NULL ? o.error->message : "another picture");
    clear_outcome (&o);
    after = __atomic_load_n (&in_use, __ATOMIC_RELAXED);
    if (passed && after != before) {
        printf ("%s: allocation %ld failing, %s kept %zd bytes\n", path, n, way, (ssize_t) (after - before));
        passed = FALSE;
    }
    if (!passed) {
        printf ("the failing allocation was asked for by:\n");
        print_refused_caller ();
    }
    return passed ? CHILD_PASSED : CHILD_FAILED;
}

/* A child that crashes says where (unless code that cannot fail was
 * refused memory: that end is expected), on a stack of its own since the
 * crash may be a stack that ran out, then ends by the same signal. */
static void
on_crash (int signal_number)
{
    void *frames[48];
    const int n = backtrace (frames, 48);
    static const char said[] = "crashed at:\n";
    if (!shared->cannot_fail_refused && write (STDOUT_FILENO, said, sizeof said - 1) > 0)
        backtrace_symbols_fd (frames, n, STDOUT_FILENO);
    signal (signal_number, SIG_DFL);
    raise (signal_number);
}

static char crash_stack[1 << 16];

/* In a child: crashes reported, GLib's words on the allocations it could
 * not make (and any other) silenced. */
static void
report_crashes (void)
{
    const int quiet = open ("/dev/null", O_WRONLY);
    stack_t stack = { 0 };
    struct sigaction action = { 0 };
    if (quiet >= 0) {
        dup2 (quiet, STDERR_FILENO);
        close (quiet);
    }
    stack.ss_sp = crash_stack;
    stack.ss_size = sizeof crash_stack;
    sigaltstack (&stack, NULL);
    action.sa_handler = on_crash;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigaction (SIGSEGV, &action, NULL);
    sigaction (SIGBUS, &action, NULL);
}

/* The tallies of a run. */
typedef struct {
    long children;
    long cannot_fail_ends; /* ended after code that cannot fail was refused memory */
    int skipped;    /* files that are no drawings for the cdr loader */
    gboolean passed;
} Tally;

/* Runs work in a child and judges its end. */
#define IN_CHILD(tally, path, what, work)                                                                             \
    do {                                                                                                          \
        pid_t child_;                                                                                             \
        fflush (stdout);                                                                                          \
        shared->cannot_fail_refused = 0;                                                                                 \
        child_ = fork ();                                                                                         \
        if (child_ == 0) {                                                                                        \
            int verdict_;                                                                                         \
            report_crashes ();                                                                                    \
            verdict_ = (work);                                                                                    \
            fflush (stdout);                                                                                      \
            _exit (verdict_);                                                                                     \
        }                                                                                                         \
        judge_child (child_, (tally), (path), (what));                                                            \
    } while (0)

static void
judge_child (pid_t child, Tally *tally, const char *path, const char *what)
{
    int status = 0;
    ++tally->children;
    if (child < 0 || waitpid (child, &status, 0) != child) {
        printf ("%s: %s: no child process\n", path, what);
        tally->passed = FALSE;
        return;
    }
    if (WIFEXITED (status) && WEXITSTATUS (status) == CHILD_PASSED)
        return;
    if (shared->cannot_fail_refused && !(WIFEXITED (status) && WEXITSTATUS (status) == CHILD_FAILED)) {
        ++tally->cannot_fail_ends;
        return;
    }
    if (WIFSIGNALED (status))
        printf ("%s: %s: ended by signal %d\n", path, what, WTERMSIG (status));
    else if (WEXITSTATUS (status) != CHILD_FAILED)
        printf ("%s: %s: exit status %d\n", path, what, WEXITSTATUS (status));
    tally->passed = FALSE;
}

/* Every allocation of a load failing in turn. */
static void
each_allocation_failing (const char *path, const gchar *bytes, gsize length, gboolean whole_file, Tally *tally)
{
    Outcome untroubled;
    long allocations, n;

    __atomic_store_n (&fail_at, 0, __ATOMIC_RELAXED);
    __atomic_store_n (&counted, 0, __ATOMIC_RELAXED);
    __atomic_store_n (&counting, 1, __ATOMIC_RELAXED);
    untroubled = load (whole_file, path, bytes, length);
    __atomic_store_n (&counting, 0, __ATOMIC_RELAXED);
    allocations = __atomic_load_n (&counted, __ATOMIC_RELAXED);

    for (n = 1; n <= allocations; ++n) {
        gchar what[64];
        g_snprintf (what, sizeof what, "%s with allocation %ld failing", whole_file ? "a whole-file load" : "a loader",
                    n);
        IN_CHILD (tally, path, what, load_failing_at (n, whole_file, path, bytes, length, &untroubled));
    }
    clear_outcome (&untroubled);
}

int
main (int argc, char **argv)
{
    /* Bytes left for the loaders kept until one fails; pixbuf-lowmem
     * leaves about 100,000. */
    static const size_t lefts[] = { 16384, 100000, 1 << 20 };
    gboolean each = FALSE;
    Tally tally = { 0, 0, 0, TRUE };
    int first = 1, i;
    void *frame;

    if (argc > 1 && strcmp (argv[1], "--each-allocation") == 0) {
        each = TRUE;
        first = 2;
    }
    if (first >= argc) {
        fprintf (stderr, "usage: pixbuf-lowmem [--each-allocation] FILE...\n");
        return 2;
    }
    shared = mmap (NULL, sizeof *shared, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        perror ("pixbuf-lowmem: mmap");
        return 2;
    }
    /* GLib's slices go through malloc, so that they are counted too: GLib
     * reads this as it starts, so the program starts again with it. */
    if (g_strcmp0 (g_getenv ("G_SLICE"), "always-malloc") != 0) {
        g_setenv ("G_SLICE", "always-malloc", TRUE);
        execv ("/proc/self/exe", argv);
        perror ("pixbuf-lowmem: cannot start again with G_SLICE=always-malloc");
        return 2;
    }
    /* The unwinder that looks at a refused caller is loaded now. */
    backtrace (&frame, 1);
    {
        Dl_info loader;
        if (dladdr ((void *) __tls_get_addr, &loader) != 0)
            dynamic_loader_base = loader.dli_fbase;
    }
    /* What GLib makes once, on the first error, is made before any load
     * fails. */
    g_error_free (g_error_new_literal (GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED, "none"));
    g_error_free (g_error_new_literal (G_FILE_ERROR, G_FILE_ERROR_NOMEM, "none"));
    {
        /* Kept, since GLib declares g_strerror free of side effects. */
        const gchar *volatile cached = g_strerror (ENOMEM);
        (void) cached;
    }
    {
        GError *none = NULL;
        g_assert_null (gdk_pixbuf_new_from_file ("", &none));
        g_clear_error (&none);
    }

    for (i = first; i < argc; ++i) {
        const char *path = argv[i];
        gchar *bytes = NULL;
        gsize length = 0;
        size_t k;
        Outcome warm;
        if (!g_file_get_contents (path, &bytes, &length, NULL)) {
            printf ("%s: cannot be read\n", path);
            tally.passed = FALSE;
            continue;
        }
        if (!for_cdr_loader (bytes, length)) {
            /* Another loader's file, or no image at all. */
            ++tally.skipped;
            g_free (bytes);
            continue;
        }
        /* Every module and cache the file's loads use is in before memory
         * runs short, both ways. */
        warm = load (FALSE, path, bytes, length);
        clear_outcome (&warm);
        warm = load (TRUE, path, bytes, length);
        clear_outcome (&warm);
        for (k = 0; k < G_N_ELEMENTS (lefts); ++k) {
            gchar what[64];
            g_snprintf (what, sizeof what, "loaders with %zu bytes left", lefts[k]);
            IN_CHILD (&tally, path, what, loaders_until_one_fails (path, bytes, length, lefts[k]));
        }
        if (each) {
            each_allocation_failing (path, bytes, length, FALSE, &tally);
            each_allocation_failing (path, bytes, length, TRUE, &tally);
        }
        g_free (bytes);
    }
    if (argc - first == tally.skipped) {
        printf ("pixbuf-lowmem: no file went to the cdr loader (is GDK_PIXBUF_MODULE_FILE a cache that lists it?)\n");
        tally.passed = FALSE;
    }
    printf ("pixbuf-lowmem: %d drawings (%d other files left out), %ld loads under pressure, %ld of them ended where "
            "nothing can fail: %s\n",
            argc - first - tally.skipped, tally.skipped, tally.children, tally.cannot_fail_ends,
            tally.passed ? "passed" : "FAILED");
    return tally.passed ? 0 : 1;
}
