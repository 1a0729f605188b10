#pragma once
// The article file, opened once at start and closed at the end; every action that reads
// the content reads it through this stream.
#include <cstdio>

extern const char* datafile1;  // "VTX2.DAT"
extern std::FILE* dfp;         // the article file, or nullptr
