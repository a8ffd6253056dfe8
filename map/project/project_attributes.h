// Reading attribute values of the project description: integers as leading
// blanks, an optional sign and the decimal digits up to the first other
// character (0 without digits); floating-point numbers likewise with an
// optional fraction and exponent; booleans "true", "yes" and "1" in any case
// (anything else false).  An absent attribute keeps the caller's value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace unicore {
class ElementNode;
}

int32_t ParseProjectInt(std::string_view text);
double ParseProjectDouble(std::string_view text);

void ReadIntAttribute(const unicore::ElementNode& e, std::string_view name, int32_t* value);
void ReadDoubleAttribute(const unicore::ElementNode& e, std::string_view name, double* value);
void ReadTextAttribute(const unicore::ElementNode& e, std::string_view name, std::string* value);
bool GetBoolAttribute(const unicore::ElementNode& e, std::string_view name, bool fallback);
// Element names of the description compare without regard to ASCII case.
bool ElementNameIs(const std::string& name, std::string_view wanted);
