#pragma once
// The picture action: the external viewer "VTX0.DAT" on one of the picture files.

extern int pic;  // picture number, 1 to 8

void ShowAPic();  // action handler
void ShowVGA();
