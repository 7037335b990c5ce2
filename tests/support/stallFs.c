// stallfs: a FUSE file system whose every call sleeps first, the way a network mount behaves
// once its server stops answering. It holds one directory of a few small files ("a.mp4",
// "b.mp4", "cover.jpg" of ten bytes each, and "still.png", a real picture of 2 × 2 pixels), a
// sub-directory ("season1" with "ep1.mp4") and, with --many=N, a sub-directory "many" of N videos
// ("clip0000.mp4" on). All that is read-only; the sub-directory "rw" takes up to 16 small files
// of its own (kept in memory), so a write can be held as well.
//
//   stallfs --delay-ms=N [--many=N] [--log-file=PATH] MOUNTPOINT [FUSE options]
//   (-f keeps it in the foreground)
//
// With --log-file every call is written to PATH as it comes in, one line each: the call's name
// and its path ("readdir /many"), so a test can count what was asked.
//
// The delay may be changed while mounted by writing a number of milliseconds to the file named by
// --delay-file=PATH (read before each call), so a benchmark can mount it quick and then stall it.
// A negative number holds every call until the file says otherwise, so a test can keep a call
// waiting exactly as long as it needs.
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static struct {
    int delayMs;
    const char* delayFile;
    int many;
    const char* logFile;
} options;

static const struct fuse_opt optionSpec[] = {
    {"--delay-ms=%d", offsetof(__typeof__(options), delayMs), 0},
    {"--delay-file=%s", offsetof(__typeof__(options), delayFile), 0},
    {"--many=%d", offsetof(__typeof__(options), many), 0},
    {"--log-file=%s", offsetof(__typeof__(options), logFile), 0},
    FUSE_OPT_END,
};

static int logFd = -1;

// One line per call, written whole (an appended write of a few bytes is not torn).
static void logCall(const char* call, const char* path)
{
    if (logFd < 0)
        return;
    char line[4200];
    const int n = snprintf(line, sizeof line, "%s %s\n", call, path);
    if (n > 0 && (size_t)n < sizeof line && write(logFd, line, (size_t)n) < 0) {
    }
}

// The writable directory "/rw": up to 16 files of its own, in memory.
enum { rwSlots = 16 };
static struct {
    pthread_mutex_t lock;
    struct {
        char name[256];
        char* data;
        size_t size;
        int used;
    } files[rwSlots];
} rw = {.lock = PTHREAD_MUTEX_INITIALIZER};

// The name of a file in "/rw" ("/rw/x" gives "x"), or NULL for any other path.
static const char* rwName(const char* path)
{
    if (strncmp(path, "/rw/", 4) != 0 || path[4] == 0 || strchr(path + 4, '/') || strlen(path + 4) >= 256)
        return NULL;
    return path + 4;
}

// The slot holding `name`, or -1 (rw.lock held).
static int rwFind(const char* name)
{
    for (int i = 0; i < rwSlots; ++i) {
        if (rw.files[i].used && strcmp(rw.files[i].name, name) == 0)
            return i;
    }
    return -1;
}

static const char* const rootFiles[] = {"a.mp4", "b.mp4", "cover.jpg", "still.png"};
static const char fileBytes[] = "0123456789";
static const unsigned char stillBytes[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a, 0x73, 0x00, 0x00, 0x00, 0x10, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x44, 0x0c, 0x10, 0x0a, 0x00, 0x1f, 0xee, 0x03, 0xfd,
    0x8b, 0x5f, 0x14, 0xd4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// What a file holds: the picture for "still.png", ten digits for every other.
static const char* contentOf(const char* path, size_t* length)
{
    if (strcmp(path, "/still.png") == 0) {
        *length = sizeof stillBytes;
        return (const char*)stillBytes;
    }
    *length = sizeof fileBytes - 1;
    return fileBytes;
}

static int currentDelay(void)
{
    int ms = options.delayMs;
    if (options.delayFile) {
        FILE* f = fopen(options.delayFile, "r");
        if (f) {
            if (fscanf(f, "%d", &ms) != 1)
                ms = options.delayMs;
            fclose(f);
        }
    }
    return ms;
}

static void sleepMs(int ms)
{
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

static void stall(const char* call, const char* path)
{
    logCall(call, path);
    int ms = currentDelay();
    while (ms < 0) {
        sleepMs(5);
        ms = currentDelay();
    }
    if (ms > 0)
        sleepMs(ms);
}

// "/many/clip0042.mp4" of the --many directory: its number, else -1.
static int manyIndex(const char* path)
{
    int index = -1;
    char tail = 0;
    if (options.many <= 0 || sscanf(path, "/many/clip%4d.mp%c", &index, &tail) != 2 || tail != '4')
        return -1;
    if (strlen(path) != strlen("/many/clip0000.mp4"))
        return -1;
    return index >= 0 && index < options.many ? index : -1;
}

static int isRootFile(const char* path)
{
    for (size_t i = 0; i < sizeof rootFiles / sizeof *rootFiles; ++i) {
        if (path[0] == '/' && strcmp(path + 1, rootFiles[i]) == 0)
            return 1;
    }
    return strcmp(path, "/season1/ep1.mp4") == 0 || manyIndex(path) >= 0;
}

static int getAttributes(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    (void)fi;
    stall("getattr", path);
    memset(st, 0, sizeof *st);
    if (strcmp(path, "/") == 0 || strcmp(path, "/season1") == 0 || strcmp(path, "/rw") == 0
        || (options.many > 0 && strcmp(path, "/many") == 0)) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (isRootFile(path)) {
        st->st_mode = S_IFREG | 0644;
        st->st_nlink = 1;
        size_t length = 0;
        contentOf(path, &length);
        st->st_size = (off_t)length;
        return 0;
    }
    const char* name = rwName(path);
    if (!name)
        return -ENOENT;
    pthread_mutex_lock(&rw.lock);
    const int slot = rwFind(name);
    if (slot >= 0) {
        st->st_mode = S_IFREG | 0644;
        st->st_nlink = 1;
        st->st_size = (off_t)rw.files[slot].size;
    }
    pthread_mutex_unlock(&rw.lock);
    return slot >= 0 ? 0 : -ENOENT;
}

static int readDirectory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                         enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)fi;
    (void)flags;
    stall("readdir", path);
    if (strcmp(path, "/") == 0) {
        fill(buffer, ".", NULL, 0, 0);
        fill(buffer, "..", NULL, 0, 0);
        for (size_t i = 0; i < sizeof rootFiles / sizeof *rootFiles; ++i)
            fill(buffer, rootFiles[i], NULL, 0, 0);
        fill(buffer, "season1", NULL, 0, 0);
        fill(buffer, "rw", NULL, 0, 0);
        if (options.many > 0)
            fill(buffer, "many", NULL, 0, 0);
        return 0;
    }
    if (options.many > 0 && strcmp(path, "/many") == 0) {
        fill(buffer, ".", NULL, 0, 0);
        fill(buffer, "..", NULL, 0, 0);
        for (int i = 0; i < options.many; ++i) {
            char name[32];
            snprintf(name, sizeof name, "clip%04d.mp4", i);
            fill(buffer, name, NULL, 0, 0);
        }
        return 0;
    }
    if (strcmp(path, "/season1") == 0) {
        fill(buffer, ".", NULL, 0, 0);
        fill(buffer, "..", NULL, 0, 0);
        fill(buffer, "ep1.mp4", NULL, 0, 0);
        return 0;
    }
    if (strcmp(path, "/rw") == 0) {
        fill(buffer, ".", NULL, 0, 0);
        fill(buffer, "..", NULL, 0, 0);
        pthread_mutex_lock(&rw.lock);
        for (int i = 0; i < rwSlots; ++i) {
            if (rw.files[i].used)
                fill(buffer, rw.files[i].name, NULL, 0, 0);
        }
        pthread_mutex_unlock(&rw.lock);
        return 0;
    }
    return -ENOENT;
}

static int openFile(const char* path, struct fuse_file_info* fi)
{
    stall("open", path);
    const char* name = rwName(path);
    if (name) {
        pthread_mutex_lock(&rw.lock);
        const int slot = rwFind(name);
        if (slot >= 0 && (fi->flags & O_TRUNC))
            rw.files[slot].size = 0;
        pthread_mutex_unlock(&rw.lock);
        return slot >= 0 ? 0 : -ENOENT;
    }
    if (!isRootFile(path))
        return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    return 0;
}

static int createFile(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    (void)mode;
    stall("create", path);
    const char* name = rwName(path);
    if (!name)
        return -EROFS;
    int result = -ENOSPC;
    pthread_mutex_lock(&rw.lock);
    int slot = rwFind(name);
    if (slot >= 0) {
        result = (fi->flags & O_EXCL) ? -EEXIST : 0;
        if (result == 0 && (fi->flags & O_TRUNC))
            rw.files[slot].size = 0;
    } else {
        for (slot = 0; slot < rwSlots && rw.files[slot].used; ++slot) {
        }
        if (slot < rwSlots) {
            strcpy(rw.files[slot].name, name);
            rw.files[slot].size = 0;
            rw.files[slot].used = 1;
            result = 0;
        }
    }
    pthread_mutex_unlock(&rw.lock);
    return result;
}

static int readFile(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* fi)
{
    (void)fi;
    stall("read", path);
    const char* name = rwName(path);
    if (name) {
        pthread_mutex_lock(&rw.lock);
        const int slot = rwFind(name);
        int n = -ENOENT;
        if (slot >= 0) {
            const size_t length = rw.files[slot].size;
            n = (size_t)offset >= length ? 0 : (int)(offset + size > length ? length - (size_t)offset : size);
            if (n > 0)
                memcpy(buffer, rw.files[slot].data + offset, (size_t)n);
        }
        pthread_mutex_unlock(&rw.lock);
        return n;
    }
    if (!isRootFile(path))
        return -ENOENT;
    size_t length = 0;
    const char* content = contentOf(path, &length);
    if ((size_t)offset >= length)
        return 0;
    if (offset + size > length)
        size = length - (size_t)offset;
    memcpy(buffer, content + offset, size);
    return (int)size;
}

// Sets a file of "/rw" to `size` bytes, zeros after what it held (rw.lock held).
static int rwResize(int slot, size_t size)
{
    if (size > 1024 * 1024)
        return -EFBIG;
    char* data = realloc(rw.files[slot].data, size ? size : 1);
    if (!data)
        return -ENOMEM;
    if (size > rw.files[slot].size)
        memset(data + rw.files[slot].size, 0, size - rw.files[slot].size);
    rw.files[slot].data = data;
    rw.files[slot].size = size;
    return 0;
}

static int writeFile(const char* path, const char* buffer, size_t size, off_t offset, struct fuse_file_info* fi)
{
    (void)fi;
    stall("write", path);
    const char* name = rwName(path);
    if (!name)
        return -EROFS;
    pthread_mutex_lock(&rw.lock);
    const int slot = rwFind(name);
    int result = -ENOENT;
    if (slot >= 0) {
        const size_t end = (size_t)offset + size;
        result = end > rw.files[slot].size ? rwResize(slot, end) : 0;
        if (result == 0) {
            memcpy(rw.files[slot].data + offset, buffer, size);
            result = (int)size;
        }
    }
    pthread_mutex_unlock(&rw.lock);
    return result;
}

static int truncateFile(const char* path, off_t size, struct fuse_file_info* fi)
{
    (void)fi;
    stall("truncate", path);
    const char* name = rwName(path);
    if (!name)
        return -EROFS;
    pthread_mutex_lock(&rw.lock);
    const int slot = rwFind(name);
    const int result = slot >= 0 ? rwResize(slot, (size_t)size) : -ENOENT;
    pthread_mutex_unlock(&rw.lock);
    return result;
}

// Within "/rw" a file takes the other's name, replacing it; every other change is refused.
static int renameFile(const char* from, const char* to, unsigned int flags)
{
    stall("rename", from);
    const char* source = rwName(from);
    const char* target = rwName(to);
    if (!source || !target || flags != 0)
        return -EROFS;
    pthread_mutex_lock(&rw.lock);
    const int slot = rwFind(source);
    if (slot >= 0) {
        const int replaced = rwFind(target);
        if (replaced >= 0 && replaced != slot) {
            free(rw.files[replaced].data);
            rw.files[replaced].data = NULL;
            rw.files[replaced].used = 0;
        }
        strcpy(rw.files[slot].name, target);
    }
    pthread_mutex_unlock(&rw.lock);
    return slot >= 0 ? 0 : -ENOENT;
}

static int unlinkFile(const char* path)
{
    stall("unlink", path);
    const char* name = rwName(path);
    if (!name)
        return -EROFS;
    pthread_mutex_lock(&rw.lock);
    const int slot = rwFind(name);
    if (slot >= 0) {
        free(rw.files[slot].data);
        rw.files[slot].data = NULL;
        rw.files[slot].used = 0;
    }
    pthread_mutex_unlock(&rw.lock);
    return slot >= 0 ? 0 : -ENOENT;
}

// Modes, owners and times of "/rw" files are taken as asked and kept nowhere.
static int changeMode(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    (void)mode;
    (void)fi;
    stall("chmod", path);
    return rwName(path) ? 0 : -EROFS;
}

static int changeTimes(const char* path, const struct timespec times[2], struct fuse_file_info* fi)
{
    (void)times;
    (void)fi;
    stall("utimens", path);
    return rwName(path) ? 0 : -EROFS;
}

static int syncFile(const char* path, int dataOnly, struct fuse_file_info* fi)
{
    (void)dataOnly;
    (void)fi;
    stall("fsync", path);
    return 0;
}

static int refuseDirectory(const char* path, mode_t mode)
{
    (void)mode;
    stall("mkdir", path);
    return -EROFS;
}

static const struct fuse_operations operations = {
    .getattr = getAttributes,
    .readdir = readDirectory,
    .open = openFile,
    .create = createFile,
    .read = readFile,
    .write = writeFile,
    .truncate = truncateFile,
    .rename = renameFile,
    .unlink = unlinkFile,
    .chmod = changeMode,
    .utimens = changeTimes,
    .fsync = syncFile,
    .mkdir = refuseDirectory,
};

int main(int argc, char* argv[])
{
    struct fuse_args args = FUSE_ARGS_INIT(argc, argv);
    if (fuse_opt_parse(&args, &options, optionSpec, NULL) == -1)
        return 1;
    if (options.logFile)
        logFd = open(options.logFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int status = fuse_main(args.argc, args.argv, &operations, NULL);
    fuse_opt_free_args(&args);
    return status;
}
