#pragma once
// The records of CSV text that comes line by line: a quoted field that runs
// past the end of a line continues on the next, joined with a line feed.
// The table's CSV reading and the table import's loading read records this
// way, one at a time, so a reader can stop at its limits and never needs
// all records at once.

#include <cstdint>
#include <functional>
#include <string>

// Hands each record of the lines to `take`, in order, with the separator in
// force (0 until a record shows one; `take` sets it when it finds it, and
// it holds for the records after). A byte-order mark before the first line
// and a CR at the end of a line are dropped. `take` returns false to stop.
void readCsvRecords(int32_t lineCount, const std::function<std::string(int32_t)> &getLine,
                    const std::function<bool(const std::string &record, char &separator)> &take);
