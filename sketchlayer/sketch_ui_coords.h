// Coordinates in degrees, minutes and seconds as the coordinate fields of the
// properties dialog show them: a hemisphere letter, a space, degrees (2
// digits, or 3 for longitudes on maps past 99 degrees east), "°", a space,
// two digits of minutes, "'", a space, seconds with two decimals and a
// closing double quote: N 55° 45' 21.50".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sketch {

inline constexpr const char* kCoordErrorCaption = "Ошибка ввода координат";
inline constexpr const char* kCoordWarningCaption = "Предупреждение";
inline constexpr const char* kUnknownAddressQuestion =
    "Введен несуществующий адрес.\nПродолжить сохранение?";
inline constexpr const char* kOutOfMapQuestion =
    "Координаты объекта выходят за пределы карты.\nПродолжить сохранение?";

// The masked edit's mask of a longitude field with 2 or 3 degree digits
// (the latitude field always has the 2-digit one).
std::string CoordMask(int degree_digits);
// The message shown when a field does not fit its mask.
std::string CoordFormatError(int degree_digits);

// The field text of a latitude or longitude in degrees.  The value is rounded
// to hundredths of a second first, so that a carry reaches the minutes and
// degrees (59.995" is the next minute's 00.00", never 60.00"; 9.995" is
// 10.00", never 010.00").  Values past the poles or the date line are shown
// at the bound; a value that is not a number is shown as 0.
std::string FormatCoord(double value, bool is_longitude, int degree_digits = 2);

// The value of a field text; none when the text does not fit the mask (a
// blank or a letter where a digit belongs, a wrong hemisphere letter),
// when minutes or seconds reach 60, or when the value is past 90 degrees
// of latitude or 180 of longitude.
std::optional<double> ParseCoord(std::string_view text, bool is_longitude, int degree_digits = 2);

// 3 when the object's longitude or the east edge of the map (its longitude
// at the extent's maximum x) is past 99 degrees, else 2.
int DetectDegreeDigits(double object_longitude, double map_east_longitude);

}  // namespace sketch
