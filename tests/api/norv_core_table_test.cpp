// The SDK header against the library's reference text (tests/api/data/
// norv_core_reference.md), read here on its own: every interface's IID, base,
// members in vtable order (the slot of each member as the compiler laid it
// out) and parameter types; the enumerations, events, classes and the
// registration entries; and the table the header is generated from, member
// by member, for parameter names, defaults and help texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "api/sdk/norv_core.h"
#include "api/type_library.h"
#include "util/utf8.h"

namespace norv_core_table_test {

// ---- The compiled side -------------------------------------------------------

template <class T>
std::string name_of() {
    // An interface or enumeration without a specialisation still compiles but yields "?", which
    // shows up as a token mismatch in the tests instead of a build error.
    return "?";
}
template <>
std::string name_of<IUnknown>() {
    return "IUnknown";
}
template <>
std::string name_of<IFontDisp>() {
    return "IFontDisp";
}

// The layout list is included twice with different macro bodies. This first pass only produces the
// name_of specialisations, which must exist before token<T> is instantiated for those types in
// compiled().
#define NORV_CORE_INTERFACE(I, B) \
    template <>                   \
    std::string name_of<NorvCore::I>() { return #I; }
#define NORV_CORE_ENUM(E) \
    template <>           \
    std::string name_of<NorvCore::E>() { return #E; }
// The remaining entry kinds expand to nothing in this pass, but they still need definitions, or
// their lines in the list would be left as unknown identifiers.
#define NORV_CORE_SLOT(I, M)
#define NORV_CORE_ENUM_VALUE(E, V)
#define NORV_CORE_EVENTS(E)
#define NORV_CORE_DISPID(E, M)
#define NORV_CORE_CLASS(C)
#include "api/sdk/norv_core_layout.inc"
#undef NORV_CORE_INTERFACE
#undef NORV_CORE_ENUM
#undef NORV_CORE_SLOT
#undef NORV_CORE_ENUM_VALUE
#undef NORV_CORE_EVENTS
#undef NORV_CORE_DISPID
#undef NORV_CORE_CLASS

// A parameter type as a token: widths for scalars (DATE is a double,
// OLE_HANDLE and OLE_COLOR are 32-bit unsigned), names for strings,
// variants, arrays, device contexts, interfaces and enumerations.
template <class T>
struct token {
    static std::string get() {
        // The order of the tests matters: VARIANT is itself a class type, so it must be matched
        // before the general class and enumeration branch, which would look it up in name_of and
        // give "?".
        if constexpr (std::is_same_v<T, int32_t>) return "int32";
        else if constexpr (std::is_same_v<T, uint32_t>) return "uint32";
        else if constexpr (std::is_same_v<T, int16_t>) return "int16";
        else if constexpr (std::is_same_v<T, double>) return "double";
        else if constexpr (std::is_same_v<T, VARIANT>) return "VARIANT";
        else if constexpr (std::is_class_v<T> || std::is_enum_v<T>) return name_of<T>();
        else return "?";
    }
};
// Each pointer level adds one star, so an interface pointer gives "IDevPoint*", an out parameter
// for it "IDevPoint**", and int32_t* gives "int32*".
template <class T>
struct token<T*> {
    static std::string get() { return token<T>::get() + "*"; }
};
// A full specialisation wins over the T* one. Without it a BSTR would come out as "?*"; with it,
// an out parameter of that type reads "BSTR*".
template <>
struct token<char16_t*> {
    static std::string get() { return "BSTR"; }
};
// Like BSTR, this stops the recursion one level early, since SAFEARRAY has no name_of
// specialisation and would otherwise give "?*".
template <>
struct token<SAFEARRAY*> {
    static std::string get() { return "SAFEARRAY*"; }
};
template <>
struct token<HDC> {
    static std::string get() { return "HDC"; }
};

// The parameter types are deduced from the member pointer, so the tokens keep the declared order
// and a method without parameters gives an empty list. Only non-const methods returning HRESULT
// match; another signature in the layout list does not compile.
template <class C, class... A>
std::vector<std::string> tokens_of(HRESULT (C::*)(A...)) {
    return {token<A>::get()...};
}

// The vtable slot of a virtual member function (Itanium C++ ABI: on x86 the
// pointer holds 1 + the byte offset in the vtable; on ARM the adjustment's
// low bit marks a virtual function and the pointer holds the offset).
template <class F>
long slot_of(F f) {
    // This mirrors the two words of a member function pointer. The bytes are copied with memcpy
    // because reading them through a cast pointer would break the aliasing rules, and the
    // assertion stops the build where the size differs.
    struct {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    } raw;
    static_assert(sizeof(F) == sizeof(raw));
    std::memcpy(&raw, &f, sizeof raw);
#if defined(__arm__) || defined(__aarch64__)
    // The result -1 stands for a non-virtual function. It can never equal an expected slot of a
    // known interface, so such a member fails the slot comparison.
    if (!(raw.adj & 1)) return -1;
    return static_cast<long>(raw.ptr / sizeof(void*));
#else
    if (!(raw.ptr & 1)) return -1;
    // With 8-byte pointers, the fourth entry of a vtable is stored as 1 + 24 = 25, and (25 - 1) /
    // 8 gives slot 3.
    return static_cast<long>((raw.ptr - 1) / sizeof(void*));
#endif
}

// The name comes from the layout list while the slot comes from the compiler, so a list that
// disagrees with the class declaration is noticed.
struct CompiledSlot {
    std::string name;
    long slot;
    std::vector<std::string> tokens;
};
struct CompiledInterface {
    std::string iid, base;
    bool layout_ok = false;  // abstract, no data, derives from its base
    std::vector<CompiledSlot> slots;
};
struct Compiled {
    // The map below sorts by name, so the sequence of the layout list has to be kept separately
    // for the order check.
    std::vector<std::string> order;
    std::map<std::string, CompiledInterface> interfaces;
    std::map<std::string, std::vector<std::pair<std::string, long long>>> enums;
    std::map<std::string, bool> enum_is_int32;
    std::map<std::string, std::string> event_iids;
    std::map<std::string, std::vector<std::pair<std::string, long>>> dispids;
    std::map<std::string, std::string> classes;
};

const Compiled& compiled() {
    // Built once, on the first call, by the second pass over the layout list; the tests share the
    // result and only read it.
    static const Compiled c = [] {
        using namespace NorvCore;
        Compiled r;
// A size of one pointer means the object holds nothing but its vtable pointer. is_base_of_v alone
// would also accept an indirect base, so I::base must name exactly B as well.
#define NORV_CORE_INTERFACE(I, B)                                                       \
    r.order.push_back(#I);                                                              \
    r.interfaces[#I].iid = guid_to_string(I::iid);                                      \
    r.interfaces[#I].base = #B;                                                         \
    r.interfaces[#I].layout_ok = std::is_abstract_v<I> && sizeof(I) == sizeof(void*) && \
                                 std::is_base_of_v<B, I> && std::is_same_v<I::base, B>;
// Slots are appended in list order, which lets the test compare the k-th entry with the k-th
// reference member. Taking &I::M needs a name that is not overloaded in I.
#define NORV_CORE_SLOT(I, M) \
    r.interfaces[#I].slots.push_back({#M, slot_of(&I::M), tokens_of(&I::M)});
#define NORV_CORE_ENUM(E) \
    r.enum_is_int32[#E] = std::is_same_v<std::underlying_type_t<E>, int32_t>;
// An enumeration enters r.enums only through its values, so one listed without any would be
// missing from that map though present in enum_is_int32.
#define NORV_CORE_ENUM_VALUE(E, V) r.enums[#E].push_back({#V, static_cast<long long>(V)});
#define NORV_CORE_EVENTS(E) r.event_iids[#E] = guid_to_string(DIID_##E);
#define NORV_CORE_DISPID(E, M) r.dispids[#E].push_back({#M, static_cast<long>(DISPID_##M)});
#define NORV_CORE_CLASS(C) r.classes[#C] = guid_to_string(CLSID_##C);
#include "api/sdk/norv_core_layout.inc"
#undef NORV_CORE_INTERFACE
#undef NORV_CORE_ENUM
#undef NORV_CORE_SLOT
#undef NORV_CORE_ENUM_VALUE
#undef NORV_CORE_EVENTS
#undef NORV_CORE_DISPID
#undef NORV_CORE_CLASS
        return r;
    }();
    return c;
}

// ---- The reference text --------------------------------------------------------

std::string read_file(const std::string& relative) {
    // Paths are relative to the source root, taken from the environment or else the working
    // directory. A file that cannot be opened gives an empty string, which callers notice through
    // their line or entry counts.
    const char* root = std::getenv("NORV_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    // getline drops the newline, and a newline at the very end of the text adds no extra empty
    // line.
    for (std::string l; std::getline(s, l);) out.push_back(l);
    return out;
}

// The cells of a table row "| a | b | c |", trimmed.  Cells hold no "|".
std::vector<std::string> cells_of(const std::string& row) {
    std::vector<std::string> out;
    // Starting at 1 steps over the leading bar. The loop ends when no further bar is found, so
    // text after the last one is dropped.
    std::size_t pos = 1;
    while (pos < row.size()) {
        std::size_t bar = row.find('|', pos);
        if (bar == std::string::npos) break;
        std::string c = row.substr(pos, bar - pos);
        std::size_t a = c.find_first_not_of(' '), b = c.find_last_not_of(' ');
        // A blank cell is kept as an empty string, since callers address the columns by index.
        out.push_back(a == std::string::npos ? "" : c.substr(a, b - a + 1));
        pos = bar + 1;
    }
    return out;
}

std::string unquote(std::string s, char q) {
    // Quotes go only when both ends carry them. The size check keeps a lone quote character from
    // being taken as both its opening and its closing one.
    if (s.size() >= 2 && s.front() == q && s.back() == q) return s.substr(1, s.size() - 2);
    return s;
}

// A line read from left to right: take() a literal that must come next,
// until() the text up to a literal (which is passed over), rest().
class Scan {
public:
    explicit Scan(const std::string& text) : text_(text) {}
    bool take(const std::string& literal) {
        // A failed match leaves the position alone, so callers can try one literal after another
        // on the same Scan. compare() accepts pos_ equal to the text's size, but throws beyond it.
        if (text_.compare(pos_, literal.size(), literal) != 0) return false;
        pos_ += literal.size();
        return true;
    }
    std::string until(const std::string& literal) {
        std::size_t at = text_.find(literal, pos_);
        // A missing literal is not an error: the rest of the line is returned and the position
        // moves to the end. Clamping it there keeps later calls to take() and rest() within range.
        if (at == std::string::npos) at = text_.size();
        std::string out = text_.substr(pos_, at - pos_);
        pos_ = std::min(text_.size(), at + literal.size());
        return out;
    }
    std::string rest() const { return text_.substr(pos_); }

private:
    std::string text_;
    std::size_t pos_ = 0;
};

std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        // Empty pieces are kept, so n separators give n + 1 pieces and an empty text gives one
        // empty piece.
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + separator.size();
    }
}

// The name stays empty for a parameter the reference lists by type alone. A default value is only
// ever set together with optional.
struct RefParam {
    std::string name, type;  // type as written, without backticks
    bool optional = false;
    std::string default_value;  // as written after "default ", or empty
};
struct RefMember {
    std::string kind, name, result, help;
    std::vector<RefParam> params;
};
struct RefInterface {
    std::string name, iid, base, help;
    std::vector<RefMember> members;
};
// The maps serve lookups by name; the separate order vectors keep the sequence of the text, which
// the registration test depends on.
struct Reference {
    std::string libid, version, lcid, help;
    std::vector<std::string> enum_order;
    std::map<std::string, std::vector<std::pair<std::string, long long>>> enums;
    std::vector<std::string> event_order;
    std::map<std::string, std::string> event_iids;
    std::map<std::string, std::vector<std::pair<std::string, long>>> dispids;
    std::map<std::string, std::string> classes;
    std::vector<RefInterface> interfaces;
};

// "`a`: long, `b`: VARIANT_BOOL (optional, default VARIANT_TRUE), VARIANT":
// the parenthesised notes are cut out first, then the rest splits at ", ".
std::vector<RefParam> parse_params(std::string text) {
    std::vector<RefParam> out;
    if (text == "-" || text.empty()) return out;
    std::vector<std::string> notes;
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The second comparison is reached only after two characters matched at i, so i + 2 is
        // within the text. Other brackets, not followed by "optional", stay part of the type.
        if (text.compare(i, 2, " (") == 0 && text.compare(i + 2, 8, "optional") == 0) {
            std::size_t close = text.find(')', i);
            notes.push_back(text.substr(i + 2, close - i - 2));
            // The marker character stands in for the note, whose own ", default " would otherwise
            // be cut as a parameter separator. Notes and markers are stored in the same order, so
            // the loop below pairs them by counting.
            plain += "\x01";
            i = close;
        } else {
            plain += text[i];
        }
    }
    std::size_t note = 0;
    std::size_t start = 0;
    while (start <= plain.size()) {
        std::size_t comma = plain.find(", ", start);
        std::string piece = plain.substr(start, comma == std::string::npos ? std::string::npos
                                                                            : comma - start);
        RefParam p;
        if (!piece.empty() && piece.back() == '\x01') {
            piece.pop_back();
            const std::string& n = notes.at(note++);
            p.optional = true;
            std::size_t d = n.find(", default ");
            // The searched text is 10 characters long: in "optional, default VARIANT_TRUE" it is
            // found at 8, and the value starts at 18.
            if (d != std::string::npos) p.default_value = n.substr(d + 10);
        }
        // For "`a`: long" the match is at 2, so the name is the one character from 1 and the type
        // starts at 5. Without a match the whole piece is the type.
        std::size_t colon = piece.find("`: ");
        if (colon != std::string::npos) {
            p.name = piece.substr(1, colon - 1);
            piece = piece.substr(colon + 3);
        }
        p.type = unquote(piece, '`');
        out.push_back(p);
        if (comma == std::string::npos) break;
        start = comma + 2;
    }
    return out;
}

const Reference& reference() {
    // Parsed once for all tests, line by line, with the last header row or interface heading
    // deciding how the following rows are read.
    static const Reference ref = [] {
        Reference r;
        std::vector<std::string> lines = lines_of(read_file("tests/api/data/norv_core_reference.md"));
        // As the parse runs only once, this failure is reported in whichever test calls
        // reference() first.
        EXPECT_GT(lines.size(), 100u) << "the reference text is missing";
        // This remembers which kind of table the rows starting with a backtick belong to; rows
        // seen before any known header are ignored.
        std::string table;
        RefInterface* current = nullptr;
        for (const std::string& line : lines) {
            Scan l(line);
            if (l.take("- Library `NorvCore`: LIBID ")) {
                r.libid = l.until(", version ");
                r.version = l.until(", locale ");
                r.lcid = l.until(", help string \"");
                r.help = l.until("\".");
            } else if (l.take("**`")) {
                RefInterface i;
                i.name = l.until("`**: IID ");
                i.iid = l.until(", base `");
                i.base = l.until("`");
                if (l.take(", described as \"")) i.help = l.until("\".");
                r.interfaces.push_back(i);
                // A push_back may move the vector's elements and leave older pointers dangling, so
                // current is taken anew after every insertion.
                current = &r.interfaces.back();
                table = "members";
            } else if (line.rfind("| Enumeration |", 0) == 0) {
                table = "enums";
            } else if (line.rfind("| Event interface |", 0) == 0) {
                table = "events";
            } else if (line.rfind("| Class |", 0) == 0) {
                table = "classes";
            } else if (line.rfind("| `", 0) == 0) {
                std::vector<std::string> c = cells_of(line);
                std::string name = unquote(c.at(0), '`');
                if (table == "enums") {
                    r.enum_order.push_back(name);
                    // Indexing creates the entry even before a value is read, so later at() calls
                    // for a listed enumeration find it.
                    auto& values = r.enums[name];
                    // Column 3 holds entries such as "`A` = 0, `B` = 1"; each piece gives a name
                    // up to "` = " and a number after it.
                    for (const std::string& v : split(c.at(3), ", ")) {
                        Scan sv(v);
                        sv.take("`");
                        std::string value = sv.until("` = ");
                        values.push_back({value, std::stoll(sv.rest())});
                    }
                } else if (table == "events") {
                    r.event_order.push_back(name);
                    r.event_iids[name] = c.at(1);
                    // An event interface marked "no methods" still gets an empty list here, which
                    // the comparison later fetches with at().
                    auto& ids = r.dispids[name];
                    if (c.at(3) != "no methods") {
                        for (const std::string& e : split(c.at(3), "; ")) {
                            Scan se(e);
                            se.take("`");
                            std::string method = se.until("`(");
                            // The argument list is passed over up to its closing bracket and
                            // equals sign, leaving only the dispatch id for stol.
                            se.until(") = ");
                            ids.push_back({method, std::stol(se.rest())});
                        }
                    }
                } else if (table == "classes") {
                    r.classes[name] = c.at(1);
                } else if (table == "members" && current) {
                    RefMember mem;
                    mem.name = name;
                    mem.kind = c.at(1);
                    mem.params = parse_params(c.at(2));
                    // An empty result means the member returns nothing beyond its HRESULT, so no
                    // out parameter is expected for it.
                    mem.result = c.at(3) == "-" ? "" : unquote(c.at(3), '`');
                    mem.help = unquote(c.at(4), '"');
                    current->members.push_back(mem);
                }
            }
        }
        return r;
    }();
    return ref;
}

std::string cxx_name(const RefMember& m) {
    // Property accessors carry their kind as a prefix: kind "get" with name "SafeDC" becomes
    // "get_SafeDC", while a method keeps its bare name.
    return m.kind == "method" ? m.name : m.kind + "_" + m.name;
}

// The token a reference type compiles to.  A device context (a parameter
// named hDC..., the property SafeDC) crosses as an HDC, not a 32-bit
// OLE_HANDLE: this system's device contexts are objects.
std::string expected_token(const std::string& type, const std::string& param_name,
                           const std::string& member_name, const Reference& r) {
    if (type == "long") return "int32";
    if (type == "double" || type == "DATE") return "double";
    if (type == "OLE_HANDLE") {
        // Results are looked up with an empty parameter name, so for them only the SafeDC test can
        // choose HDC; any other handle result stays a 32-bit number.
        if (param_name.rfind("hDC", 0) == 0 || member_name == "SafeDC") return "HDC";
        return "uint32";
    }
    if (type == "OLE_COLOR") return "uint32";
    if (type == "VARIANT_BOOL") return "int16";
    if (type == "BSTR") return "BSTR";
    if (type == "VARIANT") return "VARIANT";
    if (type == "SAFEARRAY of unsigned char") return "SAFEARRAY*";
    // Enumerations pass by value under their own name and must be recognised before the last line,
    // which takes every remaining type for an interface and adds a star.
    if (r.enums.count(type)) return type;
    return type + "*";  // an interface
}

long slot_count(const std::string& name, const Reference& r) {
    // These are QueryInterface, AddRef and Release. An interface adding 4 members to IUnknown
    // counts 3 + 4 = 7, so the first new member of one derived from it has slot 7.
    if (name == "IUnknown") return 3;
    for (const RefInterface& i : r.interfaces)
        if (i.name == name) return slot_count(i.base, r) + static_cast<long>(i.members.size());
    // An unknown base pushes the expected slots far below zero, so the comparison fails visibly
    // instead of passing by chance.
    return -1000;
}

// The fixed counts catch a reference text that was cut short or parsed only in part, which
// comparing the two sides alone could miss. The size comparisons also reveal extra header entries,
// which the lookups driven by the reference would not.
TEST(NorvCoreTable, TheReferenceHoldsTheWholeLibrary) {
    const Reference& r = reference();
    EXPECT_EQ(r.interfaces.size(), 118u);
    EXPECT_EQ(r.event_order.size(), 5u);
    EXPECT_EQ(r.classes.size(), 5u);
    EXPECT_EQ(r.enum_order.size(), 12u);
    const Compiled& c = compiled();
    EXPECT_EQ(c.interfaces.size(), r.interfaces.size());
    EXPECT_EQ(c.event_iids.size(), r.event_order.size());
    EXPECT_EQ(c.classes.size(), r.classes.size());
    EXPECT_EQ(c.enums.size(), r.enum_order.size());
}

TEST(NorvCoreTable, EveryInterfaceHasItsIdBaseAndMembersInVtableOrder) {
    const Reference& r = reference();
    const Compiled& c = compiled();
    std::vector<std::string> ref_order;
    for (const RefInterface& ri : r.interfaces) {
        ref_order.push_back(ri.name);
        SCOPED_TRACE(ri.name);
        auto it = c.interfaces.find(ri.name);
        ASSERT_NE(it, c.interfaces.end()) << "not in the header";
        const CompiledInterface& ci = it->second;
        EXPECT_EQ(ci.iid, ri.iid);
        EXPECT_EQ(ci.base, ri.base);
        EXPECT_TRUE(ci.layout_ok) << "not a pure interface of its base";
        // The loop below indexes both lists with k, so unequal lengths must end the test here.
        ASSERT_EQ(ci.slots.size(), ri.members.size());
        long first = slot_count(ri.base, r);
        for (std::size_t k = 0; k < ri.members.size(); ++k) {
            const RefMember& m = ri.members[k];
            const CompiledSlot& s = ci.slots[k];
            SCOPED_TRACE(cxx_name(m));
            EXPECT_EQ(s.name, cxx_name(m));
            // The name check ties the layout list to the reference, and this one ties the
            // compiler's vtable to it; swapping two declarations in the header would pass the
            // first and fail here.
            EXPECT_EQ(s.slot, first + static_cast<long>(k));
            std::vector<std::string> want;
            for (const RefParam& p : m.params) want.push_back(expected_token(p.type, p.name, m.name, r));
            // A result crosses as one more, trailing pointer parameter, so a BSTR result is
            // expected as "BSTR*" and an interface result as its name with two stars.
            if (!m.result.empty()) want.push_back(expected_token(m.result, "", m.name, r) + "*");
            EXPECT_EQ(s.tokens, want);
        }
    }
    // The header keeps the library's order (registration walks it).
    EXPECT_EQ(c.order, ref_order);
}

TEST(NorvCoreTable, EnumerationsEventsAndClassesMatch) {
    const Reference& r = reference();
    const Compiled& c = compiled();
    for (const std::string& e : r.enum_order) {
        SCOPED_TRACE(e);
        // An enumeration absent from the header is compared as an empty list, which reports a
        // mismatch where at() would throw.
        EXPECT_EQ(c.enums.count(e) ? c.enums.at(e) : decltype(r.enums.at(e)){}, r.enums.at(e));
        EXPECT_TRUE(c.enum_is_int32.count(e) && c.enum_is_int32.at(e));
    }
    for (const std::string& e : r.event_order) {
        SCOPED_TRACE(e);
        ASSERT_TRUE(c.event_iids.count(e));
        EXPECT_EQ(c.event_iids.at(e), r.event_iids.at(e));
        // The dispatch ids are compared as ordered name and number pairs, so a different order of
        // events fails as well. An interface without events has no entry on the compiled side and
        // counts as empty.
        auto ids = c.dispids.count(e) ? c.dispids.at(e) : decltype(r.dispids.at(e)){};
        EXPECT_EQ(ids, r.dispids.at(e));
    }
    for (const auto& [name, clsid] : r.classes) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(c.classes.count(name));
        EXPECT_EQ(c.classes.at(name), clsid);
    }
}

TEST(NorvCoreTable, TheRegistrationDescriptionListsEventsThenInterfaces) {
    const Reference& r = reference();
    EXPECT_EQ(guid_to_string(NorvCore::LIBID_NorvCore), r.libid);
    EXPECT_EQ(std::to_string(NorvCore::LIBVERSION_MAJOR) + "." +
                  std::to_string(NorvCore::LIBVERSION_MINOR),
              r.version);
    EXPECT_EQ(std::to_string(NorvCore::LIBLCID), r.lcid);
    const NorvCore::type_library& lib = NorvCore::norvcore_type_library();
    EXPECT_EQ(lib.libid, NorvCore::LIBID_NorvCore);
    EXPECT_EQ(unicore::to_utf8(lib.help), r.help);
    std::vector<std::pair<std::string, std::string>> want, got;
    // Events come first, then interfaces, each in the reference's order, because the comparison
    // with the registration entries is by position.
    for (const std::string& e : r.event_order) want.push_back({e, r.event_iids.at(e)});
    for (const RefInterface& i : r.interfaces) want.push_back({i.name, i.iid});
    for (std::size_t k = 0; k < lib.count; ++k) {
        got.push_back({unicore::to_utf8(lib.entries[k].name), guid_to_string(lib.entries[k].iid)});
        // The position alone decides the expected kind: with 5 event interfaces, entries 0 to 4
        // must be dispatch and those from 5 on interface.
        EXPECT_EQ(lib.entries[k].kind, k < r.event_order.size() ? NorvCore::type_kind::dispatch
                                                                  : NorvCore::type_kind::interface);
    }
    EXPECT_EQ(got, want);
}

// ---- The table the header is made from ---------------------------------------

struct TableMember {
    std::string kind, name, result, help;
    std::vector<std::string> params;  // as written in the table
};

// "  kind Name(params) [-> Result] ["help"]": the parameters end at the
// bracket that closes the first one (a help text may hold brackets).
bool parse_table_member(const std::string& line, TableMember& out) {
    // The search starts at 2 to step over the indent. In "  get MinX() -> long" the space is at 5
    // and the bracket at 10, giving the kind "get" and the name "MinX".
    std::size_t sp = line.find(' ', 2), open = line.find('(');
    if (line.rfind("  ", 0) != 0 || sp == std::string::npos || open == std::string::npos) return false;
    out.kind = line.substr(2, sp - 2);
    out.name = line.substr(sp + 1, open - sp - 1);
    int depth = 0;
    std::size_t close = open;
    for (; close < line.size(); ++close) {
        // Counting depth is needed because a type may hold brackets itself, as "SAFEARRAY(unsigned
        // char)" does.
        if (line[close] == '(') ++depth;
        if (line[close] == ')' && --depth == 0) break;
    }
    std::string inner = line.substr(open + 1, close - open - 1);
    out.params.clear();
    std::string cur;
    depth = 0;
    for (char ch : inner) {
        if (ch == '(') ++depth;
        if (ch == ')') --depth;
        // Only commas outside nested brackets separate parameters. Blanks before a parameter are
        // dropped while cur is still empty; those inside it are kept, as the text is compared
        // literally.
        if (ch == ',' && depth == 0) {
            out.params.push_back(cur);
            cur.clear();
        } else if (!(ch == ' ' && cur.empty())) {
            cur += ch;
        }
    }
    // The last parameter has no comma after it and is added here; an empty list leaves cur empty
    // and adds nothing.
    if (!cur.empty()) out.params.push_back(cur);
    std::string rest = line.substr(close + 1);
    if (rest.rfind(" -> ", 0) == 0) {
        // The result is a single word starting at 4. For " -> long "x"" the next space is at 8, so
        // the result is "long" and the rest keeps its leading space, which the help text step
        // removes.
        std::size_t end = rest.find(' ', 4);
        out.result = rest.substr(4, end == std::string::npos ? std::string::npos : end - 4);
        rest = end == std::string::npos ? "" : rest.substr(end);
    }
    out.help = rest.size() > 1 ? unquote(rest.substr(1), '"') : "";
    return true;
}

// The table's form of a reference parameter: "TYPE [name] [= default |
// optional]", with HDC where a device context stands.
std::string table_form(const RefParam& p, const std::string& member, const Reference& r) {
    std::string type = p.type == "SAFEARRAY of unsigned char" ? "SAFEARRAY(unsigned char)" : p.type;
    if (expected_token(p.type, p.name, member, r) == "HDC") type = "HDC";
    std::string s = type + (p.name.empty() ? "" : " " + p.name);
    // A default takes precedence, since it already implies that the parameter is optional; the
    // word "optional" appears only without one. The reference's phrase "an empty string" is
    // written as two quotes in the table.
    if (!p.default_value.empty())
        s += " = " + (p.default_value == "an empty string" ? std::string("\"\"") : p.default_value);
    else if (p.optional)
        s += " optional";
    return s;
}

TEST(NorvCoreTable, TheTableHasTheReferencesParametersDefaultsAndHelpTexts) {
    const Reference& r = reference();
    std::vector<std::string> lines = lines_of(read_file("api/sdk/norv_core.table"));
    std::map<std::string, std::vector<TableMember>> table;
    std::map<std::string, std::string> help;
    std::string current;
    for (const std::string& l : lines) {
        Scan h(l);
        if (h.take("interface ")) {
            current = h.until(" ");
            std::size_t quote = l.find('"');
            help[current] = quote == std::string::npos ? "" : unquote(l.substr(quote), '"');
            // Indexing alone registers the interface, so one without members still counts in the
            // size comparison.
            table[current];
        } else if (l.rfind("  ", 0) != 0) {
            // Any line without the indent, a blank one included, ends the interface, so indented
            // lines of other sections are not read as members.
            current.clear();
        } else if (!current.empty()) {
            TableMember t;
            ASSERT_TRUE(parse_table_member(l, t)) << l;
            table[current].push_back(t);
        }
    }
    EXPECT_EQ(table.size(), r.interfaces.size());
    for (const RefInterface& ri : r.interfaces) {
        SCOPED_TRACE(ri.name);
        // This has to come before table[ri.name], which would silently insert an empty entry for a
        // missing interface.
        ASSERT_TRUE(table.count(ri.name));
        EXPECT_EQ(help[ri.name], ri.help);
        const std::vector<TableMember>& tm = table[ri.name];
        ASSERT_EQ(tm.size(), ri.members.size());
        for (std::size_t k = 0; k < tm.size(); ++k) {
            const RefMember& m = ri.members[k];
            SCOPED_TRACE(m.name);
            EXPECT_EQ(tm[k].kind, m.kind);
            EXPECT_EQ(tm[k].name, m.name);
            std::string result = m.result;
            // The table writes HDC where the reference has OLE_HANDLE for a device context, so the
            // result is translated before comparing, as table_form does for parameters.
            if (expected_token(result, "", m.name, r) == "HDC") result = "HDC";
            EXPECT_EQ(tm[k].result, result);
            EXPECT_EQ(tm[k].help, m.help);
            std::vector<std::string> want;
            for (const RefParam& p : m.params) want.push_back(table_form(p, m.name, r));
            EXPECT_EQ(tm[k].params, want);
        }
    }
}

}  // namespace norv_core_table_test
