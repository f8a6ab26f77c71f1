#pragma once
// An entry of the trace log where the log can be written: the windows trace their steps
// and go on without a log (the run reported its log folder when it started).
#include <QString>

void TraceLog(const QString& text);
