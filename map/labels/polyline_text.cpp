#include "map/labels/polyline_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

struct vec {
    double x = 0, y = 0;
};
vec operator+(vec a, vec b) {
    return {a.x + b.x, a.y + b.y};
}
vec operator-(vec a, vec b) {
    return {a.x - b.x, a.y - b.y};
}
vec operator*(double k, vec a) {
    return {k * a.x, k * a.y};
}
double dot(vec a, vec b) {
    return a.x * b.x + a.y * b.y;
}
double cross(vec a, vec b) {
    return a.x * b.y - a.y * b.x;
}
double length(vec a) {
    return std::sqrt(dot(a, a));
}
vec unit(vec a) {
    double l = length(a);
    return l > 0 ? (1.0 / l) * a : vec{};
}
bool same(vec a, vec b) {
    return a.x == b.x && a.y == b.y;
}

// Lines of a label: split at '\n' and '|', a '\r' before a separator dropped.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n' || c == '|') {
            if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

int text_width(HDC hdc, const std::string& s, size_t from, size_t n) {
    SIZE sz{0, 0};
    if (n == 0) return 0;
    GetTextExtentPoint32A(hdc, s.data() + from, static_cast<int>(n), &sz);
    return sz.cx;
}

int text_height(HDC hdc, const std::string& s) {
    SIZE sz{0, 0};
    GetTextExtentPoint32A(hdc, s.data(), static_cast<int>(s.size()), &sz);
    return sz.cy;
}

// The DC's text state for one label, restored when the label is done.
class label_state {
public:
    label_state(HDC hdc, const LOGFONTW& font) : hdc_(hdc), lf_(font) {
        lf_.lfEscapement = 0;
        lf_.lfOrientation = 0;
        // Underlines are drawn by the label code along each character's chord.
        underline_ = lf_.lfUnderline != 0;
        lf_.lfUnderline = 0;
        old_align_ = SetTextAlign(hdc, TA_BASELINE);
        old_mode_ = SetBkMode(hdc, TRANSPARENT);
        old_font_ = GetCurrentObject(hdc, OBJ_FONT);
        old_pen_ = GetCurrentObject(hdc, OBJ_PEN);
    }
    ~label_state() {
        SelectObject(hdc_, old_font_);
        SelectObject(hdc_, old_pen_);
        if (font_) DeleteObject(font_);
        if (pen_) DeleteObject(pen_);
        SetTextAlign(hdc_, old_align_);
        SetBkMode(hdc_, old_mode_);
    }
    // Selects a font turned to the escapement; false when it cannot be made.
    bool font(int escapement) {
        LOGFONTW lf = lf_;
        lf.lfEscapement = escapement;
        lf.lfOrientation = escapement;
        HFONT f = CreateFontIndirectW(&lf);
        if (!f) return false;
        SelectObject(hdc_, f);
        if (font_) DeleteObject(font_);
        font_ = f;
        return true;
    }
    void pen(int width) {
        HPEN p = CreatePen(PS_SOLID, width, GetTextColor(hdc_));
        SelectObject(hdc_, p);
        if (pen_) DeleteObject(pen_);
        pen_ = p;
    }
    bool underline() const { return underline_; }

private:
    HDC hdc_;
    LOGFONTW lf_;
    bool underline_ = false;
    UINT old_align_;
    int old_mode_;
    HGDIOBJ old_font_, old_pen_;
    HFONT font_ = nullptr;
    HPEN pen_ = nullptr;
};

void line(HDC hdc, vec a, vec b) {
    POINT p[2] = {{static_cast<LONG>(a.x), static_cast<LONG>(a.y)},
                  {static_cast<LONG>(b.x), static_cast<LONG>(b.y)}};
    Polyline(hdc, p, 2);
}

void one_per_vertex(HDC hdc, const POINT* pts, int count, const LOGFONTW& font,
                    const std::string& text) {
    label_state st(hdc, font);
    int esc = 0;
    int len = static_cast<int>(text.size());
    for (int i = 0; i + 1 < count && i < len; ++i) {
        esc = DirectionAngle(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
        if (!st.font(esc)) return;
        TextOutA(hdc, pts[i].x, pts[i].y, text.data() + i, 1);
    }
    if (len >= count) {
        if (!st.font(esc)) return;
        TextOutA(hdc, pts[count - 1].x, pts[count - 1].y, text.data() + (count - 1),
                 len - (count - 1));
    }
}

void leader_label(HDC hdc, const POINT* pts, int count, const LOGFONTW& font, std::string text,
                  bool underline_ends_at_anchor) {
    if (text.empty()) text.push_back(' ');
    if (count < 1) return;
    label_state st(hdc, font);
    if (!st.font(0)) return;
    int H = text_height(hdc, text);
    st.pen(1);
    POINT anchor = pts[0];
    if (count >= 2) {
        Polyline(hdc, pts, 2);
        anchor = pts[1];
    }
    std::vector<std::string> lines = split_lines(text);
    int W = 0;
    for (const std::string& l : lines)
        if (l.empty() || (l[0] != '<' && l[0] != '>' && l[0] != '^'))
            W = std::max(W, text_width(hdc, l, 0, l.size()));
    if (underline_ends_at_anchor) anchor.x -= W;
    int y1 = static_cast<int>(std::trunc(anchor.y - 0.2 * H));
    int y2 = static_cast<int>(std::trunc(y1 + 0.5 * H));
    int y_plain = y1, y_right = y2, y_left = y2;
    for (const std::string& l : lines) {
        char side = l.empty() ? 0 : l[0];
        if (side == '<' || side == '>' || side == '^') {
            std::string body = l.substr(1);
            int w = text_width(hdc, body, 0, body.size());
            if (side == '^') {
                TextOutA(hdc, anchor.x - w / 2, y_plain, body.data(),
                         static_cast<int>(body.size()));
                y_plain += H;
            } else if (side == '>') {
                TextOutA(hdc, anchor.x + W, y_right, body.data(), static_cast<int>(body.size()));
                y_right += H;
            } else {
                TextOutA(hdc, anchor.x - w, y_left, body.data(), static_cast<int>(body.size()));
                y_left += H;
            }
        } else {
            int w = text_width(hdc, l, 0, l.size());
            TextOutA(hdc, anchor.x + (W - w) / 2, y_plain, l.data(), static_cast<int>(l.size()));
            y_plain += H;
        }
    }
    POINT u[2] = {anchor, {anchor.x + W, anchor.y}};
    Polyline(hdc, u, 2);
}

// A piece of the path a text follows: a straight stretch of the polyline,
// or the rounded corner at an inner vertex (offset r, centre c, ends a, b).
struct piece {
    bool corner = false;
    vec from, to;
    double r = 0;
    vec c, a, b;
    double turn = 0;  // a corner's turn, radians
};

std::vector<piece> build_path(const std::vector<vec>& p, double h, double F) {
    auto straight = [](vec a, vec b) {
        piece s;
        s.from = a;
        s.to = b;
        return s;
    };
    std::vector<piece> path;
    path.push_back(straight(p[0], p[1]));
    size_t cur = 0;  // the current straight piece
    vec E = p[0], V = p[1];
    for (size_t j = 2; j < p.size(); ++j) {
        vec N = p[j];
        if (same(N, V)) continue;
        vec d1 = unit(V - E), d2 = unit(N - V);
        if (same(V, E) || (d1.x == -d2.x && d1.y == -d2.y)) {
            path[cur].to = N;
            V = N;
            continue;
        }
        double den = d1.x + d2.x;
        double u = den == 0 ? 0 : (d1.y - d2.y) / den;
        double r = u > 0 ? F : -h;
        double s = u * r;
        vec q{d2.y, -d2.x};
        vec C = V + r * (q + u * d2);
        vec A = V - s * d1, B = V + s * d2;
        if (length(V - E) <= s) {
            path[cur].to = N;
            V = N;
            continue;
        }
        if (s >= length(N - V)) continue;  // N passed over, V stays
        path[cur].to = A;
        piece corner;
        corner.corner = true;
        corner.r = r;
        corner.c = C;
        corner.a = A;
        corner.b = B;
        corner.turn = std::acos(std::clamp(dot(d1, d2), -1.0, 1.0));
        path.push_back(corner);
        path.push_back(straight(B, N));
        cur = path.size() - 1;
        E = B;
        V = N;
    }
    return path;
}

vec normal_of(vec from, vec to) {
    vec d = to - from;
    double l = length(d);
    return l > 0 ? vec{d.y / l, -d.x / l} : vec{};
}

// Finds Q at distance L from S on piece k (offset o); false when none.
bool point_on(const piece& pc, double o, vec S, double L, bool is_current, vec& Q, vec& dir) {
    if (!pc.corner) {
        vec n = normal_of(pc.from, pc.to);
        vec P = pc.from + o * n, R = pc.to + o * n;
        vec D = R - P;
        double dd = dot(D, D);
        dir = unit(D);
        if (dd == 0) return false;
        double b = dot(D, P - S);
        double disc = b * b - dd * (dot(P - S, P - S) - L * L);
        if (disc < 0) return false;
        double t = (std::sqrt(disc) - b) / dd;
        if (t < 0 || t > 1) return false;
        Q = P + t * D;
        return true;
    }
    double ro = pc.r - o, rho = std::fabs(ro);
    vec U1 = pc.c + rho * unit(pc.a - pc.c), U2 = pc.c + rho * unit(pc.b - pc.c);
    dir = unit(U2 - U1);
    double px = 2 * rho * (S.x - pc.c.x), py = 2 * rho * (S.y - pc.c.y);
    double e = L * L - rho * rho - dot(S - pc.c, S - pc.c);
    double delta = px * px - (e - py) * (e + py);
    if (delta < 0 || e == py) return false;
    for (double sign : {-1.0, 1.0}) {
        double tau = (-px + sign * std::sqrt(delta)) / (e - py);
        double th = 2 * std::atan(tau);
        vec cand = pc.c + rho * vec{std::sin(th), std::cos(th)};
        if (ro * cross(U2 - U1, U1 - cand) > 0) continue;
        if (is_current && ro * cross(cand - U1, U1 - S) > 0) continue;
        Q = cand;
        return true;
    }
    return false;
}

// One drawing step of a text along a polyline: a character (or the rest of
// a line) with its origin, its font's escapement, its width and the chord
// it covers.
struct glyph_step {
    int esc = 1;
    vec org, from, to;
    vec dir;  // unit direction of the chord
    double width = 0;
    bool rest = false;       // the rest of a line, past the end of the path
    bool after_turn = false;  // past more than a right angle of turns
    size_t line = 0, first = 0, count = 0;
};

// The lower two fifths of a glyph's cell, a pixel inside each side: the
// layout spaces glyphs at half their height (round a corner too), so
// neighbours whose such boxes overlap are drawn into each other.
std::array<vec, 4> ink_box(const glyph_step& g, int H) {
    double inset = std::min(1.0, g.width / 4);
    vec up{g.dir.y, -g.dir.x};
    vec a = g.org + inset * g.dir, b = g.org + (g.width - inset) * g.dir;
    double top = 0.4 * H;
    return {a, b, b + top * up, a + top * up};
}

bool boxes_overlap(const std::array<vec, 4>& p, const std::array<vec, 4>& q) {
    for (const std::array<vec, 4>* box : {&p, &q}) {
        for (int e = 0; e < 2; ++e) {
            vec edge = (*box)[e + 1] - (*box)[e];
            vec axis{-edge.y, edge.x};
            double p_lo = 1e300, p_hi = -1e300, q_lo = 1e300, q_hi = -1e300;
            for (const vec& v : p) p_lo = std::min(p_lo, dot(v, axis)), p_hi = std::max(p_hi, dot(v, axis));
            for (const vec& v : q) q_lo = std::min(q_lo, dot(v, axis)), q_hi = std::max(q_hi, dot(v, axis));
            if (p_hi <= q_lo || q_hi <= p_lo) return false;
        }
    }
    return true;
}

// Lays a text out along a polyline (placement type 0); the steps are drawn
// by the caller.  The fonts turned to each step's direction are selected
// while laying out, as the widths of later lines are measured with them.
// False when nothing is to be drawn.
bool lay_out_along(HDC hdc, label_state& st, const POINT* pts, int count, const std::string& text,
                   int H, std::vector<glyph_step>& steps, bool& single_point) {
    int angle = 1;  // the escapement-0 font counts as the font of angle 1
    std::vector<vec> p;
    for (int i = 0; i < count; ++i) {
        vec v{static_cast<double>(pts[i].x), static_cast<double>(pts[i].y)};
        if (p.empty() || !same(p.back(), v)) p.push_back(v);
    }
    std::vector<std::string> lines = split_lines(text);
    int m = static_cast<int>(lines.size());
    single_point = p.size() == 1;
    if (single_point) return true;
    int h = H / 2;
    double F = h + m * H;
    std::vector<piece> path = build_path(p, h, F);
    for (int li = 0; li < m; ++li) {
        const std::string& l = lines[li];
        double o = (m - 1 - li) * H;
        size_t first = 0;
        while (first + 1 < path.size() &&
               (path[first].corner || length(path[first].to - path[first].from) == 0))
            ++first;
        vec S = path[0].from + o * normal_of(path[first].from, path[first].to);
        size_t current = 0;
        double turned = 0;  // how far the path has turned up to the glyph
        // Widths of the line's prefixes, measured in one pass.
        std::vector<INT> prefix(l.size() + 1, 0);
        GetTextExtentExPointA(hdc, l.data(), static_cast<int>(l.size()), -1, nullptr,
                              prefix.data() + 1, nullptr);
        for (size_t c = 0; c < l.size(); ++c) {
            double w = prefix[c + 1] + 1 - prefix[c];
            double L = w;
            const piece& cp = path[current];
            if (cp.corner && cp.r - o > 0) L = w * (cp.r - o) / (cp.r - o - H / 2.0);
            vec Q, dir;
            bool found = false;
            for (size_t k = current; k < path.size(); ++k) {
                if (point_on(path[k], o, S, L, k == current, Q, dir)) {
                    for (size_t t = current + 1; t <= k; ++t) turned += path[t].turn;
                    current = k;
                    found = true;
                    break;
                }
            }
            bool rest = !found;
            double wp = w;
            if (rest) {
                for (size_t t = current + 1; t < path.size(); ++t) turned += path[t].turn;
                wp = text_width(hdc, l, c, l.size() - c);
                Q = S + wp * dir;
            }
            vec chord = Q - S;
            double cl = length(chord);
            if (cl > 0) {
                int esc = DirectionAngle(S.x, S.y, Q.x, Q.y);
                if (esc != angle) {
                    if (!st.font(esc)) return false;
                    angle = esc;
                }
                glyph_step g;
                g.esc = esc;
                g.dir = unit(chord);
                g.org = S + ((cl - wp) / 2) * g.dir;
                g.from = S;
                g.to = Q;
                g.width = wp;
                g.line = static_cast<size_t>(li);
                g.first = c;
                g.count = rest ? l.size() - c : 1;
                g.rest = rest && g.count > 1;
                g.after_turn = turned > M_PI / 2 + 1e-9;
                steps.push_back(g);
            }
            S = Q;
            if (rest) break;
        }
    }
    return true;
}

// Whether two glyphs of one line, next to each other or one apart, are
// drawn into each other (the path turns too sharply for the text), or a
// curved path is too short for its text.
bool glyphs_collide(const std::vector<glyph_step>& steps, int H) {
    for (size_t i = 0; i < steps.size(); ++i) {
        // A curve (a path turning by more than a right angle) too short for
        // its text: the rest would run straight off the curve.
        if (steps[i].rest && steps[i].after_turn) return true;
        std::array<vec, 4> a = ink_box(steps[i], H);
        for (size_t j = i + 1; j < steps.size() && j <= i + 2; ++j) {
            if (steps[j].line != steps[i].line) break;
            if (boxes_overlap(a, ink_box(steps[j], H))) return true;
        }
    }
    return false;
}

void along_polyline(HDC hdc, const POINT* pts, int count, const LOGFONTW& font,
                    const std::string& text, std::vector<GlyphBox>* boxes) {
    if (text.empty() || count < 1) return;
    label_state st(hdc, font);
    if (!st.font(0)) return;
    int H = text_height(hdc, text);
    st.pen(std::max(1, H / 10));
    std::vector<std::string> lines = split_lines(text);
    int m = static_cast<int>(lines.size());
    std::vector<glyph_step> steps;
    bool single_point = false;
    if (!lay_out_along(hdc, st, pts, count, text, H, steps, single_point)) return;
    if (single_point) {
        if (boxes) return;
        vec p0{static_cast<double>(pts[0].x), static_cast<double>(pts[0].y)};
        if (!st.font(0)) return;
        for (int i = 0; i < m; ++i) {
            int x = static_cast<int>(p0.x), y = static_cast<int>(p0.y) - (m - 1 - i) * H;
            const std::string& l = lines[i];
            TextOutA(hdc, x, y, l.data(), static_cast<int>(l.size()));
            if (st.underline()) {
                int w = text_width(hdc, l, 0, l.size());
                if (i + 1 < m)
                    w = std::max(w, text_width(hdc, lines[i + 1], 0, lines[i + 1].size()));
                line(hdc, {double(x), double(y)}, {double(x + w), double(y)});
            }
        }
        return;
    }
    // A path that turns so sharply that neighbouring glyphs would be drawn
    // into each other gets no label rather than a garbled one.
    if (glyphs_collide(steps, H)) return;
    if (boxes) {
        for (const glyph_step& g : steps) {
            std::array<vec, 4> b = ink_box(g, H);
            GlyphBox out;
            for (int k = 0; k < 4; ++k) out.corner[k] = {b[k].x, b[k].y};
            boxes->push_back(out);
        }
        return;
    }
    if (!st.font(0)) return;
    int angle = 1;
    for (const glyph_step& g : steps) {
        if (g.esc != angle) {
            if (!st.font(g.esc)) return;
            angle = g.esc;
        }
        const std::string& l = lines[g.line];
        TextOutA(hdc, static_cast<int>(g.org.x), static_cast<int>(g.org.y), l.data() + g.first,
                 static_cast<int>(g.count));
        if (st.underline()) line(hdc, g.from, g.to);
    }
}

}  // namespace

int DirectionAngle(double x1, double y1, double x2, double y2) {
    double dx = x2 - x1, dy = y2 - y1;
    double len = std::sqrt(dx * dx + dy * dy);
    if (len == 0) return 0;
    double a = std::acos(std::clamp(dx / len, -1.0, 1.0));
    double angle = dy < 0 ? a : 2 * M_PI - a;
    int t = static_cast<int>(std::trunc(angle / M_PI * 1800));
    if (t < 0) t = -t;
    if (t == 0 || t == 3600) t = 1;
    return t;
}

void DrawPolylineText(HDC hdc, const POINT* points, int count, const LOGFONTW& font,
                      const std::string& text, int type) {
    if (!hdc || !points || count <= 0) return;
    switch (type) {
        case 0:
            along_polyline(hdc, points, count, font, text, nullptr);
            break;
        case 1:
            one_per_vertex(hdc, points, count, font, text);
            break;
        case 2:
            leader_label(hdc, points, count, font, text, false);
            break;
        case 3:
            leader_label(hdc, points, count, font, text, true);
            break;
        default:
            break;
    }
}

std::vector<GlyphBox> TextAlongPolylineBoxes(HDC hdc, const POINT* points, int count,
                                             const LOGFONTW& font, const std::string& text) {
    std::vector<GlyphBox> boxes;
    if (hdc && points && count > 0) along_polyline(hdc, points, count, font, text, &boxes);
    return boxes;
}
