// The blocks of show data that rain64 makes at start-up instead of storing.
#pragma once

// Fills the generated blocks in place (they are zeroed space in the program).
void generateData();
// Writes each generated block to DIR/<its data file name>; false on an error.
bool dumpGeneratedData(const char* dir);
