/*
 * Walks a type library's entries, stopping only at interfaces and dispatch interfaces. Iterators
 * are small values, and a null library marks the end; the objects handed out refer to the
 * library's own entries, which must outlive them.
 */
#include "shell/app/type_lib_parse.h"

#include "platform/com/com_error.h"

namespace TypeLibParse {
namespace {

constexpr HRESULT TYPE_E_CANTLOADLIBRARY = hresult_of(0x80029C4Au);

bool listed(type_kind k) {
    return k == type_kind::interface || k == type_kind::dispatch;
}

// The first listed kind at or after index, or the end.
TypeInfoIterator first_from(const NorvCore::type_library* library, std::size_t index) {
    while (index < library->count && !listed(library->entries[index].kind)) ++index;
    // With kinds other, interface, other, dispatch, the walk visits indexes 1 and 3 and then ends.
    if (index >= library->count) return TypeInfoIterator();
    return TypeInfoIterator(library, index);
}

}  // namespace

TypeInfoIterator::TypeInfoIterator(const NorvCore::type_library* library, std::size_t index) {
    if (!library || index >= library->count) return;
    library_ = library;
    index_ = index;
    // first_from passes only a listed index back to this constructor, so the nested call goes no
    // deeper.
    if (!listed(library->entries[index].kind)) *this = first_from(library, index);
}

std::shared_ptr<CInterface> TypeInfoIterator::Current() const {
    if (!library_) _com_issue_error(E_UNEXPECTED);
    return std::make_shared<CInterface>(library_->entries[index_]);
}

TypeInfoIterator TypeInfoIterator::Next() const {
    if (!library_) return {};
    return first_from(library_, index_ + 1);
}

// The path is not used: 0 and 1 both give the program's own library.
std::shared_ptr<CLibrary> CLibrary::Load(const std::u16string&, int index) {
    if (index != 0 && index != 1) _com_issue_error(TYPE_E_CANTLOADLIBRARY);
    return std::make_shared<CLibrary>(NorvCore::norvcore_type_library());
}

}  // namespace TypeLibParse
