// A disk that fails only at sync, as a network file system, a quota or thin
// provisioning can: fsync and fdatasync of a descriptor whose file lies below
// the folder in KDR_FAIL_SYNC_BELOW fail with EIO, or with ENOSPC when
// KDR_FAIL_SYNC_ERROR says so. By default only regular files fail; with
// KDR_FAIL_SYNC_OF=folders only the folders there (the folder itself
// included) do. Every other descriptor is synced for real.
//
// Linked into every test program, whose own definitions come before the C
// library's, and built as a library to preload into a child process.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using SyncFunction = int (*)(int);

// The error to give for fd, or 0 to sync it for real.
int failureFor(int fd)
{
    const char* below = std::getenv("KDR_FAIL_SYNC_BELOW");
    if (!below || !*below)
        return 0;
    const char* of = std::getenv("KDR_FAIL_SYNC_OF");
    const bool folders = of && std::strcmp(of, "folders") == 0;
    struct stat st;
    if (::fstat(fd, &st) != 0 || (folders ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)))
        return 0;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    if (length < 0)
        return 0;
    const std::string name(path, size_t(length));
    std::string folder(below);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const bool inside = name.compare(0, folder.size(), folder) == 0
                        && (name.size() == folder.size() ? folders : name[folder.size()] == '/');
    if (!inside)
        return 0;
    const char* error = std::getenv("KDR_FAIL_SYNC_ERROR");
    return error && std::strcmp(error, "ENOSPC") == 0 ? ENOSPC : EIO;
}

int syncOrFail(int fd, const char* function)
{
    if (const int error = failureFor(fd)) {
        errno = error;
        return -1;
    }
    const auto real = reinterpret_cast<SyncFunction>(::dlsym(RTLD_NEXT, function));
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd);
}

} // namespace

extern "C" int fsync(int fd)
{
    return syncOrFail(fd, "fsync");
}

extern "C" int fdatasync(int fd)
{
    return syncOrFail(fd, "fdatasync");
}
