/* The equal-work floor of the engine's row identities: reads the same rows
 * file (tab-separated cells, one row a line), builds each row's key input as
 * the engine does (each cell as "S", its UTF-8 length, ":", its bytes, then
 * 0x1F), takes its SHA-256, and finds the rows entering against a set of
 * every digest but the last 1,000 rows', keeping the new set. Prints the
 * number entering (1000 when right).  Usage: row_keys ROWS.TSV */
#include <openssl/evp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct { unsigned char d[32]; int used; } Slot;
typedef struct { Slot *slots; size_t mask; } Set;

static Set set_new(size_t expected)
{
    size_t size = 1;
    while (size < expected * 2) size <<= 1;
    Set s = { calloc(size, sizeof(Slot)), size - 1 };
    return s;
}

static int set_insert(Set *s, const unsigned char *d) /* 1 when new */
{
    uint64_t h; memcpy(&h, d, sizeof h);
    for (size_t i = h & s->mask;; i = (i + 1) & s->mask) {
        if (!s->slots[i].used) { memcpy(s->slots[i].d, d, 32); s->slots[i].used = 1; return 1; }
        if (!memcmp(s->slots[i].d, d, 32)) return 0;
    }
}

static int set_contains(const Set *s, const unsigned char *d)
{
    uint64_t h; memcpy(&h, d, sizeof h);
    for (size_t i = h & s->mask;; i = (i + 1) & s->mask) {
        if (!s->slots[i].used) return 0;
        if (!memcmp(s->slots[i].d, d, 32)) return 1;
    }
}

int main(int argc, char **argv)
{
    if (argc != 2) { fprintf(stderr, "usage: row_keys ROWS.TSV\n"); return 64; }
    FILE *f = fopen(argv[1], "rb");
    if (!f) { perror(argv[1]); return 66; }
    fseek(f, 0, SEEK_END); long size = ftell(f); fseek(f, 0, SEEK_SET);
    char *bytes = malloc(size + 1);
    if (fread(bytes, 1, size, f) != (size_t)size) { perror("read"); return 74; }
    fclose(f);
    size_t rows = 0;
    for (long i = 0; i < size; ++i) rows += bytes[i] == '\n';
    unsigned char (*digests)[32] = malloc(rows * 32);
    unsigned char *key = malloc(size * 2 + 64);
    /* Fetched once: an implicit fetch at every EVP_sha256() init is slow. */
    EVP_MD *sha256 = EVP_MD_fetch(NULL, "SHA256", NULL);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    size_t n = 0;
    for (char *line = bytes, *end; n < rows && (end = memchr(line, '\n', bytes + size - line)); line = end + 1) {
        size_t k = 0;
        for (char *cell = line;;) {
            char *stop = memchr(cell, '\t', end - cell);
            if (!stop) stop = end;
            key[k++] = 'S';
            char digits[24];
            int d = 0;
            for (size_t length = (size_t)(stop - cell); d == 0 || length > 0; length /= 10)
                digits[d++] = (char)('0' + length % 10);
            while (d > 0) key[k++] = (unsigned char)digits[--d];
            key[k++] = ':';
            memcpy(key + k, cell, stop - cell); k += stop - cell;
            key[k++] = 0x1f;
            if (stop == end) break;
            cell = stop + 1;
        }
        EVP_DigestInit_ex(ctx, sha256, NULL);
        EVP_DigestUpdate(ctx, key, k);
        EVP_DigestFinal_ex(ctx, digests[n++], NULL);
    }
    Set previous = set_new(n);
    for (size_t i = 0; i + 1000 < n; ++i) set_insert(&previous, digests[i]);
    size_t entering = 0;
    Set kept = set_new(n);
    for (size_t i = 0; i < n; ++i) {
        entering += !set_contains(&previous, digests[i]);
        set_insert(&kept, digests[i]);
    }
    printf("%zu\n", entering);
    return entering == 1000 ? 0 : 1;
}
