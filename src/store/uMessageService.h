#pragma once
// The message service is declared with the platform's shell layer, so the widgets reach the
// user without the store.
#include "platform/shell/uMessageService.h"
