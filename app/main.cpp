#include "app/Unit1.h"

// The editor takes no command line.
int main(int, char**) { return WinMain(); }
