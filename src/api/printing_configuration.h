// The answer to GetPrintingConfiguration: the store's printing switches and printing groups.
#pragma once

#include <string>

#include "api/generic_collection.h"
#include "api/json_data_class.h"

namespace ruvelo {

struct TPrintingConfiguration {
    bool printing_service_enabled = false;  // false ends every cycle after the configuration step
    bool indoor_auto_accept = false;
    bool indoor_play_sound = false;
    int indoor_num_copies = 0;
    bool delivery_auto_accept = false;
    bool delivery_play_sound = false;
    int delivery_num_copies = 0;
};

// JSON members "template" and "default" are C++ keywords: their fields carry a trailing
// underscore; the mapping reads them by the JSON names.
struct TPrintingGroupItem {
    int id = 0;                // matched against a document's printing_group_id
    std::string name;          // display name, carried only
    std::string printer_path;  // port string of the group's printer
    int columns = 0;           // characters per line in the normal font
    std::string template_;     // member "template", carried only
    bool default_ = false;     // member "default", carried only
};

class TClientConfiguration final : public TJsonDataClass {
public:
    TPrintingConfiguration printing_configuration;
    TGenericCollection<TPrintingGroupItem> printing_groups;

    // The first group (from index 0) whose id equals `id`: copied into `group` and true; false
    // with `group` untouched when there is none. Never throws.
    bool FindPrintingGroup(int id, TPrintingGroupItem& group) const;

protected:
    void FillFromJson(const nlohmann::json& object) override;
};

}  // namespace ruvelo
