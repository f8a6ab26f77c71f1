#pragma once
#include <QString>
#include <functional>

// The single-instance guard. The first instance holds a lock file and listens on a
// local socket, both named from the title (blanks as "_") in the user's runtime
// folder; a later start finds the lock taken, asks the first instance through the
// socket to bring its window forward, and is told to end.

// True when another instance runs (this one should end). The guard is kept until
// ReleaseInstanceGuard, also when the answer is True. A failure to take or test the
// lock is not reported: the program then runs as if it were the only instance.
bool IsAnotherInstanceRunning(const QString& title);

// What the first instance does when a later start knocks; until it is set (the main
// window not yet shown) a knock is answered with nothing.
void SetActivationHandler(std::function<void()> handler);

// Closes the socket and gives the lock up (the first step of the shut-down).
void ReleaseInstanceGuard();

// The name the lock and the socket are derived from.
QString InstanceGuardName(const QString& title);
