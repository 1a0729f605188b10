#pragma once
// The text colours and the error display that every screen of the program uses.

// Plain colours again, 7 on 0, after an ANSI attribute reset on standard output.
void NormalText();

// The error display: "ERROR: " in blinking light red on black, the message (formatted
// as by cprintf) in light red, then the text colour back to white.
void ShowError(const char* format, ...) __attribute__((format(printf, 1, 2)));
