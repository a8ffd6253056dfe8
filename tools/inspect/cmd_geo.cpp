// geo, local, utm: the coordinate transformation of a city file, through
// its COM interfaces.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "map/coords/coord_transform.h"
#include "platform/com/com_error.h"
#include "storage/base_file.h"
#include "tools/inspect/inspect.h"
#include "util/exception.h"
#include "util/utf8.h"

namespace norv_inspect {
namespace {

using NorvCore::IMapCoordinateTransformationGeoPtr;
using NorvCore::IMapCoordinateTransformationUTMPtr;
using NorvCore::IMapPointPtr;

// The whole text must be one finite number. strtod has to stop exactly at the end of the string,
// so "12.5x" is refused, and so is text with a zero byte inside, where end falls short of size().
double parse_double(const std::string& text) {
    // strtod sets errno on a range error but does not clear it on success; a stale ERANGE would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(d))
        usage_error("invalid number: " + text);
    return d;
}

// The file is closed on return and only the transformation goes on to the caller. The false makes
// the smart pointer take over the reference it is given without adding one.
IMapCoordinateTransformationGeoPtr open_transformation(const context& ctx) {
    NorvData::base_file file(unicore::from_utf8(ctx.args.at(0)));
    IMapCoordinateTransformationGeoPtr t(
        NorvUtil::ParseProjectionText(NorvUtil::projection_record(file.options())), false);
    if (!t) throw unicore::exception("no coordinate transformation");
    return t;
}

IMapPointPtr input_point(const context& ctx) {
    double x = parse_double(ctx.args.at(1)), y = parse_double(ctx.args.at(2));
    return IMapPointPtr(NorvUtil::MapPointFromXY(x, y), false);
}

// Only failure codes throw; other success codes such as S_FALSE pass as S_OK does.
void check(HRESULT hr) {
    if (FAILED(hr)) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        throw unicore::exception(std::string("coordinate transformation failed: ") + code);
    }
}

// Formats twice: the first call only measures, the second writes. 12.5 with 3 decimals measures 6
// characters, gets a buffer of 7 for the terminating zero, and is cut back to "12.500".
std::string fixed_decimals(double v, int decimals) {
    int n = std::snprintf(nullptr, 0, "%.*f", decimals, v);
    if (n < 0) throw std::runtime_error("cannot format a number");
    std::string text(std::size_t(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.*f", decimals, v);
    text.resize(std::size_t(n));
    return text;
}

void print_point(context& ctx, NorvCore::IMapPoint* p, int decimals) {
    double x = 0, y = 0;
    check(p->get_X(&x));
    check(p->get_Y(&y));
    // Printed whole, however many digits the values have (1e308 has 309).
    ctx.out << fixed_decimals(x, decimals) << " " << fixed_decimals(y, decimals);
}

int cmd_geo(context& ctx) {
    expect_args(ctx, 3, "geo FILE X Y");
    IMapCoordinateTransformationGeoPtr t = open_transformation(ctx);
    IMapPointPtr geo;
    // The temporary input point lives until the end of the full expression, so it outlasts the
    // call.
    check(t->LocalToGeo(input_point(ctx), &geo));
    print_point(ctx, geo, 7);
    ctx.out << "\n";
    return 0;
}

int cmd_local(context& ctx) {
    expect_args(ctx, 3, "local FILE LON LAT");
    IMapCoordinateTransformationGeoPtr t = open_transformation(ctx);
    IMapPointPtr local;
    check(t->GeoToLocal(input_point(ctx), &local));
    print_point(ctx, local, 3);
    ctx.out << "\n";
    return 0;
}

int cmd_utm(context& ctx) {
    expect_args(ctx, 3, "utm FILE X Y");
    // This conversion asks the object for its UTM interface and gives null if it has none, hence a
    // second test after the one in open_transformation.
    IMapCoordinateTransformationUTMPtr t(open_transformation(ctx));
    if (!t) throw unicore::exception("no coordinate transformation");
    BSTR zone = nullptr;
    check(t->get_Zone(&zone));
    // The zone string belongs to the caller: it is copied before SysFreeString, and zone must not
    // be read after that.
    std::string zone_text = unicore::to_utf8(bstr_view(zone));
    SysFreeString(zone);
    IMapPointPtr utm;
    check(t->LocalToUTM(input_point(ctx), &utm));
    ctx.out << zone_text << " ";
    print_point(ctx, utm, 3);
    ctx.out << "\n";
    return 0;
}

NORV_INSPECT_COMMAND("geo", cmd_geo, "geo FILE X Y");
NORV_INSPECT_COMMAND("local", cmd_local, "local FILE LON LAT");
NORV_INSPECT_COMMAND("utm", cmd_utm, "utm FILE X Y");

}  // namespace
}  // namespace norv_inspect
