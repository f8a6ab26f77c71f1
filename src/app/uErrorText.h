#pragma once
#include <QString>
#include <exception>

// The text a handler traces and shows for a caught error: the program's own message,
// the data engine's, or what the exception says.
QString ErrorText(const std::exception& e);
