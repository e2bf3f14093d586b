#include "app/Unit1.h"

// The only argument taken is a drawing to open.
int main(int argc, char** argv)
{
    if (argc > 1 && argv[1][0] != '-')
        StartFile = argv[1];
    return WinMain();
}
