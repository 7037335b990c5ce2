// stallfs: a read-only FUSE file system whose every call sleeps first, the way a network mount
// behaves once its server stops answering. It holds one directory of a few small files
// ("a.mp4", "b.mp4", "cover.jpg" of ten bytes each, and "still.png", a real picture of 2 × 2
// pixels), a sub-directory ("season1" with "ep1.mp4") and, with
// --many=N, a sub-directory "many" of N videos ("clip0000.mp4" on).
//
//   stallfs --delay-ms=N [--many=N] MOUNTPOINT [FUSE options]   (-f keeps it in the foreground)
//
// The delay may be changed while mounted by writing a number of milliseconds to the file named by
// --delay-file=PATH (read before each call), so a benchmark can mount it quick and then stall it.
// A negative number holds every call until the file says otherwise, so a test can keep a call
// waiting exactly as long as it needs.
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

static struct {
    int delayMs;
    const char* delayFile;
    int many;
} options;

static const struct fuse_opt optionSpec[] = {
    {"--delay-ms=%d", offsetof(__typeof__(options), delayMs), 0},
    {"--delay-file=%s", offsetof(__typeof__(options), delayFile), 0},
    {"--many=%d", offsetof(__typeof__(options), many), 0},
    FUSE_OPT_END,
};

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

static void stall(void)
{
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
    stall();
    memset(st, 0, sizeof *st);
    if (strcmp(path, "/") == 0 || strcmp(path, "/season1") == 0 || (options.many > 0 && strcmp(path, "/many") == 0)) {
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
    return -ENOENT;
}

static int readDirectory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                         enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)fi;
    (void)flags;
    stall();
    if (strcmp(path, "/") == 0) {
        fill(buffer, ".", NULL, 0, 0);
        fill(buffer, "..", NULL, 0, 0);
        for (size_t i = 0; i < sizeof rootFiles / sizeof *rootFiles; ++i)
            fill(buffer, rootFiles[i], NULL, 0, 0);
        fill(buffer, "season1", NULL, 0, 0);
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
    return -ENOENT;
}

static int openFile(const char* path, struct fuse_file_info* fi)
{
    stall();
    if (!isRootFile(path))
        return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    return 0;
}

static int readFile(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* fi)
{
    (void)fi;
    stall();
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

// Changes are refused, after the same wait as every other call.
static int refuseRename(const char* from, const char* to, unsigned int flags)
{
    (void)from;
    (void)to;
    (void)flags;
    stall();
    return -EROFS;
}

static int refuseDirectory(const char* path, mode_t mode)
{
    (void)path;
    (void)mode;
    stall();
    return -EROFS;
}

static const struct fuse_operations operations = {
    .getattr = getAttributes,
    .readdir = readDirectory,
    .open = openFile,
    .read = readFile,
    .rename = refuseRename,
    .mkdir = refuseDirectory,
};

int main(int argc, char* argv[])
{
    struct fuse_args args = FUSE_ARGS_INIT(argc, argv);
    if (fuse_opt_parse(&args, &options, optionSpec, NULL) == -1)
        return 1;
    const int status = fuse_main(args.argc, args.argv, &operations, NULL);
    fuse_opt_free_args(&args);
    return status;
}
