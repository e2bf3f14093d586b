/*
 * Defines the counter and the empty function that low/low.h declares.
 */
#include "low/low.h"

int Shared = 0;

void Up() { }
