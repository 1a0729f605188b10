#pragma once
// The article file, opened once at start and closed at the end; every action that reads
// the content reads it through this stream.
#include <cstdio>

extern const char* datafile1;  // "VTX2.DAT"
extern std::FILE* dfp;         // the article file, or nullptr

// Puts `dfp` at the first byte of record `number` (1 to 12, an article or a screen) with
// no error or end-of-file state of an earlier read left on it. False when there is no
// article file, the number has no record, or the file cannot be positioned there.
bool SeekRecord(int number);
