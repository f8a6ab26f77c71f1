/* The SQLite engine with page encryption, compiled as one unit from the SQLCipher
 * amalgamation that scripts/install-deps fetches (it is not kept in git).
 *
 * Two page formats are read and written: the older one (1024-byte pages, HMAC-SHA1 per
 * page, the key derived by PBKDF2-SHA1 with 64,000 iterations), in which every file keyed
 * before and the shared files are, and SQLCipher 4's own (4096-byte pages, HMAC-SHA512,
 * PBKDF2-SHA512 with 256,000 iterations) for passwords set now. The data layer sets the
 * whole format on each connection it keys (tdb::KeyConnection); the process-wide defaults
 * below are only where a new codec starts from, and they are put back before every key,
 * so no statement that changed them decides how a file is keyed. */

#define SQLITE_EXTRA_INIT tesvarin_sqlcipher_init
#include "sqlite3.c"

/* The defaults a new codec starts from, in one of the two formats (3 or 4), with HMAC on,
 * no plain header and the standard HMAC salt mask. */
void tesvarin_sqlcipher_defaults(int compatibility)
{
    sqlite3_mutex_enter(sqlite3_mutex_alloc(SQLITE_MUTEX_STATIC_MAIN));
    if (compatibility == 4) {
        default_page_size = 4096;
        default_hmac_algorithm = SQLCIPHER_HMAC_SHA512;
        default_kdf_algorithm = SQLCIPHER_PBKDF2_HMAC_SHA512;
        default_kdf_iter = 256000;
    } else {
        default_page_size = 1024;
        default_hmac_algorithm = SQLCIPHER_HMAC_SHA1;
        default_kdf_algorithm = SQLCIPHER_PBKDF2_HMAC_SHA1;
        default_kdf_iter = 64000;
    }
    default_flags = DEFAULT_CIPHER_FLAGS;
    default_plaintext_header_size = 0;
    hmac_salt_mask = HMAC_SALT_MASK;
    sqlite3_mutex_leave(sqlite3_mutex_alloc(SQLITE_MUTEX_STATIC_MAIN));
}

/* The page cipher's cryptography: the library's own OpenSSL functions (the same HMAC, AES-256-CBC,
 * key derivation and random bytes, so every page is written and checked exactly as before), but
 * without their cost per page: those look the HMAC and the cipher up by name in OpenSSL, make a
 * new context and key it for every page read or written. Here the algorithms are looked up once
 * per process, and each codec keeps its contexts keyed from page to page, for the keys it was
 * last given (two per use, so a codec given a second key, as a password change has, does not
 * key them again for every page). A context is keyed afresh whenever the key it is given
 * differs from the one it holds. The copies of the keys kept to compare are masked as the codec
 * masks its own; contexts and copies are wiped when the codec is freed. */
#define TESVARIN_KEY_MAX 64
#define TESVARIN_SLOTS 2

typedef struct TesvarinKeyedCtx {
    void* ctx; /* EVP_MAC_CTX* or EVP_CIPHER_CTX* */
    int kind;  /* HMAC algorithm, or cipher mode */
    int keySz;
    unsigned char key[TESVARIN_KEY_MAX]; /* masked */
} TesvarinKeyedCtx;

typedef struct TesvarinCrypto {
    TesvarinKeyedCtx hmac[TESVARIN_SLOTS];
    TesvarinKeyedCtx cipher[TESVARIN_SLOTS];
    int nextHmac, nextCipher;
} TesvarinCrypto;

/* Pages decrypted in this run, for the checks of the page caches. */
static sqlite3_int64 tesvarin_decrypted;
sqlite3_int64 tesvarin_pages_decrypted(void) { return __atomic_load_n(&tesvarin_decrypted, __ATOMIC_RELAXED); }

static EVP_MAC* tesvarin_hmac_mac;
static EVP_CIPHER* tesvarin_aes_cbc;

static int tesvarin_crypto_fetched(void)
{
    sqlite3_mutex* m;
    int ok;
    if (__atomic_load_n(&tesvarin_hmac_mac, __ATOMIC_ACQUIRE) && __atomic_load_n(&tesvarin_aes_cbc, __ATOMIC_ACQUIRE))
        return 1;
    m = sqlite3_mutex_alloc(SQLITE_MUTEX_STATIC_APP1);
    sqlite3_mutex_enter(m);
    if (!tesvarin_hmac_mac)
        __atomic_store_n(&tesvarin_hmac_mac, EVP_MAC_fetch(NULL, "HMAC", NULL), __ATOMIC_RELEASE);
    if (!tesvarin_aes_cbc)
        __atomic_store_n(&tesvarin_aes_cbc, EVP_CIPHER_fetch(NULL, "AES-256-CBC", NULL), __ATOMIC_RELEASE);
    ok = tesvarin_hmac_mac && tesvarin_aes_cbc;
    sqlite3_mutex_leave(m);
    return ok;
}

static void tesvarin_crypto_shutdown(void)
{
    EVP_MAC_free(tesvarin_hmac_mac);
    tesvarin_hmac_mac = NULL;
    EVP_CIPHER_free(tesvarin_aes_cbc);
    tesvarin_aes_cbc = NULL;
}

static void tesvarin_keyed_free(TesvarinKeyedCtx* k, int isMac)
{
    if (k->ctx) {
        if (isMac)
            EVP_MAC_CTX_free((EVP_MAC_CTX*)k->ctx);
        else
            EVP_CIPHER_CTX_free((EVP_CIPHER_CTX*)k->ctx);
    }
    sqlcipher_memset(k, 0, sizeof *k);
}

/* Whether slot k holds a context of this kind keyed with key (compared whole, in constant time). */
static int tesvarin_keyed_holds(const TesvarinKeyedCtx* k, int kind, const unsigned char* key, int keySz)
{
    unsigned char diff = 0;
    int i;
    if (!k->ctx || k->kind != kind || k->keySz != keySz)
        return 0;
    for (i = 0; i < keySz; ++i)
        diff |= (unsigned char)(k->key[i] ^ sqlcipher_shield_mask[i % sqlcipher_shield_mask_sz] ^ key[i]);
    return diff == 0;
}

static void tesvarin_keyed_note(TesvarinKeyedCtx* k, int kind, const unsigned char* key, int keySz)
{
    int i;
    k->kind = kind;
    k->keySz = keySz;
    for (i = 0; i < keySz; ++i)
        k->key[i] = (unsigned char)(key[i] ^ sqlcipher_shield_mask[i % sqlcipher_shield_mask_sz]);
}

static int tesvarin_crypto_ctx_init(void** ctx)
{
    int rc = sqlcipher_openssl_ctx_init(ctx);
    TesvarinCrypto* c;
    if (rc != SQLITE_OK)
        return rc;
    c = (TesvarinCrypto*)sqlcipher_malloc(sizeof(TesvarinCrypto));
    if (!c) {
        sqlcipher_openssl_ctx_free(ctx);
        return SQLITE_NOMEM;
    }
    sqlcipher_memset(c, 0, sizeof *c);
    *ctx = c;
    return SQLITE_OK;
}

static int tesvarin_crypto_ctx_free(void** ctx)
{
    TesvarinCrypto* c = (TesvarinCrypto*)*ctx;
    int i;
    if (c) {
        for (i = 0; i < TESVARIN_SLOTS; ++i) {
            tesvarin_keyed_free(&c->hmac[i], 1);
            tesvarin_keyed_free(&c->cipher[i], 0);
        }
        sqlcipher_free(c, sizeof(TesvarinCrypto));
        *ctx = NULL;
    }
    return sqlcipher_openssl_ctx_free(ctx);
}

static const char* tesvarin_digest_name(int algorithm)
{
    switch (algorithm) {
    case SQLCIPHER_HMAC_SHA1: return "sha1";
    case SQLCIPHER_HMAC_SHA256: return "sha256";
    case SQLCIPHER_HMAC_SHA512: return "sha512";
    default: return NULL;
    }
}

static int tesvarin_crypto_hmac(void* ctx, int algorithm, const unsigned char* hmac_key, int key_sz,
                                const unsigned char* in, int in_sz, const unsigned char* in2, int in2_sz,
                                unsigned char* out)
{
    TesvarinCrypto* c = (TesvarinCrypto*)ctx;
    TesvarinKeyedCtx* k = NULL;
    const char* digest = tesvarin_digest_name(algorithm);
    size_t outlen = 0;
    int i, ok;
    if (!c || !in || !digest || key_sz <= 0 || key_sz > TESVARIN_KEY_MAX || !tesvarin_crypto_fetched())
        return sqlcipher_openssl_hmac(ctx, algorithm, hmac_key, key_sz, in, in_sz, in2, in2_sz, out);
    for (i = 0; i < TESVARIN_SLOTS && !k; ++i)
        if (tesvarin_keyed_holds(&c->hmac[i], algorithm, hmac_key, key_sz))
            k = &c->hmac[i];
    if (k) {
        ok = EVP_MAC_init((EVP_MAC_CTX*)k->ctx, NULL, 0, NULL); /* the same key again */
    } else {
        OSSL_PARAM params[2];
        params[0] = OSSL_PARAM_construct_utf8_string("digest", (char*)digest, 0);
        params[1] = OSSL_PARAM_construct_end();
        k = &c->hmac[c->nextHmac];
        c->nextHmac = (c->nextHmac + 1) % TESVARIN_SLOTS;
        tesvarin_keyed_free(k, 1);
        k->ctx = EVP_MAC_CTX_new(tesvarin_hmac_mac);
        ok = k->ctx && EVP_MAC_init((EVP_MAC_CTX*)k->ctx, hmac_key, (size_t)key_sz, params);
        if (ok)
            tesvarin_keyed_note(k, algorithm, hmac_key, key_sz);
    }
    ok = ok && EVP_MAC_update((EVP_MAC_CTX*)k->ctx, in, (size_t)in_sz);
    if (ok && in2)
        ok = EVP_MAC_update((EVP_MAC_CTX*)k->ctx, in2, (size_t)in2_sz);
    ok = ok && EVP_MAC_final((EVP_MAC_CTX*)k->ctx, out, &outlen, EVP_MAC_CTX_get_mac_size((EVP_MAC_CTX*)k->ctx));
    if (!ok) {
        tesvarin_keyed_free(k, 1);
        sqlcipher_openssl_log_errors();
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

static int tesvarin_crypto_cipher(void* ctx, int mode, const unsigned char* key, int key_sz, const unsigned char* iv,
                                  const unsigned char* in, int in_sz, unsigned char* out)
{
    TesvarinCrypto* c = (TesvarinCrypto*)ctx;
    TesvarinKeyedCtx* k = NULL;
    EVP_CIPHER_CTX* e;
    int i, ok, len = 0, last = 0;
    if (mode == SQLCIPHER_DECRYPT)
        __atomic_add_fetch(&tesvarin_decrypted, 1, __ATOMIC_RELAXED);
    if (!c || key_sz <= 0 || key_sz > TESVARIN_KEY_MAX || !tesvarin_crypto_fetched()
        || key_sz != EVP_CIPHER_get_key_length(tesvarin_aes_cbc))
        return sqlcipher_openssl_cipher(ctx, mode, key, key_sz, iv, in, in_sz, out);
    for (i = 0; i < TESVARIN_SLOTS && !k; ++i)
        if (tesvarin_keyed_holds(&c->cipher[i], mode, key, key_sz))
            k = &c->cipher[i];
    if (!k) {
        k = &c->cipher[c->nextCipher];
        c->nextCipher = (c->nextCipher + 1) % TESVARIN_SLOTS;
        tesvarin_keyed_free(k, 0);
        k->ctx = EVP_CIPHER_CTX_new();
        ok = k->ctx && EVP_CipherInit_ex((EVP_CIPHER_CTX*)k->ctx, tesvarin_aes_cbc, NULL, key, NULL, mode)
             && EVP_CIPHER_CTX_set_padding((EVP_CIPHER_CTX*)k->ctx, 0);
        if (!ok) {
            tesvarin_keyed_free(k, 0);
            sqlcipher_openssl_log_errors();
            return SQLITE_ERROR;
        }
        tesvarin_keyed_note(k, mode, key, key_sz);
    }
    e = (EVP_CIPHER_CTX*)k->ctx;
    /* The key stays; only this page's IV is set. */
    ok = EVP_CipherInit_ex(e, NULL, NULL, NULL, iv, mode) && EVP_CipherUpdate(e, out, &len, in, in_sz)
         && EVP_CipherFinal_ex(e, out + len, &last) && len + last == in_sz;
    if (!ok) {
        tesvarin_keyed_free(k, 0);
        sqlcipher_openssl_log_errors();
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

static int tesvarin_crypto_register(void)
{
    sqlcipher_provider* p = (sqlcipher_provider*)sqlcipher_malloc(sizeof(sqlcipher_provider));
    if (!p)
        return SQLITE_NOMEM;
    sqlcipher_memset(p, 0, sizeof *p);
    sqlcipher_openssl_setup(p);
    p->shutdown = tesvarin_crypto_shutdown;
    p->hmac = tesvarin_crypto_hmac;
    p->cipher = tesvarin_crypto_cipher;
    p->ctx_init = tesvarin_crypto_ctx_init;
    p->ctx_free = tesvarin_crypto_ctx_free;
    return sqlcipher_register_provider(p);
}

int tesvarin_sqlcipher_init(const char* arg)
{
    int rc = sqlcipher_extra_init(arg);
    if (rc != SQLITE_OK)
        return rc;
    rc = tesvarin_crypto_register();
    if (rc != SQLITE_OK)
        return rc;
    tesvarin_sqlcipher_defaults(3);
    return SQLITE_OK;
}

/* The page pool of the caches: count lines of size bytes from start, each holding one cached
 * page, used exactly as SQLite's own pool of SQLITE_CONFIG_PAGECACHE (a line while one is
 * free, the heap otherwise; once fewer than its reserve are free, the caches reuse their
 * oldest pages rather than grow, which bounds all of them together), except that SQLite's
 * own pool writes to every line as SQLite starts (its free list runs through them all) and
 * so makes the system give it the whole stretch at once. Here the free list holds a few
 * lines and grows from the lines never used as the caches take them: the count of free lines
 * the pool's rule reads includes those, so the caches see the same pool. Call before SQLite
 * starts; it starts SQLite. */
static char* tesvarin_lines_next; /* first line never put on the free list */
static char* tesvarin_lines_end;

/* Lines on the free list before a page is fetched: a fetch takes at most one, and the few
 * page-sized buffers taken between fetches no more than a handful. */
#define TESVARIN_LINES_LISTED 16

static void tesvarin_lines_list(void)
{
    sqlite3_mutex_enter(pcache1.mutex);
    if (pcache1.pEnd != (void*)tesvarin_lines_end) {
        /* SQLite was shut down and started again without the pool. */
        AtomicStore(&tesvarin_lines_next, tesvarin_lines_end);
    } else {
        char* next = tesvarin_lines_next;
        int listed = pcache1.nFreeSlot - (int)((tesvarin_lines_end - next) / pcache1.szSlot);
        while (listed < TESVARIN_LINES_LISTED && next < tesvarin_lines_end) {
            PgFreeslot* slot = (PgFreeslot*)next;
            slot->pNext = pcache1.pFree;
            pcache1.pFree = slot;
            next += pcache1.szSlot;
            ++listed;
        }
        AtomicStore(&tesvarin_lines_next, next);
    }
    sqlite3_mutex_leave(pcache1.mutex);
}

static sqlite3_pcache_page* tesvarin_fetch(sqlite3_pcache* cache, unsigned int key, int createFlag)
{
    if (AtomicLoad(&tesvarin_lines_next) != AtomicLoad(&tesvarin_lines_end))
        tesvarin_lines_list();
    return pcache1Fetch(cache, key, createFlag);
}

int tesvarin_page_lines(void* start, int size, int count)
{
    static sqlite3_pcache_methods2 methods;
    int rc;
    size = ROUNDDOWN8(size);
    if (!start || size < 512 || count <= 0)
        return SQLITE_MISUSE;
    rc = sqlite3_config(SQLITE_CONFIG_GETPCACHE2, &methods);
    if (rc != SQLITE_OK)
        return rc;
    if (methods.xInit != pcache1Init || methods.xFetch != pcache1Fetch)
        return SQLITE_MISUSE;
    methods.xFetch = tesvarin_fetch;
    /* No pool of SQLite's own, and no first block of pages per cache either (SQLite takes
     * one when it has no pool). */
    rc = sqlite3_config(SQLITE_CONFIG_PAGECACHE, (void*)0, 0, 0);
    if (rc == SQLITE_OK)
        rc = sqlite3_config(SQLITE_CONFIG_PCACHE2, &methods);
    if (rc == SQLITE_OK)
        rc = sqlite3_initialize();
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_mutex_enter(pcache1.mutex);
    /* The pool as sqlite3PCacheBufferSetup lays it out, but for its free list. */
    pcache1.szSlot = size;
    pcache1.nSlot = pcache1.nFreeSlot = count;
    pcache1.nReserve = count > 90 ? 10 : (count / 10 + 1);
    pcache1.pStart = start;
    pcache1.pEnd = (char*)start + (size_t)size * (size_t)count;
    pcache1.pFree = 0;
    AtomicStore(&pcache1.bUnderPressure, 0);
    AtomicStore(&tesvarin_lines_end, (char*)pcache1.pEnd);
    AtomicStore(&tesvarin_lines_next, (char*)start);
    sqlite3_mutex_leave(pcache1.mutex);
    tesvarin_lines_list();
    return SQLITE_OK;
}

/* Takes the page cache of one database of a connection out of the pool: its pages come from
 * the heap, up to its own cache size, and the pool's shortage does not make it reuse its
 * oldest pages. For a keyed file, whose page read again costs a decryption and an HMAC check
 * (many times the read itself), so that its connection holds as many pages as it asks for.
 * The cache's lines are made a little longer than the pool's (a few bytes past each page that
 * nothing reads), which is how the cache tells a page of its own from one the pool can hold;
 * the pages it already holds stay where they are. Call on the connection's own thread, after
 * its page size is settled (a new page size makes a new cache, in the pool again). */
int tesvarin_cache_off_pool(sqlite3* db, const char* schema)
{
    int i, rc = SQLITE_OK;
    sqlite3_mutex_enter(db->mutex);
    i = sqlite3FindDbName(db, schema ? schema : "main");
    if (i < 0 || !db->aDb[i].pBt) {
        rc = SQLITE_ERROR;
    } else {
        Pager* pager = sqlite3BtreePager(db->aDb[i].pBt);
        PCache1* cache = pager && pager->pPCache ? (PCache1*)pager->pPCache->pCache : 0;
        if (!cache) {
            rc = SQLITE_ERROR;
        } else if (pcache1.nSlot && cache->szPage + cache->szExtra <= pcache1.szSlot) {
            const int longer = ROUND8(pcache1.szSlot - (cache->szPage + cache->szExtra) + 8);
            cache->szPage += longer;
            cache->szAlloc += longer;
        }
    }
    sqlite3_mutex_leave(db->mutex);
    return rc;
}
