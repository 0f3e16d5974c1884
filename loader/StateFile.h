// Register state files, the register map they pass through and its plain-text dump.
//
// A state file holds one line per register, pages ascending and registers ascending within a page:
//
//   page ", " register ", " value LF        e.g. "3, 122, 1300"
//
// all three numbers decimal without leading zeros; the value is the register's 16-bit contents.
// Its name is the camera's dotted address, "#", the local time of the save and ".dat", the time as
// year-MM-DD@HH-MM.SS.mmm (for instance 10.0.0.5#2026-03-07@09-05.04.007.dat). A save writes the
// file under a temporary name in the same folder and gives it this name only once every register is
// in it.
#pragma once

#include "Clock.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

namespace statefile {

// page -> register -> value, ascending keys.
using RegisterMap = std::map<std::uint32_t, std::map<std::uint32_t, std::uint32_t>>;

// Longest line a reader accepts, without its line end.
inline constexpr std::size_t kMaxLineLength = 254;

// The time part of a state file's name.
std::string timestampText(const platform::LocalTime& time);
// The whole name of the file of a save of the camera at ip.
std::string fileName(const std::string& ip, const platform::LocalTime& time);

// One line of a state file, with its line end.
std::string line(std::uint32_t page, std::uint32_t reg, std::uint32_t value);

// Reads a state file into map (cleared first; a later line for a pair replaces the earlier one).
// Each line is: blanks, page, blanks, ",", blanks, register, blanks, ",", blanks, value, anything.
// Throws controls::Exception "bad file" when the file does not open or cannot be read to its end,
// "line too big: " + n for a line over kMaxLineLength characters and "line corrupted: " + n for one
// that does not parse, whose page or value does not fit 16 bits (the page register's width) or whose
// register does not fit 8 bits (n counts lines from 1). The map then holds the lines before the
// failing one.
void read(const std::string& path, RegisterMap& map);
void read(std::istream& in, RegisterMap& map);

// Parses one line; false when it is corrupted.
struct Entry {
    std::uint32_t page = 0;
    std::uint32_t reg = 0;
    std::uint32_t value = 0;
};
bool parseLine(const std::string& text, Entry& entry);

// The dump of the register map: for each page "PAGE: " + page and an empty line, then one line
// register ": " value per register; after the last page "end of file" and an empty line.
void writeDump(std::ostream& out, const RegisterMap& map);

} // namespace statefile
