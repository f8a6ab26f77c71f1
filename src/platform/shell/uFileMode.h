#pragma once
// The permissions of files the program writes beside a company file (backups, copies,
// the calculation's warnings, a converted company): never readable by more people than
// the company file itself.
#include <QString>

#include <sys/types.h>

// The mode for a file written beside company: the company file's read and write bits,
// always with read and write for its owner; 0600 when the company cannot be looked at.
mode_t ModeBesideCompany(const QString& company);

// Gives file the mode of ModeBesideCompany(company). False when it could not be set.
bool TakeCompanyMode(const QString& company, const QString& file);

// Creates file (which must not exist) readable and writable by its owner alone, so that
// nobody else can open it while it is filled. False when it could not be made.
bool CreatePrivateFile(const QString& file);
