#pragma once
#include <QtGlobal>

// The main window's state byte; the data store and the engine read it to skip work
// while a file opens, closes or saves. The main window writes it.
enum : quint8 {
    asStarting = 0,
    asCreating = 1,
    asOpening = 2,
    asReady = 3,
    asClosingDB = 4,
    asAddingAsset = 5,
    asSavingAsset = 6,
    asClosingProgram = 7,
    asSwitchingPages = 8,
};

extern quint8 AppState;

// Sets the state for the guard's lifetime and puts the previous one back on every
// exit path, for the brackets that restore it.
class TAppStateGuard
{
public:
    explicit TAppStateGuard(quint8 state) : m_previous(AppState) { AppState = state; }
    ~TAppStateGuard() { AppState = m_previous; }
    TAppStateGuard(const TAppStateGuard&) = delete;
    TAppStateGuard& operator=(const TAppStateGuard&) = delete;

private:
    quint8 m_previous;
};
