#pragma once
#include <QString>

// Number pictures ("#,#.00", "#,##0.00;(#,##0.00)", "$,0;(,0)"): up to three sections
// (positive; negative; zero), "0" a digit always shown, "#" a digit shown when
// significant, "." the decimal point, "," anywhere in the picture turns on thousands
// grouping, quoted texts and other characters are copied. An empty picture gives the
// plain number. Rounds half away from zero.
QString FormatFloat(const QString& picture, double value);
