/*
 * Hands out the program's one dialog registry, made on first use.
 */
#include "store/uDialogRegistry.h"

TDialogRegistry& Dialogs()
{
    static TDialogRegistry registry;
    return registry;
}
