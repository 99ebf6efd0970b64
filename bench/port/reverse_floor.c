/* The floor of the round-trip benchmark: a responder with no script that answers every block
 * it reads with the block reversed. Usage: reverse_floor DEVICE */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>
#include <errno.h>

/* Set only by the signal handler and read once per loop pass; volatile sig_atomic_t is the type
   the C standard lets a handler write. */
static volatile sig_atomic_t stop;
static void on_signal(int sig) { (void)sig; stop = 1; }

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s DEVICE\n", argv[0]);
        return 1;
    }
    int fd = open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0) {
        fprintf(stderr, "reverse_floor: %s: %s\n", argv[1], strerror(errno));
        return 4;
    }
    struct termios t;
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    /* sa_flags stays zero, so there is no SA_RESTART: SIGTERM or SIGINT makes a blocked read
       return EINTR, the loop test then sees stop and the program exits with 0. */
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);
    unsigned char in[4096], out[4096];
    while (!stop) {
        /* A block is whatever one read returns, so "abc" arriving together comes back as "cba",
           while bytes split across reads are reversed piece by piece. */
        ssize_t n = read(fd, in, sizeof in);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        for (ssize_t i = 0; i < n; ++i)
            out[i] = in[n - 1 - i];
        /* Repeats short writes until all n bytes are out; an EINTR write retries, any other
           failure exits with 4. */
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(fd, out + done, (size_t)(n - done));
            if (w < 0 && errno != EINTR)
                return 4;
            if (w > 0)
                done += w;
        }
    }
    return 0;
}
