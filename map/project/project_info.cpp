/*
 * Fills table and field descriptions from XML elements, a table loading one field description per
 * "field" child and keeping them by name. Missing attributes leave the members' defaults.
 */
#include "map/project/project_info.h"

#include "map/project/project_attributes.h"
#include "util/xml.h"

void FieldsInfo::Load(const unicore::ElementNode* e) {
    if (!e || e->type() != 1) return;
    ReadTextAttribute(*e, "name", &name);
    ReadTextAttribute(*e, "tableref", &table_ref);
    visible = GetBoolAttribute(*e, "visible", true);
}

void TableInfo::Load(const unicore::ElementNode* e) {
    if (!e || e->type() != 1) return;
    ReadTextAttribute(*e, "code", &code);
    ReadTextAttribute(*e, "namefield", &name_field);
    const unicore::ElementNode* list = e->find_child("fields");
    if (!list) return;
    for (std::size_t i = 0; i < list->children().size(); ++i) {
        unicore::Node* node = list->children().item(i);
        if (node->type() != 1 || !ElementNameIs(node->name(), "field")) continue;
        auto info = std::make_unique<FieldsInfo>();
        info->Load(static_cast<const unicore::ElementNode*>(node));
        // The key is copied out first because ownership of info passes to the map in the same
        // call.
        std::string key = info->name;
        fields.emplace(key, std::move(info));  // an existing name keeps its first entry
    }
}
