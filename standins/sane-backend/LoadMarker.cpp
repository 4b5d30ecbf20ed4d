// Built into a test variant of the stand-in backend: every load of the
// object creates the file named by TALIRO_STANDIN_LOAD_MARKER, before any
// entry point is called, as a planted object's own code would run.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void markLoad()
{
    const char *marker = std::getenv("TALIRO_STANDIN_LOAD_MARKER");
    if (marker == nullptr)
        return;
    const int fd = open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
}

}  // namespace
