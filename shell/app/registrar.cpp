/*
 * Applies registration scripts to the registry hives, takes them back, or checks whether the hives
 * match them. Substitute first fills in the %name% parts, reader then builds a tree of roots, keys
 * and values, and ScriptBatch walks that tree against the hives. A script that cannot be read does
 * not join the batch, so this is settled before a hive is opened. Replacements are applied when a
 * script is added, so they have to be set before that. Registrar's own Register, Unregister and
 * Check are batches of one script.
 */
#include "shell/app/registrar.h"

#include <cstring>
#include <optional>
#include <vector>

#include "platform/registry/hive_store.h"
#include "platform/registry/winreg.h"
#include "util/text.h"

namespace ATLEx {
namespace {

HRESULT from_win32(LONG code) {
    // Wraps a Win32 code as an HRESULT of the Win32 facility, keeping its low 16 bits: 87 (0x57)
    // becomes 0x80070057.
    return code == ERROR_SUCCESS ? S_OK : hresult_of(0x80070000u | (uint32_t(code) & 0xFFFFu));
}

// ---- The script as a tree.

struct script_value {
    std::u16string name;  // empty: the default value
    // Says which of the two fields below counts: number when set, text otherwise.
    bool is_dword = false;
    std::u16string text;
    DWORD number = 0;
};

// The flag decides what happens to an existing key. Registering empties a force_remove key first
// and deletes a remove key. Unregistering keeps a no_remove key, deletes a force_remove key with
// all below it, and passes over a remove key.
enum class key_flag { normal, no_remove, force_remove, remove };

struct script_key {
    std::u16string name;
    key_flag flag = key_flag::normal;
    // Empty when the script gives no default value, which differs from giving an empty string:
    // only the latter is written and checked.
    std::optional<script_value> default_value;
    std::vector<script_value> values;
    std::vector<script_key> children;
};

enum class root_id { classes, current_user, local_machine };

struct script_root {
    root_id root;
    std::vector<script_key> keys;
};

// ---- Reading.

struct token {
    enum kind { word, quoted, open, close, equals, end } k;
    std::u16string text;
};

// A recursive descent reader for one pass over one text. It keeps a reference to the text, which
// has to outlive it, while the tree it fills holds strings of its own.
class reader {
public:
    explicit reader(const std::u16string& text) : text_(text) {}

    // Expects a root name and a block in braces, any number of times; a text without tokens is
    // valid and gives no roots. On failure, roots may hold the ones read before, so the caller has
    // to drop them.
    bool read(std::vector<script_root>& roots) {
        for (;;) {
            token t = next();
            if (t.k == token::end) return true;
            if (t.k != token::word) return false;
            script_root r;
            if (!root_of(t.text, r.root)) return false;
            if (next().k != token::open) return false;
            // The null pointer makes read_block refuse a "val" directly under a root, where there
            // is no script key to hold it.
            if (!read_block(r.keys, nullptr)) return false;
            roots.push_back(std::move(r));
        }
    }

private:
    static bool root_of(const std::u16string& word, root_id& out) {
        std::u16string w = unicore::to_upper_copy(word);
        if (w == u"HKCR" || w == u"HKEY_CLASSES_ROOT")
            out = root_id::classes;
        else if (w == u"HKCU" || w == u"HKEY_CURRENT_USER")
            out = root_id::current_user;
        else if (w == u"HKLM" || w == u"HKEY_LOCAL_MACHINE")
            out = root_id::local_machine;
        else
            return false;
        return true;
    }

    static bool is_space(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

    // Braces, the equals sign and quotes end a word without a space: a=s'b' gives the word a, an
    // equals sign, the word s and the quoted b.
    token next() {
        while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
        if (pos_ >= text_.size()) return {token::end, {}};
        char16_t c = text_[pos_];
        if (c == u'{') return ++pos_, token{token::open, {}};
        if (c == u'}') return ++pos_, token{token::close, {}};
        if (c == u'=') return ++pos_, token{token::equals, {}};
        if (c == u'\'') {
            std::u16string s;
            for (++pos_;; ++pos_) {
                if (pos_ >= text_.size()) return {token::end, u"'"};  // unterminated
                if (text_[pos_] == u'\'') {
                    // A doubled quote inside quotes stands for one: 'it''s' is read as it's. The
                    // first quote of the pair is skipped here, the second by the loop's own step.
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == u'\'') {
                        s.push_back(u'\'');
                        ++pos_;
                        continue;
                    }
                    ++pos_;
                    return {token::quoted, s};
                }
                s.push_back(text_[pos_]);
            }
        }
        // Holds at least one character, because blanks, braces, equals signs and quotes have all
        // been dealt with above.
        std::u16string s;
        while (pos_ < text_.size() && !is_space(text_[pos_]) && text_[pos_] != u'{' &&
               text_[pos_] != u'}' && text_[pos_] != u'=' && text_[pos_] != u'\'')
            s.push_back(text_[pos_++]);
        return {token::word, s};
    }

    static bool good_name(const std::u16string& name) {
        // A backslash separates the levels of a registry path, so a name holding one would not be
        // a single key.
        return !name.empty() && name.find(u'\\') == std::u16string::npos;
    }

    bool read_value(script_value& v) {
        token type = next();
        if (type.k != token::word) return false;
        std::u16string t = unicore::to_lower_copy(type.text);
        token literal = next();
        if (literal.k != token::quoted && literal.k != token::word) return false;
        if (t == u"s") {
            v.text = literal.text;
            return true;
        }
        if (t == u"d") {
            v.is_dword = true;
            // Ten digits are enough for the largest DWORD, 4294967295, and keep n far from
            // overflowing 64 bits. A ten-digit number above it, such as 4294967296, is refused
            // after the loop. Signs and hexadecimal digits are refused inside it.
            if (literal.text.empty() || literal.text.size() > 10) return false;
            uint64_t n = 0;
            for (char16_t c : literal.text) {
                if (c < u'0' || c > u'9') return false;
                n = n * 10 + (c - u'0');
            }
            if (n > 0xFFFFFFFFu) return false;
            v.number = static_cast<DWORD>(n);
            return true;
        }
        return false;  // other value types are not used by the program's scripts
    }

    // Reads keys and named values up to the closing brace.
    bool read_block(std::vector<script_key>& keys, std::vector<script_value>* values) {
        for (;;) {
            token t = next();
            if (t.k == token::close) return true;
            if (t.k != token::word && t.k != token::quoted) return false;
            // Only the bare word is special. In quotes, 'val' is an ordinary key name, and the
            // same holds for the flag words below.
            if (t.k == token::word && unicore::to_lower_copy(t.text) == u"val") {
                if (!values) return false;
                token name = next();
                if (name.k != token::word && name.k != token::quoted) return false;
                if (next().k != token::equals) return false;
                script_value v;
                v.name = name.text;
                // An empty name would mean the default value, which a script gives with an equals
                // sign after the key name instead.
                if (v.name.empty() || !read_value(v)) return false;
                values->push_back(std::move(v));
                continue;
            }
            script_key k;
            if (t.k == token::word) {
                std::u16string w = unicore::to_lower_copy(t.text);
                key_flag flag = key_flag::normal;
                if (w == u"noremove")
                    flag = key_flag::no_remove;
                else if (w == u"forceremove")
                    flag = key_flag::force_remove;
                else if (w == u"delete")
                    flag = key_flag::remove;
                if (flag != key_flag::normal) {
                    k.flag = flag;
                    // The token after a flag is taken as the name whatever it says, so "NoRemove
                    // Delete" names a key called Delete.
                    t = next();
                    if (t.k != token::word && t.k != token::quoted) return false;
                }
            }
            k.name = t.text;
            if (!good_name(k.name)) return false;
            // Optional "= value", optional block.
            std::size_t mark = pos_;
            // Reads one token ahead. In "A = s 'x' B", mark moves behind 'x' once the value is
            // read; B is then neither an equals sign nor a brace, so pos_ goes back to mark and
            // the next round reads B as a key.
            token after = next();
            if (after.k == token::equals) {
                script_value v;
                if (!read_value(v)) return false;
                k.default_value = std::move(v);
                mark = pos_;
                after = next();
            }
            if (after.k == token::open) {
                if (!read_block(k.children, &k.values)) return false;
            } else {
                pos_ = mark;  // not ours: the next key or the closing brace
            }
            // One count for the whole text, nested keys included: key 100000 is accepted and the
            // next one refused.
            if (++keys_read_ > 100000) return false;
            keys.push_back(std::move(k));
        }
    }

    const std::u16string& text_;
    std::size_t pos_ = 0;
    int keys_read_ = 0;
};

// ---- Acting on the hives.  A batch reads each hive once and writes each
// hive it changes once, under the hive's lock, so that a registration is
// one atomic change and a check one look at each file.

namespace reg = platform::registry;

struct place {
    reg::hive_id hive;
    std::vector<std::u16string> path;
};

// Maps a script root to the one hive and path that registration changes. HKEY_CLASSES_ROOT is
// written to the machine's classes, although a check also looks at the user's.
place write_place(root_id r) {
    switch (r) {
        case root_id::classes:
            return {reg::hive_id::machine, {u"Software", u"Classes"}};
        case root_id::current_user:
            return {reg::hive_id::user, {}};
        default:
            return {reg::hive_id::machine, {}};
    }
}

// The places a check reads, first one first: HKEY_CLASSES_ROOT shows the
// user's classes over the machine's.
std::vector<place> read_places(root_id r) {
    if (r == root_id::classes)
        return {{reg::hive_id::user, {u"Software", u"Classes"}},
                {reg::hive_id::machine, {u"Software", u"Classes"}}};
    return {write_place(r)};
}

std::vector<std::uint8_t> bytes_of(const script_value& v) {
    std::vector<std::uint8_t> data;
    if (v.is_dword) {
        data.resize(4);
        std::memcpy(data.data(), &v.number, 4);
    } else {
        // Strings are stored as UTF-16 with a closing null: "ab" takes (2 + 1) * 2 = 6 bytes, and
        // resize has already set the last two to zero.
        data.resize((v.text.size() + 1) * 2, 0);
        std::memcpy(data.data(), v.text.data(), v.text.size() * 2);
    }
    return data;
}

bool same_value(const reg::value& have, const script_value& v) {
    if (v.is_dword) {
        // Type and size are compared as well as the number, so a string "1" does not match a DWORD
        // 1.
        if (have.type != REG_DWORD || have.data.size() != 4) return false;
        DWORD n = 0;
        std::memcpy(&n, have.data.data(), 4);
        return n == v.number;
    }
    if (have.type != REG_SZ) return false;
    // Halving the size leaves out an odd last byte. Closing nulls are then removed, so data stored
    // with or without a terminator compares equal.
    std::u16string text(have.data.size() / 2, u'\0');
    std::memcpy(text.data(), have.data.data(), text.size() * 2);
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    return text == v.text;
}

struct snapshots {
    // Either pointer may be null; key_at then finds nothing in that hive, and the check goes on
    // with the other place.
    std::shared_ptr<const reg::key> user, machine;
    const reg::key* root(reg::hive_id h) const {
        return (h == reg::hive_id::user ? user : machine).get();
    }
};

const reg::key* key_at(const snapshots& s, const place& at,
                       const std::vector<std::u16string>& path) {
    const reg::key* root = s.root(at.hive);
    if (!root) return nullptr;
    std::vector<std::u16string> full = at.path;
    full.insert(full.end(), path.begin(), path.end());
    return reg::find_key(*root, full);
}

bool check_value(const snapshots& s, root_id r, const std::vector<std::u16string>& path,
                 const script_value& v) {
    for (const place& at : read_places(r)) {
        const reg::key* k = key_at(s, at, path);
        // A place without the key is passed over, and so is one that has the key but not the
        // value. A differing value of the user therefore fails the check even when the machine's
        // would match.
        if (!k) continue;
        // In the merged view the first place that holds the value decides.
        if (const reg::value* have = k->find_value(v.name)) return same_value(*have, v);
    }
    return false;
}

bool check_keys(const snapshots& s, root_id r, std::vector<std::u16string>& path,
                const std::vector<script_key>& keys) {
    for (const script_key& k : keys) {
        // Nothing is demanded of keys that the script deletes: one that still exists does not fail
        // the check.
        if (k.flag == key_flag::remove) continue;
        path.push_back(k.name);
        bool exists = false;
        // One place is enough for the key to exist, and its values may come from another. Keys and
        // values that the script does not name are not looked at.
        for (const place& at : read_places(r)) exists = exists || key_at(s, at, path);
        bool ok = exists && (!k.default_value || check_value(s, r, path, *k.default_value));
        for (const script_value& v : k.values) ok = ok && check_value(s, r, path, v);
        ok = ok && check_keys(s, r, path, k.children);
        // path is shared by all levels of the recursion, so the name comes off before either way
        // out.
        path.pop_back();
        if (!ok) return false;
    }
    return true;
}

// The key of a path below root, made when missing; null beyond the depth limit.
reg::key* make_key(reg::key& root, const std::vector<std::u16string>& path) {
    if (path.size() > reg::kMaxKeyDepth) return nullptr;
    reg::key* k = &root;
    for (const std::u16string& name : path) k = k->make_child(name, nullptr);
    return k;
}

bool register_keys(reg::key& parent, const std::vector<script_key>& keys, std::size_t depth) {
    for (const script_key& k : keys) {
        if (k.flag == key_flag::remove || k.flag == key_flag::force_remove) {
            // For force_remove the old key goes with everything below it, and the code after this
            // builds it anew from the script alone.
            parent.remove_child(k.name);
            if (k.flag == key_flag::remove) continue;
        }
        // depth counts the levels above this key. Under HKEY_CLASSES_ROOT the base path
        // Software\Classes gives 2, so the first script key lies at level 3. A false here ends the
        // whole walk, with the earlier keys already changed in the tree in memory.
        if (depth + 1 > reg::kMaxKeyDepth || k.name.size() > reg::kMaxKeyNameLength) return false;
        reg::key* key = parent.make_child(k.name, nullptr);
        if (k.default_value)
            key->set_value(u"", k.default_value->is_dword ? REG_DWORD : REG_SZ,
                           bytes_of(*k.default_value));
        for (const script_value& v : k.values)
            key->set_value(v.name, v.is_dword ? REG_DWORD : REG_SZ, bytes_of(v));
        if (!register_keys(*key, k.children, depth + 1)) return false;
    }
    return true;
}

void unregister_keys(reg::key& parent, const std::vector<script_key>& keys) {
    for (const script_key& k : keys) {
        if (k.flag == key_flag::remove) continue;
        reg::key* key = parent.child(k.name);
        // A missing key is no error, so unregistering can be repeated.
        if (!key) continue;
        if (k.flag == key_flag::force_remove) {
            parent.remove_child(k.name);
            continue;
        }
        // Children go first, so that the test below sees only what the script did not remove. If A
        // holds the script's B and a foreign C, B goes here, and A stays because of C.
        unregister_keys(*key, k.children);
        if (k.flag == key_flag::no_remove) continue;
        // A key that still holds keys the script does not name (another
        // program's) stays, without the values the script named.
        if (!key->children.empty()) {
            if (k.default_value) key->remove_value(u"");
            for (const script_value& v : k.values) key->remove_value(v.name);
            continue;
        }
        parent.remove_child(k.name);
    }
}

}  // namespace

std::u16string quote_for_script(const std::u16string& text) {
    std::u16string out;
    for (char16_t c : text) {
        out.push_back(c);
        // Doubles each quote so that reader turns it back into one. The outer quotes are left to
        // the script, which puts the replacement between its own.
        if (c == u'\'') out.push_back(u'\'');
    }
    return out;
}

void Registrar::AddReplacement(const std::u16string& name, const std::u16string& value) {
    // Stored in lower case, as Substitute looks names up that way; a second call with the same
    // name replaces the value.
    replacements_[unicore::to_lower_copy(name)] = value;
}

void Registrar::ClearReplacements() {
    replacements_.clear();
}

bool Registrar::Substitute(const std::u16string& script, std::u16string& out) const {
    out.clear();
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] != u'%') {
            out.push_back(script[i]);
            continue;
        }
        std::size_t end = script.find(u'%', i + 1);
        // A percent sign without a partner fails the whole script, and so does an unknown name
        // below; out then holds only the part done so far.
        if (end == std::u16string::npos) return false;
        // Two percent signs in a row stand for one: "100%%" becomes "100%".
        if (end == i + 1) {
            out.push_back(u'%');
        } else {
            auto it = replacements_.find(unicore::to_lower_copy(script.substr(i + 1, end - i - 1)));
            if (it == replacements_.end()) return false;
            // The value is copied as it is and the scan goes on behind the closing sign, so a
            // percent sign inside a value is not expanded again.
            out += it->second;
        }
        i = end;
    }
    return true;
}

HRESULT Registrar::Register(const std::u16string& script) {
    ScriptBatch b;
    if (!b.Add(*this, script)) return E_FAIL;
    return b.Register();
}

HRESULT Registrar::Unregister(const std::u16string& script) {
    ScriptBatch b;
    if (!b.Add(*this, script)) return E_FAIL;
    return b.Unregister();
}

HRESULT Registrar::Check(const std::u16string& script) {
    ScriptBatch b;
    if (!b.Add(*this, script)) return E_FAIL;
    return b.Check();
}

struct ScriptBatch::parsed {
    std::vector<script_root> roots;
};

ScriptBatch::ScriptBatch() = default;
// Defined here, after parsed is complete, because destroying a std::unique_ptr needs the full
// type.
ScriptBatch::~ScriptBatch() = default;

bool ScriptBatch::Add(const Registrar& registrar, const std::u16string& script) {
    std::u16string text;
    if (!registrar.Substitute(script, text)) return false;
    auto p = std::make_unique<parsed>();
    if (!reader(text).read(p->roots)) return false;
    // The script joins only after it has been read, so a failed Add leaves the batch as it was.
    scripts_.push_back(std::move(p));
    return true;
}

HRESULT ScriptBatch::Check() const {
    snapshots s;
    std::int32_t error = 0;
    // Both hives are read once and the copies serve every script of the batch.
    s.user = reg::read_hive_snapshot(reg::hive_id::user, &error);
    s.machine = reg::read_hive_snapshot(reg::hive_id::machine, &error);
    for (const auto& p : scripts_)
        for (const script_root& r : p->roots) {
            std::vector<std::u16string> path;
            // S_FALSE is a success code as well, so a caller has to compare with S_OK and not use
            // SUCCEEDED. A batch without scripts gives S_OK.
            if (!check_keys(s, r.root, path, r.keys)) return S_FALSE;
        }
    return S_OK;
}

HRESULT ScriptBatch::apply(bool register_them) const {
    for (reg::hive_id hive : {reg::hive_id::user, reg::hive_id::machine}) {
        bool touches = false;
        for (const auto& p : scripts_)
            for (const script_root& r : p->roots)
                touches = touches || write_place(r.root).hive == hive;
        // A hive that no root of the batch writes to is not opened. HKEY_CLASSES_ROOT and
        // HKEY_LOCAL_MACHINE share the machine hive, so their changes go into the same update.
        if (!touches) continue;
        std::int32_t result =
            reg::update_hive(hive, [&](reg::key& root, bool& changed) -> std::int32_t {
                for (const auto& p : scripts_)
                    for (const script_root& r : p->roots) {
                        place at = write_place(r.root);
                        if (at.hive != hive) continue;
                        if (register_them) {
                            // Registering makes the base path when it is missing. Unregistering
                            // only looks for it, so that removing does not create keys.
                            reg::key* base = make_key(root, at.path);
                            if (!base || !register_keys(*base, r.keys, at.path.size()))
                                return ERROR_INVALID_PARAMETER;
                        } else if (reg::key* base = reg::find_key(root, at.path)) {
                            unregister_keys(*base, r.keys);
                        }
                    }
                // Set once all scripts are through; the error return above leaves it untouched. It
                // is set even when an unregistration found nothing to remove.
                changed = true;
                return ERROR_SUCCESS;
            });
        // The first hive that fails ends the call: after an error in the user hive, the machine
        // hive is not tried.
        if (result != ERROR_SUCCESS) return from_win32(result);
    }
    return S_OK;
}

HRESULT ScriptBatch::Register() const {
    return apply(true);
}

HRESULT ScriptBatch::Unregister() const {
    return apply(false);
}

}  // namespace ATLEx
