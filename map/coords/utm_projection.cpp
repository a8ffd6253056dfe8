/*
 * Turns the well-known text of a projected system into the constants of one UTM zone and uses them
 * to convert in both directions. parse cuts the text into a flat token list, looks for keywords in
 * it and fills the ellipsoid and zone fields; a default-constructed UtmProjection lacks these and
 * cannot convert. forward and inverse are closed series without iteration and share meridian_arc
 * for the distance from the equator. They only read the fields, so one parsed object serves
 * repeated calls.
 */
#include "map/coords/utm_projection.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "util/exception.h"

namespace NorvUtil {
namespace {

[[noreturn]] void invalid() {
    throw unicore::exception("Invalid format!");
}

bool is_separator(char c) {
    return c == ' ' || c == '[' || c == ']' || c == ',' || c == '\n' || c == '\r' || c == '\t' ||
           c == '"';
}

// Splits at the separators and drops empty tokens; a quoted text is one
// token with its spaces and brackets, so names such as "WGS 84" stay whole.
std::vector<std::string> tokens_of(std::string_view text) {
    // SPHEROID["WGS 84",6378137,298.257223563] gives four tokens: SPHEROID, WGS 84, 6378137 and
    // 298.257223563.
    std::vector<std::string> tokens;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            if (!current.empty()) tokens.push_back(std::move(current));
            current.clear();
            std::size_t end = text.find('"', i + 1);
            if (end == std::string_view::npos) end = text.size();
            std::string quoted(text.substr(i + 1, end - i - 1));
            if (!quoted.empty()) tokens.push_back(std::move(quoted));
            i = end;
            continue;
        }
        if (is_separator(c)) {
            if (!current.empty()) tokens.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) tokens.push_back(std::move(current));
    return tokens;
}

double number_of(const std::string& token) {
    char* end = nullptr;
    double d = std::strtod(token.c_str(), &end);
    // strtod has to use up the whole token, so 12m fails; it also accepts words such as inf and
    // nan, which the finite test turns away.
    if (token.empty() || end != token.c_str() + token.size() || !std::isfinite(d)) invalid();
    return d;
}

bool contains_utm(std::string_view name) {
    for (std::size_t i = 0; i + 3 <= name.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) == 'U' &&
            std::toupper(static_cast<unsigned char>(name[i + 1])) == 'T' &&
            std::toupper(static_cast<unsigned char>(name[i + 2])) == 'M')
            return true;
    return false;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The zone and hemisphere of a UTM system's name: "..._43N" or "... 43S".
void parse_zone(std::string_view name, UtmProjection& p) {
    if (!contains_utm(name)) invalid();
    std::size_t cut = name.find_last_of("_ ");
    std::string_view suffix = cut == std::string_view::npos ? name : name.substr(cut + 1);
    std::size_t digits = 0;
    while (digits < suffix.size() && std::isdigit(static_cast<unsigned char>(suffix[digits])))
        ++digits;
    // Exactly one character may follow the digits, which also makes suffix[digits] below a valid
    // index; 43N has two digits and length three.
    if (digits == 0 || digits > 2 || suffix.size() != digits + 1) invalid();
    char hemisphere = suffix[digits];
    if (hemisphere != 'N' && hemisphere != 'S') invalid();
    int zone = std::atoi(std::string(suffix.substr(0, digits)).c_str());
    if (zone < 1 || zone > 60) invalid();
    p.zone = zone;
    p.south = hemisphere == 'S' ? 1 : 0;
    // Zones are six degrees wide and counted eastward from 180 west: zone 43 gives 6 * 43 - 183 =
    // 75 degrees east.
    p.lambda0 = (6.0 * zone - 183.0) * M_PI / 180.0;
    p.false_northing = p.south ? 10000000.0 : 0.0;
}

}  // namespace

UtmProjection UtmProjection::parse(std::string_view text) {
    UtmProjection p;
    std::vector<std::string> t = tokens_of(text);
    bool have_spheroid = false, have_projcs = false;
    // Brackets are gone by now, so a keyword's values are found by their position after it, and
    // unknown tokens are passed over. The order of the sections does not matter, and a repeated
    // one overwrites the earlier values.
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == "SPHEROID") {
            if (i + 3 >= t.size()) invalid();
            p.spheroid = t[i + 1];
            p.a = number_of(t[i + 2]);
            double rf = number_of(t[i + 3]);
            // A sphere (0) or a flattening of 1 or more is no UTM ellipsoid.
            if (!(p.a > 0) || !(rf > 1)) invalid();
            p.f = 1.0 / rf;
            p.b = (1.0 - p.f) * p.a;
            p.e2 = 2.0 * p.f - p.f * p.f;
            p.ep2 = p.e2 / (1.0 - p.e2);
            have_spheroid = true;
            // Together with the loop's increment this steps past the three values, so the
            // ellipsoid name is not taken for a keyword.
            i += 3;
        } else if (t[i] == "PROJCS") {
            if (i + 1 >= t.size()) invalid();
            parse_zone(t[i + 1], p);
            have_projcs = true;
            i += 1;
        } else if (t[i] == "PROJECTION") {
            if (i + 1 >= t.size() || !equal_nocase(t[i + 1], "Transverse_Mercator")) invalid();
            i += 1;
        }
    }
    if (!have_spheroid || !have_projcs) invalid();
    return p;
}

// Length of the meridian from the equator to phi on the ellipsoid, before the scale k0. It is odd
// in phi, so southern latitudes give negative lengths and phi = 0 gives 0.
double UtmProjection::meridian_arc(double phi) const {
    const double e4 = e2 * e2, e6 = e4 * e2;
    return a * ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * phi -
                (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024) * std::sin(2 * phi) +
                (15 * e4 / 256 + 45 * e6 / 1024) * std::sin(4 * phi) -
                (35 * e6 / 3072) * std::sin(6 * phi));
}

void UtmProjection::forward(double lambda, double phi, double& easting, double& northing) const {
    const double sin_phi = std::sin(phi), cos_phi = std::cos(phi), tan_phi = std::tan(phi);
    const double N = a / std::sqrt(1 - e2 * sin_phi * sin_phi);
    const double T = tan_phi * tan_phi;
    const double C = ep2 * cos_phi * cos_phi;
    // Longitude difference from the central meridian, shortened by the cosine of the latitude. On
    // that meridian A is 0, so easting is exactly 500000 and northing is the scaled arc plus the
    // false northing.
    const double A = (lambda - lambda0) * cos_phi;
    const double A2 = A * A, A3 = A2 * A, A4 = A3 * A, A5 = A4 * A, A6 = A5 * A;
    easting =
        k0 * N * (A + (1 - T + C) * A3 / 6 + (5 - 18 * T + T * T + 72 * C - 58 * ep2) * A5 / 120) +
        false_easting;
    northing = k0 * (meridian_arc(phi) - meridian_arc(0) +
                     N * tan_phi *
                         (A2 / 2 + (5 - T + 9 * C + 4 * C * C) * A4 / 24 +
                          (61 - 58 * T + T * T + 600 * C - 330 * ep2) * A6 / 720)) +
               false_northing;
}

void UtmProjection::inverse(double easting, double northing, double& lambda, double& phi) const {
    const double x = easting - false_easting;
    const double y = northing - false_northing;
    const double e4 = e2 * e2, e6 = e4 * e2;
    // mu is the arc length divided by the factor of phi in meridian_arc; both must use the same
    // terms, or inverse no longer undoes forward.
    const double mu = (meridian_arc(0) + y / k0) / (a * (1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256));
    const double r = std::sqrt(1 - e2);
    const double e1 = (1 - r) / (1 + r);
    const double e1_2 = e1 * e1, e1_3 = e1_2 * e1, e1_4 = e1_3 * e1;
    // Footpoint latitude: the latitude on the central meridian that has this northing. The steps
    // below correct it for the distance x from that meridian; for x = 0, D is 0 and the results
    // are phi1 and lambda0.
    const double phi1 = mu + (3 * e1 / 2 - 27 * e1_3 / 32) * std::sin(2 * mu) +
                        (21 * e1_2 / 16 - 55 * e1_4 / 32) * std::sin(4 * mu) +
                        (151 * e1_3 / 96) * std::sin(6 * mu) +
                        (1097 * e1_4 / 512) * std::sin(8 * mu);
    const double sin1 = std::sin(phi1), cos1 = std::cos(phi1), tan1 = std::tan(phi1);
    const double C1 = ep2 * cos1 * cos1;
    const double T1 = tan1 * tan1;
    const double w = 1 - e2 * sin1 * sin1;
    const double N1 = a / std::sqrt(w);
    const double R1 = a * (1 - e2) / std::pow(w, 1.5);
    const double D = x / (N1 * k0);
    const double D2 = D * D, D3 = D2 * D, D4 = D3 * D, D5 = D4 * D, D6 = D5 * D;
    phi =
        phi1 - (N1 * tan1 / R1) *
                   (D2 / 2 - (5 + 3 * T1 + 10 * C1 - 4 * C1 * C1 - 9 * ep2) * D4 / 24 +
                    (61 + 90 * T1 + 298 * C1 + 45 * T1 * T1 - 252 * ep2 - 3 * C1 * C1) * D6 / 720);
    lambda = lambda0 + (D - (1 + 2 * T1 + C1) * D3 / 6 +
                        (5 - 2 * C1 + 28 * T1 - 3 * C1 * C1 + 8 * ep2 + 24 * T1 * T1) * D5 / 120) /
                           cos1;
}

// The zone has no leading zero, so zone 5 south reads 5S.
std::string UtmProjection::zone_text() const {
    return std::to_string(zone) + (south ? "S" : "N");
}

}  // namespace NorvUtil
