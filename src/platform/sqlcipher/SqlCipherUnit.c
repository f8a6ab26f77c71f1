/* The SQLite engine with page encryption, compiled as one unit from the SQLCipher
 * amalgamation that scripts/install-deps fetches (it is not kept in git).
 *
 * Encrypted company files keep the page format this program has always written:
 * 1024-byte pages, HMAC-SHA1 per page, the key derived by PBKDF2-SHA1 with 64,000
 * iterations. So every file written so far opens unchanged, and a file written now still
 * opens in an earlier install that shares the folder. Setting the defaults here, once,
 * covers every connection the program opens, whichever layer opens it. */

#define SQLITE_EXTRA_INIT tesvarin_sqlcipher_init
#include "sqlite3.c"

int tesvarin_sqlcipher_init(const char* arg)
{
    int rc = sqlcipher_extra_init(arg);
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_mutex_enter(sqlite3_mutex_alloc(SQLITE_MUTEX_STATIC_MAIN));
    default_page_size = 1024;
    default_hmac_algorithm = SQLCIPHER_HMAC_SHA1;
    default_kdf_algorithm = SQLCIPHER_PBKDF2_HMAC_SHA1;
    default_kdf_iter = 64000;
    sqlcipher_set_default_use_hmac(1);
    sqlite3_mutex_leave(sqlite3_mutex_alloc(SQLITE_MUTEX_STATIC_MAIN));
    return SQLITE_OK;
}
