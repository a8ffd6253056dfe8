// Criteria normalisation: before the pages of the directory pane see a
// search, its (private, unlocked) criteria set is brought to one VARIANT
// type per known key, and the keys that come in pairs or chains are
// completed from the city's tables: a rubric's name and index, a stop's name
// and index (and the stop of a bay), and city, street, house, address
// element and map object of an address.  Whichever of them the caller gave,
// all related keys are present afterwards and agree.
#pragma once

#include <string>

#include "api/criteria.h"
#include "platform/com/com_error.h"
#include "platform/com/variant.h"

namespace NorvData {
class base_file;
}

namespace NorvDirectory {

// The failed conversion of a criterion to its type: the COM error of the
// conversion, with the key and the type in its text.
class CriterionTypeError : public _com_error {
public:
    CriterionTypeError(HRESULT hr, const std::u16string& key, VARTYPE type);
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

// The name of a VARIANT type ("VT_INT", "VT_BSTR", ...; "VT_<number>" for
// others).
std::string VarTypeName(VARTYPE type);

// Converts the value of key (when present) to type in place.  Throws
// CriterionTypeError when it does not convert.
void CheckCriterionType(NorvCore::ICriteriaSet* criteria, const char16_t* key, VARTYPE type);

// Normalises the set in place.  file may be null (a city without tables):
// every derivation then writes its not-found result.  Throws std::exception
// with an empty text for a null set, CriterionTypeError for a value of the
// wrong type, std::runtime_error "Invalid spatial filter" for an area that
// is no ISpatialFilter.  The set may be partly normalised after an error.
void NormaliseCriteria(NorvCore::ICriteriaSet* criteria, NorvData::base_file* file);

}  // namespace NorvDirectory
