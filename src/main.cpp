/*
 * Hands the command line to the application and returns its exit status.
 */
#include "app/StillwickApp.h"

int main(int argc, char *argv[])
{
    return stillwick::StillwickApp::main(argc, argv);
}
