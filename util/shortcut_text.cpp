/*
 * Builds the readable form of a packed shortcut value: modifiers in a fixed order, then the key.
 * shortcut_text splits the value into key code and flags; for a virtual key it asks
 * virtual_key_name, which fills a process-wide cache from table_name the first time a code is
 * seen. Other codes are converted as a single ANSI character and bypass the cache.
 */
#include "util/shortcut_text.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "util/ansi.h"

namespace unicore {
namespace {

struct key_row {
    std::uint16_t code;
    const char16_t* name;
};

// The named virtual keys; digits, letters, numeric-pad digits and function
// keys are made by table_name below.
constexpr key_row kKeys[] = {
    {1, u"LeftMouse"},     {2, u"RightMouse"}, {3, u"Break"},        {4, u"MiddleMouse"},
    {8, u"Backspace"},     {9, u"Tab"},        {12, u"Clear"},       {13, u"Enter"},
    {16, u"Shift"},        {17, u"Control"},   {18, u"Alt"},         {19, u"Pause"},
    {20, u"CapsLock"},     {27, u"Esc"},       {32, u"Space"},       {33, u"PageUp"},
    {34, u"PageDown"},     {35, u"End"},       {36, u"Home"},        {37, u"<--"},
    {38, u"UpArrow"},      {39, u"-->"},       {40, u"DownArrow"},   {41, u"Select"},
    {42, u"Print"},        {43, u"Execute"},   {44, u"PrintScreen"}, {45, u"Insert"},
    {46, u"Delete"},       {47, u"Help"},      {91, u"LeftWin"},     {92, u"RightWin"},
    {93, u"Applications"}, {106, u"Num*"},     {107, u"Num+"},       {108, u"Separator"},
    {109, u"Num-"},        {110, u"Num."},     {111, u"Num/"},       {144, u"NumLock"},
    {145, u"ScrollLock"},  {146, u"Num="},     {186, u";"},          {187, u"="},
    {188, u","},           {189, u"-"},        {190, u"."},          {191, u"/"},
    {192, u"`"},           {220, u"\\"},       {219, u"["},          {221, u"]"},
    {222, u"'"},           {246, u"Attn"},     {247, u"CrSel"},      {248, u"ExSel"},
    {249, u"EraseEOF"},    {250, u"Play"},     {251, u"Zoom"},       {252, u"NoName"},
    {253, u"PA1"},         {254, u"Clear"},
};

// The regular ranges are computed and tested first, so a kKeys row for a code inside them would
// have no effect. Code 116 gives 116 - 111 = 5, hence "F5". The remaining codes take the first
// matching row.
std::u16string table_name(std::uint16_t code) {
    if (code >= 48 && code <= 57) return std::u16string(1, char16_t(u'0' + code - 48));
    if (code >= 65 && code <= 90) return std::u16string(1, char16_t(u'A' + code - 65));
    if (code >= 96 && code <= 105) return u"NumPad" + std::u16string(1, char16_t(u'0' + code - 96));
    if (code >= 112 && code <= 135) {
        std::string f = "F" + std::to_string(code - 111);
        return std::u16string(f.begin(), f.end());
    }
    for (const key_row& row : kKeys)
        if (row.code == code) return row.name;
    return u"Unknown";
}

}  // namespace

std::u16string virtual_key_name(std::uint16_t code) {
    static std::mutex mutex;
    static std::unordered_map<std::uint16_t, std::u16string> cache;
    // The lock is held until the returned copy has been made, so an insertion by another thread
    // cannot disturb the lookup or the copy.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(code);
    // Codes without a name are cached as "Unknown" too; a 16-bit code limits the cache to 65536
    // entries.
    if (it == cache.end()) it = cache.emplace(code, table_name(code)).first;
    return it->second;
}

std::u16string shortcut_text(std::uint32_t value) {
    std::uint16_t code = static_cast<std::uint16_t>(value & 0xFFFF);
    if (code == 0) return {};
    // Bits 24 to 31 are ignored.
    std::uint32_t flags = (value >> 16) & 0xFF;
    std::u16string text;
    auto add = [&](const char16_t* name) {
        if (!text.empty()) text += u'+';
        text += name;
    };
    if (flags & FCONTROL) add(u"Ctrl");
    if (flags & FALT) add(u"Alt");
    if (flags & FSHIFT) add(u"Shift");
    // add puts '+' only between modifiers, so the one before the key is added here, and only if a
    // modifier was written. For 0x000D0074 the flags 0x0D are control, shift and virtual key, and
    // code 0x74 is 116: "Ctrl+Shift" becomes "Ctrl+Shift+F5".
    if (!text.empty()) text += u'+';
    if (flags & FVIRTKEY) {
        text += virtual_key_name(code);
    } else {
        text += ansi_to_wide(std::string(1, static_cast<char>(code & 0xFF)));
    }
    return text;
}

}  // namespace unicore
