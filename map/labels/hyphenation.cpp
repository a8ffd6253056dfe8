// Russian hyphenation: break marks after the characters where a word may be
// divided, from the letter classes of the text alone.
#include "map/labels/paragraph.h"

namespace NorvCommon {

namespace {

// Й is classed with the hard and soft signs, not as a consonant. Spaces, digits and Latin letters
// fall under kOther, which ends a word.
enum letter_class { kOther = 1, kVowel = 2, kConsonant = 3, kSign = 4, kHyphen = 5 };

int HyphenClass(char16_t c) {
    switch (c) {
        case u'Ё':
        case u'А':
        case u'Е':
        case u'И':
        case u'О':
        case u'У':
        case u'Ы':
        case u'Э':
        case u'Ю':
        case u'Я':
        case u'а':
        case u'е':
        case u'и':
        case u'о':
        case u'у':
        case u'ы':
        case u'э':
        case u'ю':
        case u'я':
        case u'ё':
            return kVowel;
        case u'Й':
        case u'Ъ':
        case u'Ь':
        case u'й':
        case u'ъ':
        case u'ь':
            return kSign;
        case u'-':
            return kHyphen;
    }
    // The range from Б to щ also spans vowels and signs, so it means consonant only after the
    // switch has taken those out.
    if (c >= 0x0411 && c <= 0x0449) return kConsonant;
    return kOther;
}

}  // namespace

std::u16string CParagraph::Hyphenate(const std::u16string& text) {
    size_t n = text.size();
    std::vector<int> c(n);
    for (size_t k = 0; k < n; ++k) c[k] = HyphenClass(text[k]);
    // Whether the word goes on to a vowel after position g.
    auto vowel_follows = [&](size_t g) {
        for (size_t k = g + 1; k < n; ++k) {
            if (c[k] == kOther || c[k] == kHyphen) return false;
            // A vowel right after g counts only if the word goes on behind it, so a lone final
            // vowel is not split off.
            if (c[k] == kVowel) return k > g + 1 || (k + 1 < n && c[k + 1] != kOther);
        }
        return false;
    };
    std::u16string out;
    int letters = 0, skip = 0;
    for (size_t g = 0; g < n; ++g) {
        out += text[g];
        // The last two characters get no mark, which keeps c[g + 1] and c[g + 2] in range; n < 3
        // goes first because n - 3 would wrap around.
        if (n < 3 || g > n - 3) continue;
        if (c[g] == kOther) {
            letters = 0;
            continue;
        }
        ++letters;
        if (skip > 0) {
            --skip;
            continue;
        }
        // At least two letters stay before a break, and c[g - 1] is then sure to exist and to
        // belong to the word.
        if (letters < 2 || !vowel_follows(g)) continue;
        bool mark = false;
        switch (c[g]) {
            case kVowel:
                // The first pattern divides молоко as мо-ло-ко.
                mark = c[g - 1] == kConsonant && ((c[g + 1] == kConsonant && c[g + 2] == kVowel) ||
                                                  (c[g + 1] == kVowel && c[g + 2] == kConsonant));
                break;
            case kConsonant:
                // This divides гостья as гос-тья.
                mark = c[g - 1] == kVowel && c[g + 1] == kConsonant && c[g + 2] == kSign;
                break;
            case kSign:
                // This divides письмо as пись-мо.
                mark = true;
                break;
            case kHyphen:
                if (c[g - 1] != kOther && c[g + 1] != kOther) {
                    // The hyphen is already in the text, so this break adds none; the letter count
                    // restarts for the part after it.
                    out += kBreakPoint;
                    letters = 0;
                }
                break;
        }
        if (mark) {
            out += kHyphenPoint;
            skip = 1;
        }
    }
    return out;
}

}  // namespace NorvCommon
