// Table and field descriptions of the project ("table" and "field" elements):
// the field whose text names a record when another table refers to it, and
// per field its visibility and the table whose oids it holds.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "map/layers/map_layer.h"

class FieldsInfo : public IVLObject {
public:
    void Load(const unicore::ElementNode* element) override;
    bool visible = true;
    std::string table_ref;
    std::string name;
};

class TableInfo : public IVLObject {
public:
    void Load(const unicore::ElementNode* element) override;
    const FieldsInfo* Field(const std::string& name) const {
        auto it = fields.find(name);
        return it == fields.end() ? nullptr : it->second.get();
    }
    std::string code;
    std::string name_field;
    std::map<std::string, std::unique_ptr<FieldsInfo>> fields;
};
