#pragma once
// A field's stored bytes as the current row holds them, or "<none>" when the field has
// none to give in place (a number, a null, a value held by the edit buffer).
#include "platform/data/Field.h"

#include <QByteArray>

inline QByteArray StoredView(const tdb::Field& f)
{
    const char* data = nullptr;
    qsizetype size = 0;
    if (!f.StoredBytes(data, size))
        return QByteArray("<none>");
    return QByteArray(data, size);
}
