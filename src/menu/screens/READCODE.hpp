#pragma once
void ShowReader();  // text mode, clear, the reader image into video memory (50 rows)
