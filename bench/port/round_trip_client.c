/* The device side of the round-trip benchmark: writes a 64-byte block, waits for the 64-byte
 * reversed reply, and again, N times. Prints one line:
 *   <median µs> <p99 µs> <replies per second> <wrong replies>
 * Usage: round_trip_client DEVICE N [WARMUP] */
#define _DEFAULT_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { kBlock = 64 };

static double now_us(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

static int cmp(const void *a, const void *b)
{
    const double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

/* One exchange; -1 when no full reply came within the time-out, else whether it was wrong. */
static int exchange(int fd, unsigned seq, int timeout_ms)
{
    unsigned char block[kBlock], reply[kBlock];
    for (int j = 0; j < kBlock; ++j)
        block[j] = (unsigned char)(seq * 7 + j);
    if (write(fd, block, kBlock) != kBlock)
        return -1;
    size_t got = 0;
    while (got < kBlock) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0)
            return -1;
        ssize_t n = read(fd, reply + got, kBlock - got);
        if (n <= 0)
            return -1;
        got += (size_t)n;
    }
    for (int j = 0; j < kBlock; ++j)
        if (reply[j] != block[kBlock - 1 - j])
            return 1;
    return 0;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s DEVICE N [WARMUP]\n", argv[0]);
        return 1;
    }
    const int n = atoi(argv[2]);
    const int warmup = argc > 3 ? atoi(argv[3]) : 200;
    int fd = open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0 || n < 1) {
        fprintf(stderr, "round_trip_client: %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    struct termios t;
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    /* The first block may wait until the responder has the port open. */
    for (int i = 0; i < warmup; ++i)
        if (exchange(fd, (unsigned)i, i == 0 ? 10000 : 2000) != 0) {
            fprintf(stderr, "round_trip_client: warm-up exchange %d failed\n", i);
            return 1;
        }
    double *rt = malloc(sizeof(double) * (size_t)n);
    int wrong = 0;
    const double start = now_us();
    for (int i = 0; i < n; ++i) {
        const double t0 = now_us();
        const int r = exchange(fd, (unsigned)(warmup + i), 2000);
        rt[i] = now_us() - t0;
        if (r < 0) {
            fprintf(stderr, "round_trip_client: no reply to exchange %d\n", i);
            return 1;
        }
        wrong += r;
    }
    const double elapsed = now_us() - start;
    qsort(rt, (size_t)n, sizeof(double), cmp);
    /* Nearest rank. */
    const double median = rt[(n + 1) / 2 - 1];
    int k99 = (int)((99.0 * n + 99) / 100) - 1;
    if (k99 >= n)
        k99 = n - 1;
    printf("%.1f %.1f %.0f %d\n", median, rt[k99], n / (elapsed / 1e6), wrong);
    free(rt);
    return wrong ? 3 : 0;
}
