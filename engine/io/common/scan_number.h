// The one number scanner of the text readers.
//
// Numbers in the model text formats are read by a small, forgiving scanner:
// whatever stands before the first digit is skipped (so "x=1.5" reads 1.5),
// except that a line feed ends the search (the numbers of one record must
// stand on its line) and the letters a, b, c, d and f fail the read, so that
// a word is never jumped over to reach a number behind it.
#pragma once

namespace mevix {

// Digit runs longer than these make the read fail.
inline constexpr int kMaxIntegerDigits = 100;
inline constexpr int kMaxFractionDigits = 99;
inline constexpr int kMaxExponentDigits = 10;

// Reads one number from [p, end). On success stores it in *value, sets *next
// just past it and returns true. On failure returns false with *next at the
// character where the read stopped (a line feed or failing letter is not
// consumed; an over-long digit run is consumed whole). *next is never before p.
//
// Rules, character by character:
// - '-' sets the sign of the mantissa while the integer part is read and the
//   sign of the exponent afterwards; '+' is ignored;
// - '.' starts the fraction (a second one fails); 'e' or 'E' starts the
//   exponent (a second one fails);
// - 'x' or 'X' directly after a leading "0" makes the number hexadecimal:
//   then a to f are digits (also in the fraction, whose digits keep the
//   weights 1/10, 1/100, ...), and there is no exponent;
// - the number ends at the first other character after at least one digit.
// Decimal values are rounded correctly and never depend on the locale.
bool ScanNumber(const char* p, const char* end, double* value, const char** next);

}  // namespace mevix
