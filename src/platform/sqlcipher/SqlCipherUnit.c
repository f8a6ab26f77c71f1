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
