/*
 * Holds the process-wide state byte that TAppStateGuard saves and restores.
 */
#include "store/uAppState.h"

quint8 AppState = asStarting;
