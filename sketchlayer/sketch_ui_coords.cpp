#include "sketchlayer/sketch_ui_coords.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace sketch {

namespace {

constexpr std::string_view kDegreeSign = "°";  // two bytes in UTF-8

std::string padded(std::int64_t v, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(v));
    return buf;
}

// Reads exactly n decimal digits at pos, moving pos on.
bool digits(std::string_view s, std::size_t& pos, int n, int& out) {
    if (pos + static_cast<std::size_t>(n) > s.size()) return false;
    out = 0;
    for (int i = 0; i < n; ++i) {
        char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    pos += n;
    return true;
}

bool literal(std::string_view s, std::size_t& pos, std::string_view lit) {
    if (s.substr(pos, lit.size()) != lit) return false;
    pos += lit.size();
    return true;
}

}  // namespace

std::string CoordMask(int degree_digits) {
    return degree_digits == 3 ? "L 000° 00' 00.00\"" : "L 00° 00' 00.00\"";
}

std::string CoordFormatError(int degree_digits) {
    std::string s = "Координаты введены неверно. Требуемый формат:\n";
    if (degree_digits == 3)
        s += "Широта:   N|S  XX° XX' XX.XX\"\nДолгота:  E|W XXX° XX' XX.XX\"";
    else
        s += "Широта:   N|S XX° XX' XX.XX\"\nДолгота:  E|W XX° XX' XX.XX\"";
    return s;
}

std::string FormatCoord(double value, bool is_longitude, int degree_digits) {
    const double bound = is_longitude ? 180.0 : 90.0;
    if (std::isnan(value)) value = 0;
    if (value > bound) value = bound;
    if (value < -bound) value = -bound;
    bool negative = value < 0;
    // Whole hundredths of a second, rounded once: every field below follows
    // from this one number, so a carry can never leave 60 seconds or minutes.
    // The nudge of a millionth of a hundredth makes a decimal half (9.995",
    // stored a hair below) round up as written, far above the noise of the
    // product and far below anything shown.
    auto total = static_cast<std::int64_t>(std::llround(std::fabs(value) * 360000.0 + 1e-6));
    if (total == 0) negative = false;  // -0.000001 is shown as 0, not as W/S 0
    std::int64_t degrees = total / 360000;
    std::int64_t minutes = total % 360000 / 6000;
    std::int64_t hundredths = total % 6000;
    std::string hemisphere = is_longitude ? (negative ? "W " : "E ") : (negative ? "S " : "N ");
    int width = is_longitude && degree_digits == 3 ? 3 : 2;
    return hemisphere + padded(degrees, width) + std::string(kDegreeSign) + " " +
           padded(minutes, 2) + "' " + padded(hundredths / 100, 2) + "." +
           padded(hundredths % 100, 2) + "\"";
}

std::optional<double> ParseCoord(std::string_view text, bool is_longitude, int degree_digits) {
    if (text.empty()) return std::nullopt;
    char h = text[0];
    bool positive;
    if (is_longitude) {
        if (h != 'E' && h != 'W') return std::nullopt;
        positive = h == 'E';
    } else {
        if (h != 'N' && h != 'S') return std::nullopt;
        positive = h == 'N';
    }
    std::size_t pos = 1;
    int deg = 0, min = 0, sec = 0, frac = 0;
    int width = is_longitude && degree_digits == 3 ? 3 : 2;
    if (!literal(text, pos, " ") || !digits(text, pos, width, deg) ||
        !literal(text, pos, kDegreeSign) || !literal(text, pos, " ") ||
        !digits(text, pos, 2, min) || !literal(text, pos, "' ") || !digits(text, pos, 2, sec) ||
        !literal(text, pos, ".") || !digits(text, pos, 2, frac) || !literal(text, pos, "\"") ||
        pos != text.size())
        return std::nullopt;
    if (min >= 60 || sec >= 60) return std::nullopt;
    double value = deg + min / 60.0 + (sec + frac / 100.0) / 3600.0;
    if (value > (is_longitude ? 180.0 : 90.0)) return std::nullopt;
    return positive ? value : -value;
}

int DetectDegreeDigits(double object_longitude, double map_east_longitude) {
    auto past = [](double v) { return std::isfinite(v) && std::trunc(std::fabs(v)) > 99; };
    return past(object_longitude) || past(map_east_longitude) ? 3 : 2;
}

}  // namespace sketch
