// The stream for what a run shows besides its result: reports and traces.
#pragma once
#include <cstdio>

// Standard output unless the program has set another stream. A program whose standard output is
// its result (the transmission file of Send) sends reports and traces to standard error instead,
// so that nothing but the result reaches the file it is redirected to.
FILE* OBQSideOutput();
void OBQSideOutput_Set(FILE* stream);
