// The calls are taken over by name: a program loaded with this library first (LD_PRELOAD), or a
// test linked with it, reaches these functions before the C library's, and each passes on to the
// C library's own unless it is the one to fail.
#undef _FILE_OFFSET_BITS
#undef _FORTIFY_SOURCE
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include "FileFaults.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// The stat entry points of older binaries; the C library still exports them but no longer
// declares them.
int __xstat(int version, const char *path, struct stat *info);
int __lxstat(int version, const char *path, struct stat *info);
int __fxstatat(int version, int dirfd, const char *path, struct stat *info, int flags);
int __xstat64(int version, const char *path, struct stat64 *info);
int __lxstat64(int version, const char *path, struct stat64 *info);
int __fxstatat64(int version, int dirfd, const char *path, struct stat64 *info, int flags);
int __open_2(const char *path, int flags);
int __open64_2(const char *path, int flags);
int __openat_2(int dirfd, const char *path, int flags);
int __openat64_2(int dirfd, const char *path, int flags);
ssize_t __read_chk(int fd, void *buffer, size_t count, size_t size);
ssize_t __pread_chk(int fd, void *buffer, size_t count, off_t offset, size_t size);
ssize_t __pread64_chk(int fd, void *buffer, size_t count, off64_t offset, size_t size);

// Descriptors above this are not followed; a test process never gets near it.
#define MAX_TRACKED_FD 65536
// The longest path compared; longer ones are not counted.
#define MAX_PATH_TEXT (2 * PATH_MAX)

// Set only by fileFaultsArm, and only when the folder resolved to a non-empty path; while 0 every
// call passes straight to the C library without being counted.
static atomic_int g_armed;
// The folder as given, made absolute and normalised without following links; g_realFolder is the
// same folder with links followed, so a file reached by either spelling counts.
static char g_folder[PATH_MAX];
static size_t g_folderLength;
static char g_realFolder[PATH_MAX];
static size_t g_realFolderLength;
// Comma-separated name patterns matched against the last part of a path; a matching file is never
// counted.
static char g_skip[1024];
static char g_report[PATH_MAX];
// The 1-based number of the counted call to fail; 0 or a negative number never matches, so the run
// only counts its calls.
static long g_failAt;
// The kinds of call that are counted, as a mask of FileFault flags; opens are still matched for
// descriptor tracking when FileFaultOpen is left out.
static int g_calls = FileFaultAll;
// The errno to fail with; 0 means each call's usual one (EMFILE for an open, EIO for the rest).
static int g_error;
static atomic_long g_counted;
static atomic_int g_failed;
// The failed call as "call ERRNAME path", kept for fileFaultsFailed and written to the report
// file.
static char g_failedText[MAX_PATH_TEXT + 64];
// Which descriptors were opened on a counted file: their reads, writes and syncs count.
static atomic_uchar g_tracked[MAX_TRACKED_FD];
// Set while this library makes calls of its own, which are never counted.
static __thread int t_inside;

// Looks up the next definition of the call after this library, the C library's, once per wrapper
// and keeps it in a static pointer; memcpy carries the dlsym object pointer into the function
// pointer.
#define REAL(name)                                                                                                     \
    static __typeof__(name) *real_##name;                                                                              \
    if (!real_##name) {                                                                                                \
        void *found = dlsym(RTLD_NEXT, #name);                                                                         \
        memcpy(&real_##name, &found, sizeof found);                                                                    \
    }

static int copyText(char *target, size_t size, const char *text)
{
    size_t length = strlen(text);
    // Refuses rather than truncates: a text that does not fit with its terminator leaves target
    // untouched and returns 0.
    if (length >= size)
        return 0;
    memcpy(target, text, length + 1);
    return 1;
}

// Removes "." and ".." and repeated slashes from an absolute path, in place, as the system reads it
// (without following links).
static void normalise(char *path)
{
    // The path must be absolute: each kept part is written with its leading slash, which never
    // passes the read position. For example "/a/./b//../c" becomes "/a/c": "." is dropped, "//" is
    // skipped, and ".." steps out back over "/b".
    char *out = path;
    const char *in = path;
    while (*in) {
        while (*in == '/')
            ++in;
        const char *end = in;
        while (*end && *end != '/')
            ++end;
        size_t length = (size_t)(end - in);
        if (length == 0)
            break;
        if (length == 1 && in[0] == '.') {
        } else if (length == 2 && in[0] == '.' && in[1] == '.') {
            // A ".." steps back to the last slash and then over it; at the root out is already at
            // path and stays there, so "/.." stays "/".
            while (out > path && *(out - 1) != '/')
                --out;
            if (out > path)
                --out;
        } else {
            *out++ = '/';
            memmove(out, in, length);
            out += length;
        }
        in = end;
    }
    // Nothing kept (the root, or ".." above it) leaves the single slash.
    if (out == path)
        *out++ = '/';
    *out = '\0';
}

static int descriptorPath(int fd, char *path, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // The link under /proc names the file the descriptor has open; one byte is held back for the
    // terminator, and a path that fills size - 1 bytes may be cut.
    ssize_t length = readlink(link, path, size - 1);
    if (length <= 0)
        return 0;
    path[length] = '\0';
    return 1;
}

// The absolute path the system would look up for path taken from dirfd.
static int resolve(int dirfd, const char *path, char *full, size_t size)
{
    if (!path)
        return 0;
    // An absolute path ignores dirfd, as the *at calls do; a relative one is joined to the working
    // folder or to the folder dirfd has open.
    if (path[0] == '/') {
        if (!copyText(full, size, path))
            return 0;
    } else {
        if (dirfd == AT_FDCWD) {
            if (!getcwd(full, size))
                return 0;
        } else if (!descriptorPath(dirfd, full, size)) {
            return 0;
        }
        size_t used = strlen(full);
        // An empty path names dirfd itself, as with AT_EMPTY_PATH, so nothing is appended.
        if (path[0] != '\0') {
            // A joined path that would not fit is not resolved, so the call is not counted.
            if (used + 1 + strlen(path) >= size)
                return 0;
            full[used] = '/';
            memcpy(full + used + 1, path, strlen(path) + 1);
        }
    }
    normalise(full);
    return 1;
}

// Files under the folder count; the folder itself (a look at it, its sync) is no file of it.
static int within(const char *path, const char *folder, size_t length)
{
    // With folder "/tmp/f": "/tmp/f/a" counts, while "/tmp/f", "/tmp/f/" and "/tmp/fx/a" do not.
    return length > 0 && strncmp(path, folder, length) == 0 && path[length] == '/' && path[length + 1] != '\0';
}

static int skipped(const char *path)
{
    if (!g_skip[0])
        return 0;
    const char *name = strrchr(path, '/');
    name = name ? name + 1 : path;
    // strsep writes terminators into what it splits, so the patterns are split from a copy and
    // g_skip stays whole for the next call. Empty patterns, as in "a,,b", are passed over.
    char patterns[sizeof g_skip];
    memcpy(patterns, g_skip, sizeof patterns);
    char *rest = patterns;
    for (char *pattern = strsep(&rest, ","); pattern; pattern = strsep(&rest, ",")) {
        if (pattern[0] && fnmatch(pattern, name, 0) == 0)
            return 1;
    }
    return 0;
}

static int counted(const char *path)
{
    return (within(path, g_folder, g_folderLength) || within(path, g_realFolder, g_realFolderLength)) && !skipped(path);
}

// Each line is appended through the C library's own calls, so writing the report is never counted
// even when the report file lies under the folder.
static void report(const char *text)
{
    if (!g_report[0])
        return;
    REAL(open)
    REAL(write)
    REAL(close)
    int fd = real_open(g_report, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // One byte more than the longest failure text, for its newline.
    char line[sizeof g_failedText + 1];
    int length = snprintf(line, sizeof line, "%s\n", text);
    if (length > 0)
        (void)!real_write(fd, line, (size_t)length);
    real_close(fd);
}

static void record(const char *call, int error, const char *path)
{
    // Writes the failure before the report so that fileFaultsFailed answers even when no report
    // file is set.
    const char *name = strerrorname_np(error);
    snprintf(g_failedText, sizeof g_failedText, "%s %s %s", call, name ? name : "?", path);
    atomic_store(&g_failed, 1);
    report(g_failedText);
}

// Counts a call on a counted file; the error to fail it with, or 0 to let it through.
static int count(const char *call, const char *path, int usualError)
{
    // Every counted call takes the next number, whether it fails or not; with g_failAt 3 the third
    // counted call fails and every later one passes.
    long n = atomic_fetch_add(&g_counted, 1) + 1;
    if (n != g_failAt)
        return 0;
    int error = g_error ? g_error : usualError;
    record(call, error, path);
    return error;
}

// For a call that names its file: whether the file is counted (*matched) and the error to fail
// the call with, or 0.
static int pathFault(int kind, const char *call, int dirfd, const char *path, int usualError, int *matched)
{
    // *matched is cleared first so an open that is not looked at never leaves its descriptor
    // tracked.
    if (matched)
        *matched = 0;
    // t_inside is per thread: the getcwd and readlink made while resolving reach these same
    // wrappers and pass through, while other threads are still counted.
    if (!atomic_load(&g_armed) || t_inside)
        return 0;
    t_inside = 1;
    char full[MAX_PATH_TEXT];
    int error = 0;
    // A path that cannot be resolved is not counted.
    if (resolve(dirfd, path, full, sizeof full) && counted(full)) {
        if (matched)
            *matched = 1;
        if (g_calls & kind)
            error = count(call, full, usualError);
    }
    t_inside = 0;
    return error;
}

static int descriptorFault(int kind, const char *call, int fd, int usualError)
{
    // Only descriptors an open wrapper marked as opened on a counted file are counted;
    // out-of-range or negative descriptors pass through.
    if (!atomic_load(&g_armed) || t_inside || !(g_calls & kind) || fd < 0 || fd >= MAX_TRACKED_FD ||
        !atomic_load(&g_tracked[fd]))
        return 0;
    t_inside = 1;
    char path[MAX_PATH_TEXT];
    // The path is only for the failure text; "?" stands in when /proc gives none.
    if (!descriptorPath(fd, path, sizeof path))
        copyText(path, sizeof path, "?");
    int error = count(call, path, usualError);
    t_inside = 0;
    return error;
}

static int opened(int fd, int matched)
{
    // A failed open (fd < 0) marks nothing, and a successful one overwrites the entry, so a
    // descriptor number reused for another file drops the mark left by its earlier file.
    if (fd >= 0 && fd < MAX_TRACKED_FD)
        atomic_store(&g_tracked[fd], (unsigned char)matched);
    return fd;
}

static mode_t modeOf(int flags, va_list arguments)
{
    // The mode argument exists only with O_CREAT or O_TMPFILE, so it is read only then.
    // __O_TMPFILE shares bits with O_DIRECTORY, hence the whole-mask compare.
    return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

// On a fault sets errno and returns the call's failure value without reaching the C library.
#define FAIL_WITH(fault, result)                                                                                       \
    do {                                                                                                               \
        const int failWith = (fault);                                                                                  \
        if (failWith) {                                                                                                \
            errno = failWith;                                                                                          \
            return result;                                                                                             \
        }                                                                                                              \
    } while (0)

// A refused open returns -1 before the C library sees it, so no descriptor exists; an allowed one
// has its descriptor marked from matched.
#define OPEN_AT(call, dirfd, path, flags, ...)                                                                         \
    do {                                                                                                               \
        REAL(call)                                                                                                     \
        int matched = 0;                                                                                               \
        int error = pathFault(FileFaultOpen, #call, dirfd, path, EMFILE, &matched);                                    \
        FAIL_WITH(error, -1);                                                                                          \
        return opened(real_##call(__VA_ARGS__), matched);                                                              \
    } while (0)

int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    // The mode read from the variable arguments is passed on even when none was given, as 0.
    OPEN_AT(open, AT_FDCWD, path, flags, path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    OPEN_AT(open64, AT_FDCWD, path, flags, path, flags, mode);
}

int openat(int dirfd, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    OPEN_AT(openat, dirfd, path, flags, dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    OPEN_AT(openat64, dirfd, path, flags, dirfd, path, flags, mode);
}

// The fortified entry points take no mode, since they are reached only for opens that create
// nothing.
int __open_2(const char *path, int flags)
{
    OPEN_AT(__open_2, AT_FDCWD, path, flags, path, flags);
}

int __open64_2(const char *path, int flags)
{
    OPEN_AT(__open64_2, AT_FDCWD, path, flags, path, flags);
}

int __openat_2(int dirfd, const char *path, int flags)
{
    OPEN_AT(__openat_2, dirfd, path, flags, dirfd, path, flags);
}

int __openat64_2(int dirfd, const char *path, int flags)
{
    OPEN_AT(__openat64_2, dirfd, path, flags, dirfd, path, flags);
}

int creat(const char *path, mode_t mode)
{
    // creat names a file and so counts as an open; the flags argument of the macro is unused.
    OPEN_AT(creat, AT_FDCWD, path, 0, path, mode);
}

int creat64(const char *path, mode_t mode)
{
    OPEN_AT(creat64, AT_FDCWD, path, 0, path, mode);
}

int close(int fd)
{
    REAL(close)
    opened(fd, 0);
    return real_close(fd);
}

// Reads, writes and syncs are judged by descriptor only: on a tracked descriptor each call counts
// once, however few bytes it moves.
#define ON_DESCRIPTOR(kind, call, fd, usualError, ...)                                                                 \
    do {                                                                                                               \
        REAL(call)                                                                                                     \
        FAIL_WITH(descriptorFault(kind, #call, fd, usualError), -1);                                                   \
        return real_##call(__VA_ARGS__);                                                                               \
    } while (0)

ssize_t read(int fd, void *buffer, size_t count)
{
    ON_DESCRIPTOR(FileFaultRead, read, fd, EIO, fd, buffer, count);
}

ssize_t __read_chk(int fd, void *buffer, size_t count, size_t size)
{
    ON_DESCRIPTOR(FileFaultRead, __read_chk, fd, EIO, fd, buffer, count, size);
}

ssize_t pread(int fd, void *buffer, size_t count, off_t offset)
{
    ON_DESCRIPTOR(FileFaultRead, pread, fd, EIO, fd, buffer, count, offset);
}

ssize_t pread64(int fd, void *buffer, size_t count, off64_t offset)
{
    ON_DESCRIPTOR(FileFaultRead, pread64, fd, EIO, fd, buffer, count, offset);
}

ssize_t __pread_chk(int fd, void *buffer, size_t count, off_t offset, size_t size)
{
    ON_DESCRIPTOR(FileFaultRead, __pread_chk, fd, EIO, fd, buffer, count, offset, size);
}

ssize_t __pread64_chk(int fd, void *buffer, size_t count, off64_t offset, size_t size)
{
    ON_DESCRIPTOR(FileFaultRead, __pread64_chk, fd, EIO, fd, buffer, count, offset, size);
}

ssize_t write(int fd, const void *buffer, size_t count)
{
    ON_DESCRIPTOR(FileFaultWrite, write, fd, EIO, fd, buffer, count);
}

ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset)
{
    ON_DESCRIPTOR(FileFaultWrite, pwrite, fd, EIO, fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void *buffer, size_t count, off64_t offset)
{
    ON_DESCRIPTOR(FileFaultWrite, pwrite64, fd, EIO, fd, buffer, count, offset);
}

int fsync(int fd)
{
    ON_DESCRIPTOR(FileFaultSync, fsync, fd, EIO, fd);
}

int fdatasync(int fd)
{
    ON_DESCRIPTOR(FileFaultSync, fdatasync, fd, EIO, fd);
}

// A look at a file is counted and failed the same way for every stat and access variant; the info
// buffer is left untouched on a fault.
#define ON_PATH(kind, call, dirfd, path, usualError, ...)                                                              \
    do {                                                                                                               \
        REAL(call)                                                                                                     \
        FAIL_WITH(pathFault(kind, #call, dirfd, path, usualError, NULL), -1);                                          \
        return real_##call(__VA_ARGS__);                                                                               \
    } while (0)

int access(const char *path, int mode)
{
    ON_PATH(FileFaultLook, access, AT_FDCWD, path, EIO, path, mode);
}

int eaccess(const char *path, int mode)
{
    ON_PATH(FileFaultLook, eaccess, AT_FDCWD, path, EIO, path, mode);
}

int euidaccess(const char *path, int mode)
{
    ON_PATH(FileFaultLook, euidaccess, AT_FDCWD, path, EIO, path, mode);
}

int faccessat(int dirfd, const char *path, int mode, int flags)
{
    ON_PATH(FileFaultLook, faccessat, dirfd, path, EIO, dirfd, path, mode, flags);
}

int stat(const char *path, struct stat *info)
{
    ON_PATH(FileFaultLook, stat, AT_FDCWD, path, EIO, path, info);
}

int stat64(const char *path, struct stat64 *info)
{
    ON_PATH(FileFaultLook, stat64, AT_FDCWD, path, EIO, path, info);
}

int lstat(const char *path, struct stat *info)
{
    ON_PATH(FileFaultLook, lstat, AT_FDCWD, path, EIO, path, info);
}

int lstat64(const char *path, struct stat64 *info)
{
    ON_PATH(FileFaultLook, lstat64, AT_FDCWD, path, EIO, path, info);
}

int fstatat(int dirfd, const char *path, struct stat *info, int flags)
{
    ON_PATH(FileFaultLook, fstatat, dirfd, path, EIO, dirfd, path, info, flags);
}

int fstatat64(int dirfd, const char *path, struct stat64 *info, int flags)
{
    ON_PATH(FileFaultLook, fstatat64, dirfd, path, EIO, dirfd, path, info, flags);
}

int statx(int dirfd, const char *path, int flags, unsigned int mask, struct statx *info)
{
    ON_PATH(FileFaultLook, statx, dirfd, path, EIO, dirfd, path, flags, mask, info);
}

// The versioned stat entry points of older binaries are counted like stat and lstat, with version
// passed on unchanged.
int __xstat(int version, const char *path, struct stat *info)
{
    ON_PATH(FileFaultLook, __xstat, AT_FDCWD, path, EIO, version, path, info);
}

int __xstat64(int version, const char *path, struct stat64 *info)
{
    ON_PATH(FileFaultLook, __xstat64, AT_FDCWD, path, EIO, version, path, info);
}

int __lxstat(int version, const char *path, struct stat *info)
{
    ON_PATH(FileFaultLook, __lxstat, AT_FDCWD, path, EIO, version, path, info);
}

int __lxstat64(int version, const char *path, struct stat64 *info)
{
    ON_PATH(FileFaultLook, __lxstat64, AT_FDCWD, path, EIO, version, path, info);
}

int __fxstatat(int version, int dirfd, const char *path, struct stat *info, int flags)
{
    ON_PATH(FileFaultLook, __fxstatat, dirfd, path, EIO, version, dirfd, path, info, flags);
}

int __fxstatat64(int version, int dirfd, const char *path, struct stat64 *info, int flags)
{
    ON_PATH(FileFaultLook, __fxstatat64, dirfd, path, EIO, version, dirfd, path, info, flags);
}

// A rename counts once, when either name is under the folder.
static int renameFault(const char *call, int fromDir, const char *from, int toDir, const char *to)
{
    // Unlike an open, a rename that is not in the calls mask is not even resolved.
    if (!atomic_load(&g_armed) || t_inside || !(g_calls & FileFaultRename))
        return 0;
    t_inside = 1;
    char full[MAX_PATH_TEXT];
    char other[MAX_PATH_TEXT];
    int error = 0;
    // The second name is resolved only when the first is not counted, so a rename between two
    // counted names still takes one number, recorded under its source.
    int fromCounted = resolve(fromDir, from, full, sizeof full) && counted(full);
    if (fromCounted || (resolve(toDir, to, other, sizeof other) && counted(other)))
        error = count(call, fromCounted ? full : other, EIO);
    t_inside = 0;
    return error;
}

int rename(const char *from, const char *to)
{
    REAL(rename)
    FAIL_WITH(renameFault("rename", AT_FDCWD, from, AT_FDCWD, to), -1);
    return real_rename(from, to);
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    REAL(renameat)
    FAIL_WITH(renameFault("renameat", fromDir, from, toDir, to), -1);
    return real_renameat(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    REAL(renameat2)
    FAIL_WITH(renameFault("renameat2", fromDir, from, toDir, to), -1);
    return real_renameat2(fromDir, from, toDir, to, flags);
}

static int callsFromText(const char *text)
{
    static const struct
    {
        const char *name;
        int call;
    } names[] = {{"open", FileFaultOpen},   {"read", FileFaultRead}, {"look", FileFaultLook},
                 {"write", FileFaultWrite}, {"sync", FileFaultSync}, {"rename", FileFaultRename}};
    int calls = 0;
    char list[256];
    // A list too long to copy arms every kind of call.
    if (!copyText(list, sizeof list, text))
        return FileFaultAll;
    char *rest = list;
    for (char *name = strsep(&rest, ","); name; name = strsep(&rest, ",")) {
        for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
            // Names are matched exactly, and unknown ones are ignored; "open,sync" gives
            // FileFaultOpen | FileFaultSync.
            if (strcmp(name, names[i].name) == 0)
                calls |= names[i].call;
        }
    }
    // A list with no known name arms every kind of call rather than none.
    return calls ? calls : FileFaultAll;
}

static int errorFromText(const char *text)
{
    // Takes the errno whose name is given, such as "ENOSPC", by trying each number below 200; a
    // name not found gives 0, so each call fails with its usual error.
    for (int error = 1; error < 200; ++error) {
        const char *name = strerrorname_np(error);
        if (name && strcmp(name, text) == 0)
            return error;
    }
    return 0;
}

void fileFaultsArm(const char *folder, long n, int calls, const char *skip, int error)
{
    // Disarmed first so that no call in another thread is counted against half-set globals.
    atomic_store(&g_armed, 0);
    // realpath looks at the folder itself; t_inside keeps those looks from counting.
    t_inside = 1;
    g_folder[0] = '\0';
    g_realFolder[0] = '\0';
    if (resolve(AT_FDCWD, folder, g_folder, sizeof g_folder)) {
        // A folder that does not exist yet has no real path, and then only its given spelling
        // counts.
        if (!realpath(g_folder, g_realFolder))
            g_realFolder[0] = '\0';
    }
    g_folderLength = strlen(g_folder);
    g_realFolderLength = strlen(g_realFolder);
    if (!skip || !copyText(g_skip, sizeof g_skip, skip))
        g_skip[0] = '\0';
    // Every run starts from a clean slate: counter, failure and descriptor marks are reset, so
    // descriptors opened under an earlier arming no longer count.
    g_failAt = n;
    g_calls = calls ? calls : FileFaultAll;
    g_error = error;
    g_failedText[0] = '\0';
    atomic_store(&g_failed, 0);
    atomic_store(&g_counted, 0);
    for (int fd = 0; fd < MAX_TRACKED_FD; ++fd)
        atomic_store(&g_tracked[fd], 0);
    t_inside = 0;
    // Armed only when the folder resolved; otherwise every call passes through.
    atomic_store(&g_armed, g_folderLength > 0);
}

void fileFaultsDisarm(void)
{
    // Leaves counter, failure and descriptor marks as they were, so fileFaultsCalls and
    // fileFaultsFailed still answer for the run.
    atomic_store(&g_armed, 0);
}

long fileFaultsCalls(void)
{
    return atomic_load(&g_counted);
}

int fileFaultsFailed(char *text, unsigned long size)
{
    // text, when given, holds the failure line or an empty string; the return value says whether
    // any call failed.
    int failed = atomic_load(&g_failed);
    if (text && size > 0) {
        text[0] = '\0';
        if (failed)
            snprintf(text, size, "%s", g_failedText);
    }
    return failed;
}

// Set up from the environment at load; the variables go, so that the programs this one starts
// do not fail calls of their own.
__attribute__((constructor)) static void armFromEnvironment(void)
{
    const char *folder = getenv("BRISVANE_FAULT_DIR");
    const char *at = getenv("BRISVANE_FAULT_AT");
    // Both the folder and the call number are needed; without either the library loads but stays
    // disarmed.
    if (!folder || !at)
        return;
    const char *report = getenv("BRISVANE_FAULT_REPORT");
    // The report path is taken before arming, so even a failure on the first counted call is
    // written.
    if (!report || !copyText(g_report, sizeof g_report, report))
        g_report[0] = '\0';
    const char *calls = getenv("BRISVANE_FAULT_CALLS");
    const char *error = getenv("BRISVANE_FAULT_ERRNO");
    // strtol gives 0 for a number it cannot read, so such a run only counts its calls.
    fileFaultsArm(folder, strtol(at, NULL, 10), calls ? callsFromText(calls) : FileFaultAll,
                  getenv("BRISVANE_FAULT_SKIP"), error ? errorFromText(error) : 0);
    for (const char *const *name =
             (const char *const[]){"BRISVANE_FAULT_DIR", "BRISVANE_FAULT_AT", "BRISVANE_FAULT_REPORT",
                                   "BRISVANE_FAULT_CALLS", "BRISVANE_FAULT_SKIP", "BRISVANE_FAULT_ERRNO", NULL};
         *name; ++name)
        unsetenv(*name);
}

// A run that ends normally with no call failed says so, with how many calls it made: a run that
// wrote nothing at all did not end normally.
__attribute__((destructor)) static void reportUnfailedRun(void)
{
    // Nothing is written when disarmed or when a call failed; the failure line was written when it
    // happened.
    if (!atomic_load(&g_armed) || atomic_load(&g_failed))
        return;
    // t_inside keeps the report's own open and write from counting.
    t_inside = 1;
    char text[64];
    snprintf(text, sizeof text, "passed %ld", atomic_load(&g_counted));
    report(text);
}
