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

int tesvarin_sqlcipher_init(const char* arg)
{
    int rc = sqlcipher_extra_init(arg);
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
