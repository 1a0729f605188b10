#include "common/datafile.hpp"

#include "common/textoff.hpp"

const char* datafile1 = "VTX2.DAT";
std::FILE* dfp = nullptr;

bool SeekRecord(int number) {
    if (dfp == nullptr || number < 1 || number > 12) return false;
    std::clearerr(dfp);
    // Each offset is that of the byte before the record.
    return std::fseek(dfp, static_cast<long>(TextOff[number - 1]) + 1, SEEK_SET) == 0;
}
