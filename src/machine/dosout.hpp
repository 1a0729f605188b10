#pragma once
// DOS standard output: the program's printf/puts/putc to standard output. It shares
// the console's cursor, ignores the window and the console colours, turns "\n" into
// carriage return plus line feed, keeps tab stops every 8 columns, scrolls the whole
// screen at the bottom, and passes escape sequences to the ANSI driver.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace machine {
class Machine;
}

namespace machine::dos {

// The console driver behind one machine's standard output: the ANSI parser, the
// driver's colours, saved cursor and line wrap.
class Output {
public:
    explicit Output(machine::Machine& machine);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // One byte of the text stream; "\n" goes out as carriage return and line feed.
    void put(std::uint8_t byte);
    // Forgets any half-read escape sequence and the driver's colours and saved cursor.
    void reset();

private:
    struct Driver;
    std::unique_ptr<Driver> driver_;
};

// The current machine's standard output.

int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int puts(const char* text);  // writes text and a new line
int putc(int byte);          // writes one byte; returns it
void write(const char* bytes, std::size_t count);

// Forgets any half-read escape sequence and the ANSI driver's colours and saved cursor.
void reset();

}  // namespace machine::dos
