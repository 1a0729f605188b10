#pragma once
// The error display every action uses: "ERROR: " in blinking light red on black, the
// message (formatted as by cprintf) in light red, then the text colour back to white.

void ShowError(const char* format, ...) __attribute__((format(printf, 1, 2)));
