// quillmer-exchange A B: swaps the paths A and B in one atomic step (renameat2 with
// RENAME_EXCHANGE), so that B names either its old tree or A's, never nothing. The update's
// install script uses it where mv has no --exchange. Exits 0 on success, 1 with the system's
// reason on standard error otherwise, 2 on wrong use.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: quillmer-exchange PATH PATH\n");
        return 2;
    }
    if (::renameat2(AT_FDCWD, argv[1], AT_FDCWD, argv[2], RENAME_EXCHANGE) != 0) {
        std::fprintf(stderr, "quillmer-exchange: %s <-> %s: %s\n", argv[1], argv[2], std::strerror(errno));
        return 1;
    }
    return 0;
}
