/*
 * Holds the current host, initially the null host; SetHost does not take ownership.
 */
#include "store/uMainHost.h"

namespace {
TNullHost g_nullHost;
TMainHost* g_host = &g_nullHost;
} // namespace

TMainHost& Host()
{
    return *g_host;
}

TMainHost* SetHost(TMainHost* host)
{
    TMainHost* previous = g_host;
    g_host = host ? host : &g_nullHost;
    return previous;
}
