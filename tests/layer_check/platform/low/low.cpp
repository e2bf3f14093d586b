/*
 * Calls Up and then increments Shared, both defined outside this folder.
 */
#include "low/low.h"

void Here()
{
    Up();
    ++Shared;
}
