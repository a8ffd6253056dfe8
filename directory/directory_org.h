// DirectoryOrg: the organisation directory, the page of the directory pane
// that answers searches for organisations with one card per organisation.
//
// A search takes one of three roads: the start list ({norv_initial} alone),
// one organisation ({norv_org_idx} alone), or the query by parameters
// (address element or street, rubric, name, phone, web-or-e-mail of two
// characters or more, the area of the search) on the organisation table's
// search.  A criterion that none of them read leaves the page without an
// answer.  A search gives at most kMaxCards cards, in the query's order.
//
// Each card (OrgCardController) lists the branches that matched; the row
// filters of the directory (its plug-ins' filters) drop organisations and
// branches, and a card that keeps no branch is not made.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/commands.h"
#include "api/criteria.h"
#include "api/directory.h"
#include "api/directory_view.h"
#include "api/map_info.h"
#include "api/std_directory.h"
#include "data/org_records.h"
#include "directory/org_card.h"

namespace NorvData {
class base_file;
}

namespace NorvDirectory {

class DirectoryCityContext;

constexpr uint32_t kMaxCards = 2000;

// A filter of organisation and branch rows, asked for every card of a
// parameter query.
class OrgRowFilter {
public:
    virtual ~OrgRowFilter() = default;
    virtual bool AcceptOrg(uint32_t org_row) = 0;
    virtual bool AcceptBranch(uint32_t fil_row) = 0;
};

// Which road a search took.
struct OrgSearchResult {
    bool start_page = false;
    uint32_t rubric = 0;  // the rubric searched, 0 for none
};

// Runs the road the criteria ask for, handing each listing record found to
// row in the query's order (false from row ends the query); nothing when
// the page has no answer.  A value that cannot be converted to its type
// throws _com_error.
// filters: the plug-ins' filter controllers, asked in order while a
// criterion of a parameter search is left unread; the row filters they add
// go to row_filters before the query runs.
std::optional<OrgSearchResult> SearchOrgRows(
    NorvData::base_file* file, NorvCore::ICriteriaSet* criteria,
    const std::function<bool(const NorvData::org_row_info&)>& row,
    const std::vector<NorvCore::IStdDirectoryCustomFilterControllerPtr>& filters = {},
    std::vector<NorvCore::IStdDirectoryDataRowFilterPtr>* row_filters = nullptr);

// The state shared by the directory and its cards.  It marks on the map
// the buildings of the attached cards' branches: a building stands on the
// advertisers' block while one of its registered branches is an
// advertiser's, else on the common block.
struct OrgDirectoryState {
    DirectoryCityContext* context = nullptr;
    NorvData::base_file* file = nullptr;
    std::unique_ptr<OrgRowReader> reader;
    NorvCore::IRasterSetPtr images;  // the named card images
    std::vector<std::shared_ptr<OrgRowFilter>> filters;
    // The plug-ins' controllers, in registration order; cell controllers
    // with their registration ids.
    std::vector<std::pair<int32_t, NorvCore::IStdDirectoryCustomControllerPtr>> cell_controllers;
    std::vector<NorvCore::IStdDirectoryCustomFilterControllerPtr> filter_controllers;
    // The row filters of the search being run (empty outside one).
    std::vector<NorvCore::IStdDirectoryDataRowFilterPtr> row_filters;
    // The two blocks of the buildings' information layer (null when they
    // could not be made).
    NorvCore::IMapInfoLayerBlockPtr common_block, advertiser_block;
    // The map popup command "Norv.PMHideBlocks" that hides both blocks
    // until buildings are marked again.
    _com_ptr_t<NorvCore::ICommandAction> hide_command;
    // The blocks go on the map with the first building marked (a window
    // whose directory never marks one keeps its legend empty).
    bool blocks_registered = false;
    void RegisterBlocks();

    bool Accepts(bool org, uint32_t row) const;
    void AddBranch(uint32_t branch, bool advertiser, int32_t building, int32_t x, int32_t y,
                   bool has_point);
    void RemoveBranch(uint32_t branch, bool advertiser, int32_t building);
    // The registered branches in a building, ascending; empty for none.
    std::vector<uint32_t> GetBranchesInBuilding(int32_t building) const;
    size_t MarkedBuildingCount() const { return buildings.size(); }

    // The attached cards by organisation row (the first card attached for
    // an organisation keeps its place until it is detached).
    std::map<uint32_t, NorvCore::IDirectoryViewCellController*> cards;

    struct Building {
        std::vector<uint32_t> branches;  // sorted, repeats kept
        uint32_t advertisers = 0;
        int32_t x = 0, y = 0;
        bool has_point = false;
    };
    std::map<int32_t, Building> buildings;
};

// One card.  Made collapsed.
class OrgCardController;

// Makes a card for a listing record; null when the filters leave no branch
// (apply_filters false: every listed branch).
NorvCore::IDirectoryViewCellController* MakeOrgCard(const std::shared_ptr<OrgDirectoryState>& state,
                                                    const NorvData::org_row_info& info,
                                                    bool start_page, bool apply_filters = true);

// An organisation (org) or branch row as the plug-ins see it: type
// "norv_org" or "norv_fil", its row number as the index.
NorvCore::IDataRowPtr MakeOrgDataRow(bool org, uint32_t row);

// The card's content for one of the four modes, as the grid gets it.
std::u16string OrgCardContent(NorvCore::IDirectoryViewCellController* card, CardMode mode);
// Card state for tests and the inspector.
void SetOrgCardHighlighted(NorvCore::IDirectoryViewCellController* card, bool on);
std::vector<uint32_t> OrgCardBranches(NorvCore::IDirectoryViewCellController* card);
uint32_t OrgCardRow(NorvCore::IDirectoryViewCellController* card);

// The organisation page of a city window.  Answers IDirectory,
// IControlAppearance, IControlPlacement and Private::IDirectoryInternal.
NorvCore::IDirectoryPtr CreateDirectoryOrg(DirectoryCityContext* context,
                                           NorvData::base_file* file);
// The directory's shared state (null for another object).
std::shared_ptr<OrgDirectoryState> GetOrgDirectoryState(IUnknown* directory);

// Shows the attached card of an organisation: the organisation page made
// the pane's active page, the card expanded and scrolled into view.  False
// when no card of the organisation is attached.
bool ShowOrgCard(OrgDirectoryState& state, uint32_t org_row);

// The link of a card or a callout: true when a card link prefix matched
// (its action then ran).  A bad number throws std::invalid_argument.
bool DispatchCardLink(OrgDirectoryState& state, const std::u16string& link);

}  // namespace NorvDirectory
