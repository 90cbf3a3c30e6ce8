#include "tools/modtool/modtool.h"
int convertXmFile(const char*, const char*) { return 1; }
