// LD_PRELOAD shim for measuring other serial terminals on a pty pair: a pty has no modem
// lines, and some programs give up on the port when reading them fails. Here the modem
// line ioctls succeed on a pty (lines read as all low). Measurement aid only.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>

int ioctl(int fd, unsigned long request, ...) {
    static int (*real)(int, unsigned long, ...);
    if (!real)
        real = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    const int result = real(fd, request, arg);
    if (result == -1 && errno == ENOTTY &&
        (request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC)) {
        if (request == TIOCMGET && arg)
            *(int *)arg = 0;
        errno = 0;
        return 0;
    }
    return result;
}
