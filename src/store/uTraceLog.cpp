#include "store/uTraceLog.h"

#include "store/Logs.h"

void TraceLog(const QString& text)
{
    try {
        WriteLog(text);
    } catch (const std::exception&) {
        // Without a log the step still runs; its messages still reach the user.
    }
}
