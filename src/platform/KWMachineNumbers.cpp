#include "platform/KWMachineNumbers.h"

#include <clocale>

void KWUseMachineNumbers()
{
    std::setlocale(LC_NUMERIC, "C");
}
