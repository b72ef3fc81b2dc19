#include "Log.h"

int main(int argc, char** argv)
{
    SetLogFileName(argc > 0 ? argv[0] : nullptr);
    WriteLog_init();
    return 2;
}
