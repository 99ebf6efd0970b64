/* A small shared library for the external-call tests. */
#include <stdint.h>

int ext_add_to(int *x, int y)
{
    *x += y;
    return *x;
}

/* Doubles a real and a 64-bit integer in place. */
void ext_double_both(double *d, long long *n)
{
    *d *= 2;
    *n *= 2;
}

/* Length of a zero-terminated UTF-16 text. */
int ext_wide_len(const uint16_t *s)
{
    int n = 0;
    while (s[n])
        ++n;
    return n;
}

const char *ext_greeting(void)
{
    return "hello";
}

int16_t ext_negate16(int16_t v)
{
    return (int16_t)-v;
}

unsigned char ext_is_positive(double v)
{
    return v > 0;
}
