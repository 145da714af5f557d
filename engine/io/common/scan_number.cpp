#include "engine/io/common/scan_number.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace mevix {

namespace {

enum Phase { kInteger, kFraction, kExponent };

inline bool IsDecimal(unsigned char c) {
    return c >= '0' && c <= '9';
}

inline int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Letters that stop the search for a number: they begin the words of the
// formats, and skipping them would read a number that belongs to something
// else.
inline bool IsStopLetter(unsigned char c) {
    switch (c | 0x20) {
        case 'a':
        case 'b':
        case 'c':
        case 'd':
        case 'f':
            return true;
        default:
            return false;
    }
}

// A failed read over a too long digit run consumes the run, so that its tail
// is not read again as a number of its own.
const char* SkipDigits(const char* q, const char* end, bool hex) {
    while (q < end && (hex ? HexValue(static_cast<unsigned char>(*q)) >= 0
                           : IsDecimal(static_cast<unsigned char>(*q))))
        ++q;
    return q;
}

}  // namespace

bool ScanNumber(const char* p, const char* end, double* value, const char** next) {
    char integer[kMaxIntegerDigits];
    char fraction[kMaxFractionDigits];
    char exponent[kMaxExponentDigits];
    int nInt = 0, nFrac = 0, nExp = 0;
    bool negative = false, expNegative = false, hex = false, anyDigit = false;
    Phase phase = kInteger;

    const char* q = p;
    for (; q < end; ++q) {
        unsigned char c = static_cast<unsigned char>(*q);
        bool digit = hex ? HexValue(c) >= 0 : IsDecimal(c);
        if (digit) {
            anyDigit = true;
            if (phase == kInteger) {
                if (nInt == kMaxIntegerDigits) break;
                integer[nInt++] = static_cast<char>(c);
            } else if (phase == kFraction) {
                if (nFrac == kMaxFractionDigits) break;
                fraction[nFrac++] = static_cast<char>(c);
            } else {
                if (nExp == kMaxExponentDigits) break;
                exponent[nExp++] = static_cast<char>(c);
            }
            continue;
        }
        if ((c == 'x' || c == 'X') && phase == kInteger && !hex && nInt == 1 && integer[0] == '0' &&
            q > p && q[-1] == '0') {
            hex = true;
            continue;
        }
        if (c == '-') {
            if (phase == kInteger)
                negative = true;
            else
                expNegative = true;
            continue;
        }
        if (c == '+') continue;
        if (c == '.') {
            if (phase != kInteger) {
                *next = q;
                return false;
            }
            phase = kFraction;
            continue;
        }
        if (c == 'e' || c == 'E') {  // never reached when hexadecimal: a digit then
            if (phase == kExponent) {
                *next = q;
                return false;
            }
            phase = kExponent;
            continue;
        }
        if (anyDigit) break;  // the first other character ends the number
        if (c == '\n' || IsStopLetter(c)) {
            *next = q;
            return false;
        }
        // Anything else before the first digit is passed over.
    }

    // A digit run that went past its limit stopped the loop on a digit.
    if (q < end && (hex ? HexValue(static_cast<unsigned char>(*q)) >= 0
                        : IsDecimal(static_cast<unsigned char>(*q)))) {
        *next = SkipDigits(q, end, hex);
        return false;
    }
    if (!anyDigit) {
        *next = q;
        return false;
    }

    double v = 0;
    if (hex) {
        for (int i = 0; i < nInt; ++i)
            v = v * 16 + HexValue(static_cast<unsigned char>(integer[i]));
        double weight = 0.1;
        for (int i = 0; i < nFrac; ++i, weight /= 10)
            v += HexValue(static_cast<unsigned char>(fraction[i])) * weight;
    } else {
        // integer '.' fraction 'e' [-] exponent, converted with correct
        // rounding and without the locale.
        char text[kMaxIntegerDigits + kMaxFractionDigits + kMaxExponentDigits + 8];
        int n = 0;
        if (nInt == 0) text[n++] = '0';
        std::memcpy(text + n, integer, static_cast<size_t>(nInt));
        n += nInt;
        if (nFrac > 0) {
            text[n++] = '.';
            std::memcpy(text + n, fraction, static_cast<size_t>(nFrac));
            n += nFrac;
        }
        if (nExp > 0) {
            text[n++] = 'e';
            if (expNegative) text[n++] = '-';
            std::memcpy(text + n, exponent, static_cast<size_t>(nExp));
            n += nExp;
        }
        std::from_chars_result r = std::from_chars(text, text + n, v, std::chars_format::general);
        if (r.ec == std::errc::result_out_of_range) {
            // Too large or too small for a double: the sign of the exponent
            // tells which.
            v = (nExp > 0 && expNegative) ? 0.0 : HUGE_VAL;
        } else if (r.ec != std::errc()) {
            v = 0;
        }
    }
    *value = negative ? -v : v;
    *next = q;
    return true;
}

}  // namespace mevix
