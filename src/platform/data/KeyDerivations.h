#pragma once

namespace tdb {

// How many times a connection keyed in this run had its page key derived from the password
// (here or by the codec). A keyed file's key is derived once per run, file and password,
// whatever the number of connections that open it.
int KeyDerivationsInThisRun();

// How many pages of keyed files were decrypted in this run (each read of a page the page
// cache did not hold).
long long PagesDecryptedInThisRun();

} // namespace tdb
