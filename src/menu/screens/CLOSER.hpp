#pragma once
void Closer();  // text mode, clear, the exit image into video memory (25 rows)
