#pragma once
// The number-picture formatter lives with the data layer, which the grids and editors share.
#include "platform/data/uFormatFloat.h"
