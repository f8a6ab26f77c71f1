#pragma once
#include <QString>

// The application title: caption of the message boxes, name of the single-instance
// guard, base of the update launcher's name.
inline const QString kAppTitle = QStringLiteral("Tesvarin");
