/*
 * Replaces a file's content through a temporary sibling file. The sibling is written, synced,
 * closed and renamed over the target, and then the containing folder is synced. Each failing step
 * before the rename removes the temporary file and reports the step together with the system's
 * reason.
 */
#include "sys/AtomicFile.h"

#include "sys/Fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

bool Fail(std::string* error, const std::string& what)
{
    // Formats the reason from the current errno, so each caller keeps errno from the failing call
    // up to this point.
    if (error)
        *error = what + ": " + std::strerror(errno);
    return false;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // "file" maps to ".", "/file" to "/", and "a/b/file" to "a/b".
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error, unsigned mode)
{
    // mkstemp() replaces the six X's in place and creates the file, keeping the temporary in the
    // target's folder so rename() stays within one file system.
    std::string temporary = path + ".XXXXXX";
    UniqueFd fd(::mkstemp(temporary.data()));
    if (!fd.valid())
        return Fail(error, "cannot create a file beside " + path);
    auto abandon = [&](const std::string& what) {
        // errno is saved across the close and the unlink, so the reported reason belongs to the
        // failing step.
        const int saved = errno;
        fd.reset();
        ::unlink(temporary.c_str());
        errno = saved;
        return Fail(error, what);
    };
    // The permissions are set before the file can appear under path.
    if (::fchmod(fd.get(), mode) != 0)
        return abandon("cannot set the permissions of " + temporary);
    // Loops because write() may accept fewer bytes than asked. An interrupted call is retried, and
    // a write of 0 bytes counts as failure so the loop cannot spin.
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return abandon("cannot write " + temporary);
        done += size_t(n);
    }
    if (::fsync(fd.get()) != 0)
        return abandon("cannot sync " + temporary);
    // release() hands the descriptor over, so close() runs exactly once and its error can be
    // checked.
    if (::close(fd.release()) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        return Fail(error, "cannot close " + temporary);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        return Fail(error, "cannot rename " + temporary + " to " + path);
    }
    // The rename itself reaches the disk with the folder.
    UniqueFd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid() || ::fsync(folder.get()) != 0)
        return Fail(error, "cannot sync the folder of " + path);
    return true;
}

} // namespace sys
