// The layers panel's tree on the headless window system: the document in
// tree order with check boxes, ids that go stale instead of dangling after
// deletes and group reloads, several siblings selected by scripted clicks,
// the enabled rules, deleting, adding's parent, drag and drop keeping the
// document's order, and a tree of 100,000 objects filled without pumping.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/picture.h"
#include "platform/win32/clock.h"
#include "platform/win32/icon.h"
#include "platform/win32/paint.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "sketchlayer/sketch_ui_layers_panel.h"
#include "sketchlayer/sketch_ui_proxy.h"
#include "sketchlayer/sketch_ui_icon_picker.h"
#include "sketchlayer/sketch_ui_tree_pictures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/site_window.h"
#include "util/utf8.h"

using namespace sketch;

namespace {

void pump() {
    for (int round = 0; round < 10; ++round) {
        MSG m;
        bool any = false;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        if (!any) break;
    }
}

struct Host : LayersPanelHost {
    bool answer = true;
    std::vector<std::string> asked, errors, removing;
    std::vector<std::pair<UIKind, TUIFolder*>> adds;
    std::vector<TUIObject*> shown, edited;
    int repaints = 0, stops = 0, starts = 0;
    bool Ask(const std::string& text, const std::string& caption) override {
        asked.push_back(text + "|" + caption);
        return answer;
    }
    void Error(const std::string& text, const std::string& caption) override {
        errors.push_back(text + "|" + caption);
    }
    void RepaintMap() override { ++repaints; }
    void ObjectRemoving(TUIObject* o) override { removing.push_back(o->name); }
    void AddObject(UIKind k, TUIFolder* p) override { adds.emplace_back(k, p); }
    void EditObject(TUIObject* o) override { edited.push_back(o); }
    void ShowObject(TUIObject* o) override { shown.push_back(o); }
    void StopGroupTimers() override { ++stops; }
    void StartGroupTimers() override { ++starts; }
};

template <class T>
T* add(TUIFolder* parent, TUIDocument* doc, const std::string& name) {
    auto o = std::make_unique<T>(parent, doc);
    T* raw = o.get();
    raw->name = name;
    parent->AddChild(std::move(o));
    return raw;
}

// The document's names, depth first, a level shown by indentation.
void names_of(const TUIFolder* f, int depth, std::string& out) {
    for (auto& c : f->children) {
        out += std::string(static_cast<std::size_t>(depth), ' ') + c->name + "\n";
        if (c->kind == UIKind::Folder || c->kind == UIKind::Group)
            names_of(static_cast<const TUIFolder*>(c.get()), depth + 1, out);
    }
}

// The tree's texts the same way.
void texts_of(CXTPTreeView& t, HTREEITEM parent, int depth, std::string& out) {
    for (HTREEITEM i = t.GetChildItem(parent); i; i = t.GetNextSiblingItem(i)) {
        out += std::string(static_cast<std::size_t>(depth), ' ') +
               unicore::to_utf8(t.GetItemText(i)) + "\n";
        texts_of(t, i, depth + 1, out);
    }
}

class layers_panel : public ::testing::Test {
protected:
    void SetUp() override {
        win32_clock::use_virtual(true);
        site = norv_test::make_site_window(u"LayersPanelTestSite", norv_test::white_site_proc, 400,
                                           600);
        win32_input::window_focus(site, true);
        doc = std::make_unique<TUIDocument>("Город");
        a = add<TUIFolder>(doc.get(), doc.get(), "A");
        a->open = true;
        p1 = add<TUIPoint>(a, doc.get(), "p1");
        p2 = add<TUIPoint>(a, doc.get(), "p2");
        p3 = add<TUIPoint>(a, doc.get(), "p3");
        a1 = add<TUIFolder>(a, doc.get(), "A1");
        a1->open = true;
        p4 = add<TUIPoint>(a1, doc.get(), "p4");
        b = add<TUIFolder>(doc.get(), doc.get(), "B");
        b->open = true;
        l1 = add<TUILine>(b, doc.get(), "l1");
        g = add<TUIGroup>(doc.get(), doc.get(), "G");
        g->open = true;
        gsub = add<TUIFolder>(g, doc.get(), "Gsub");
        gsub->open = true;
        g5 = add<TUIPoint>(gsub, doc.get(), "g5");
        panel = std::make_unique<LayersPanel>(*doc, host);
        ASSERT_TRUE(panel->Create(site, RECT{0, 0, 300, 560}, 5));
        panel->Rebuild();
        pump();
    }
    void TearDown() override {
        panel.reset();
        DestroyWindow(site);
    }
    std::string doc_names() {
        std::string s;
        names_of(doc.get(), 0, s);
        return s;
    }
    std::string tree_texts() {
        std::string s;
        texts_of(panel->tree(), TVI_ROOT, 0, s);
        return s;
    }
    POINT label_of(TUIObject* o) {
        RECT r{};
        EXPECT_TRUE(panel->tree().GetItemRect(panel->NodeOf(o), &r, true)) << o->name;
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void click(TUIObject* o, UINT modifier = 0) {
        POINT p = label_of(o);
        if (modifier) win32_input::key(modifier, true);
        win32_input::mouse_button(site, win32_input::button::left, true, p.x, p.y);
        win32_input::mouse_button(site, win32_input::button::left, false, p.x, p.y);
        if (modifier) win32_input::key(modifier, false);
        pump();
        win32_clock::advance(1000);  // the next press is no double click
    }
    std::vector<std::string> selected() {
        std::vector<std::string> out;
        for (TUIObject* o : panel->Selection()) out.push_back(o->name);
        return out;
    }

    HWND site = nullptr;
    Host host;
    std::unique_ptr<TUIDocument> doc;
    std::unique_ptr<LayersPanel> panel;
    TUIFolder *a, *a1, *b, *gsub;
    TUIGroup* g;
    TUIPoint *p1, *p2, *p3, *p4, *g5;
    TUILine* l1;
};

using strings = std::vector<std::string>;

TEST_F(layers_panel, shows_the_document_in_order_with_checks_and_hidden_nesting) {
    EXPECT_EQ(tree_texts(), doc_names());
    // Check boxes follow visibility: a folder is checked while any of its
    // objects is shown.
    p4->visible = false;
    l1->visible = false;
    // A folder that hides nested objects gets no child nodes.
    gsub->hide_nested = true;
    panel->Rebuild();
    EXPECT_FALSE(panel->tree().GetCheck(panel->NodeOf(p4)));
    EXPECT_FALSE(panel->tree().GetCheck(panel->NodeOf(a1)));
    EXPECT_TRUE(panel->tree().GetCheck(panel->NodeOf(a)));
    EXPECT_FALSE(panel->tree().GetCheck(panel->NodeOf(b)));
    EXPECT_EQ(panel->NodeOf(g5), nullptr);
    EXPECT_EQ(panel->tree().GetChildItem(panel->NodeOf(gsub)), nullptr);
    // Items carry ids that resolve to their objects.
    HTREEITEM n = panel->NodeOf(p2);
    EXPECT_EQ(panel->ObjectOf(n), p2);
    EXPECT_EQ(panel->Resolve(panel->tree().GetItemData(n)), p2);
    // Colours: hidden grey, address points green, the rest black.
    p3->address_mode = true;
    EXPECT_EQ(panel->NodeColor(l1), kHiddenNodeColor);
    EXPECT_EQ(panel->NodeColor(p3), kAddressPointColor);
    EXPECT_EQ(panel->NodeColor(p1), 0u);
    l1->visible = true;
    doc->split_index = 1;  // A is a brand layer
    EXPECT_EQ(panel->NodeColor(a), kBrandFolderColor);
    EXPECT_EQ(panel->NodeColor(b), 0u);
}

TEST_F(layers_panel, check_box_hides_a_folder_with_everything_in_it) {
    RECT r{};
    ASSERT_TRUE(panel->tree().GetItemImageRect(panel->NodeOf(a1), &r));
    // The check box sits left of the node's picture.
    int x = r.left - 8, y = (r.top + r.bottom) / 2;
    win32_input::mouse_button(site, win32_input::button::left, true, x, y);
    win32_input::mouse_button(site, win32_input::button::left, false, x, y);
    pump();
    EXPECT_FALSE(p4->visible);
    EXPECT_FALSE(panel->tree().GetCheck(panel->NodeOf(p4)));
    EXPECT_FALSE(panel->tree().GetCheck(panel->NodeOf(a1)));
    EXPECT_TRUE(panel->tree().GetCheck(panel->NodeOf(a)));  // p1..p3 still shown
    EXPECT_GE(host.repaints, 1);
}

TEST_F(layers_panel, clicks_select_siblings_with_ctrl_and_shift_and_set_the_actions) {
    EXPECT_FALSE(panel->Enabled(PanelAction::EditItem));
    EXPECT_FALSE(panel->Enabled(PanelAction::DeleteItem));
    click(p1);
    EXPECT_EQ(selected(), strings{"p1"});
    for (auto act : {PanelAction::EditItem, PanelAction::ShowObject, PanelAction::DeleteItem,
                     PanelAction::SaveFile})
        EXPECT_TRUE(panel->Enabled(act));
    click(p3, VK_SHIFT);
    EXPECT_EQ(selected(), (strings{"p1", "p2", "p3"}));
    click(p2, VK_CONTROL);
    EXPECT_EQ(selected(), (strings{"p1", "p3"}));
    // Two selected: only delete.
    EXPECT_TRUE(panel->Enabled(PanelAction::DeleteItem));
    for (auto act : {PanelAction::EditItem, PanelAction::ShowObject, PanelAction::SaveFile})
        EXPECT_FALSE(panel->Enabled(act));
    click(a1, VK_CONTROL);  // a sibling folder joins
    EXPECT_EQ(selected(), (strings{"p1", "p3", "A1"}));
    click(p4, VK_CONTROL);  // not a sibling: a new selection
    EXPECT_EQ(selected(), strings{"p4"});
    // A click on empty space clears the selection.
    win32_input::mouse_button(site, win32_input::button::left, true, 150, 540);
    win32_input::mouse_button(site, win32_input::button::left, false, 150, 540);
    pump();
    EXPECT_TRUE(selected().empty());
    // The context menu's order.
    std::vector<std::string> menu;
    for (auto& e : ContextMenuActions()) menu.push_back(e ? ActionInfo(*e).caption : "-");
    EXPECT_EQ(menu, (strings{"Добавить каталог", "Добавить обновляемую группу",
                             "Добавить точечный объект", "Добавить линию", "Добавить многоугольник",
                             "-", "Показать на карте", "Снять выделение", "-", "Сохранить",
                             "Удалить", "Редактировать"}));
}

TEST_F(layers_panel, delete_asks_removes_subtrees_and_leaves_no_live_ids) {
    // Answered No: nothing goes.
    click(a1);
    host.answer = false;
    panel->Run(PanelAction::DeleteItem);
    EXPECT_EQ(host.asked, strings{"Удалить объект?|Удаление объекта"});
    EXPECT_NE(panel->NodeOf(a1), nullptr);
    // Yes: the folder and its point go, the map side told of both, the
    // previous sibling is selected and the old ids resolve to nothing.
    host.answer = true;
    auto id_a1 = panel->IdOf(a1), id_p4 = panel->IdOf(p4);
    panel->Run(PanelAction::DeleteItem);
    EXPECT_EQ(host.removing, (strings{"A1", "p4"}));
    EXPECT_EQ(panel->Resolve(id_a1), nullptr);
    EXPECT_EQ(panel->Resolve(id_p4), nullptr);
    EXPECT_EQ(selected(), strings{"p3"});
    EXPECT_EQ(tree_texts(), doc_names());
    EXPECT_EQ(host.stops, host.starts);
    // Several: one question for all, the node before the first is selected.
    click(p2);
    click(p3, VK_SHIFT);
    panel->Run(PanelAction::DeleteItem);
    EXPECT_EQ(host.asked.back(), "Удалить объекты?|Удаление объектов");
    EXPECT_EQ(selected(), strings{"p1"});
    EXPECT_EQ(doc_names(), "A\n p1\nB\n l1\nG\n Gsub\n  g5\n");
    EXPECT_EQ(tree_texts(), doc_names());
    // Deleting a group takes it off the document's group list.
    doc->groups.assign(1, g);
    click(g);
    panel->Run(PanelAction::DeleteItem);
    EXPECT_TRUE(doc->groups.empty());
    EXPECT_EQ(tree_texts(), "A\n p1\nB\n l1\n");
}

TEST_F(layers_panel, adding_goes_to_the_selected_folder_and_never_into_a_group) {
    panel->Run(PanelAction::AddCatalog);  // nothing selected: the root
    click(p2);
    panel->Run(PanelAction::ToolLine);  // a point: its folder
    click(b);
    panel->Run(PanelAction::ToolPoint);  // a folder: that folder
    ASSERT_EQ(host.adds.size(), 3u);
    EXPECT_EQ(host.adds[0].second, doc.get());
    EXPECT_EQ(host.adds[1].first, UIKind::Line);
    EXPECT_EQ(host.adds[1].second, a);
    EXPECT_EQ(host.adds[2].second, b);
    // Inside an updatable group, or any of its subfolders: refused.
    click(g5);
    panel->Run(PanelAction::ToolPolygon);
    click(g);
    panel->Run(PanelAction::AddCatalog);
    EXPECT_EQ(host.adds.size(), 3u);
    EXPECT_EQ(host.errors, (strings{std::string(kGroupAddError) + "|Ошибка",
                                    std::string(kGroupAddError) + "|Ошибка"}));
    // While the properties dialog is shown, nothing acts.
    click(p1);
    panel->SetDialogShown(true);
    panel->Run(PanelAction::EditItem);
    panel->Run(PanelAction::ToolPoint);
    EXPECT_TRUE(host.edited.empty());
    EXPECT_EQ(host.adds.size(), 3u);
    panel->SetDialogShown(false);
    panel->Run(PanelAction::EditItem);
    EXPECT_EQ(host.edited, std::vector<TUIObject*>{p1});
    // A new object the dialog added gets its node in the document's place.
    auto np = std::make_unique<TUIPoint>(a, doc.get());
    np->name = "new";
    TUIPoint* raw = np.get();
    a->InsertChild(std::move(np), p3);
    panel->ObjectAdded(raw);
    EXPECT_EQ(tree_texts(), doc_names());
}

TEST_F(layers_panel, drag_and_drop_moves_objects_keeping_the_documents_order) {
    // Onto a point: in front of it.
    click(p1);
    click(p2, VK_SHIFT);
    ASSERT_TRUE(panel->BeginDrag());
    EXPECT_TRUE(panel->CanDrop(l1));
    EXPECT_FALSE(panel->CanDrop(p2));  // a dragged node
    ASSERT_TRUE(panel->Drop(l1));
    EXPECT_EQ(doc_names(), "A\n p3\n A1\n  p4\nB\n p1\n p2\n l1\nG\n Gsub\n  g5\n");
    EXPECT_EQ(tree_texts(), doc_names());
    EXPECT_EQ(selected(), (strings{"p1", "p2"}));
    // A folder onto itself or one of its subfolders: refused, nothing moves.
    click(a);
    ASSERT_TRUE(panel->BeginDrag());
    EXPECT_FALSE(panel->CanDrop(a1));
    EXPECT_FALSE(panel->CanDrop(p4));  // inside A1, so inside A
    EXPECT_FALSE(panel->Drop(a1));
    EXPECT_EQ(doc_names(), "A\n p3\n A1\n  p4\nB\n p1\n p2\n l1\nG\n Gsub\n  g5\n");
    // Onto a folder: appended to it.
    ASSERT_TRUE(panel->BeginDrag());
    ASSERT_TRUE(panel->Drop(b));
    EXPECT_EQ(doc_names(), "B\n p1\n p2\n l1\n A\n  p3\n  A1\n   p4\nG\n Gsub\n  g5\n");
    EXPECT_EQ(tree_texts(), doc_names());
    // Onto empty space: the end of the root.
    click(l1);
    ASSERT_TRUE(panel->BeginDrag());
    ASSERT_TRUE(panel->Drop(nullptr));
    EXPECT_EQ(doc_names(), "B\n p1\n p2\n A\n  p3\n  A1\n   p4\nG\n Gsub\n  g5\nl1\n");
    EXPECT_EQ(tree_texts(), doc_names());
    EXPECT_EQ(host.stops, host.starts);
}

TEST_F(layers_panel, mouse_drag_of_a_selection_drops_in_front_of_a_point) {
    click(p1);
    click(p2, VK_CONTROL);
    POINT from = label_of(p2), to = label_of(l1);
    win32_input::mouse_button(site, win32_input::button::left, true, from.x, from.y);
    pump();
    // Pressing a selected node keeps the selection for the drag.
    EXPECT_EQ(selected(), (strings{"p1", "p2"}));
    for (int step = 1; step <= 5; ++step)
        win32_input::mouse_move(site, from.x, from.y + (to.y - from.y) * step / 5);
    pump();
    EXPECT_TRUE(panel->dragging());
    win32_input::mouse_button(site, win32_input::button::left, false, to.x, to.y);
    pump();
    EXPECT_FALSE(panel->dragging());
    EXPECT_EQ(doc_names(), "A\n p3\n A1\n  p4\nB\n p1\n p2\n l1\nG\n Gsub\n  g5\n");
    EXPECT_EQ(tree_texts(), doc_names());
    // Escape during a drag cancels it.
    from = label_of(p3);
    click(p3);
    win32_input::mouse_button(site, win32_input::button::left, true, from.x, from.y);
    win32_input::mouse_move(site, from.x, from.y + 40);
    pump();
    ASSERT_TRUE(panel->dragging());
    win32_input::key(VK_ESCAPE, true);
    win32_input::key(VK_ESCAPE, false);
    win32_input::mouse_button(site, win32_input::button::left, false, from.x, from.y + 40);
    pump();
    EXPECT_FALSE(panel->dragging());
    EXPECT_EQ(doc_names(), "A\n p3\n A1\n  p4\nB\n p1\n p2\n l1\nG\n Gsub\n  g5\n");
}

TEST_F(layers_panel, a_reloaded_group_gets_new_nodes_and_old_ids_go_stale) {
    click(g5);
    auto old_id = panel->IdOf(g5);
    // The reload frees the group's children before the panel hears of it.
    g->children.clear();
    add<TUIPoint>(g, doc.get(), "fresh1");
    add<TUIPoint>(g, doc.get(), "fresh2");
    panel->GroupReloaded(g);
    EXPECT_EQ(panel->Resolve(old_id), nullptr);
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(tree_texts(), doc_names());
    EXPECT_FALSE(panel->Enabled(PanelAction::EditItem));
    panel->Run(PanelAction::EditItem);  // nothing to edit: no stale object reaches the host
    EXPECT_TRUE(host.edited.empty());
}

TEST_F(layers_panel, committed_edits_reach_the_tree_and_never_an_object_that_went) {
    // An edit: the copy is written and the node shows the new name.
    TUIProxy edit = TUIProxy::CreateFrom(*p2);
    edit.name = "renamed";
    EXPECT_EQ(panel->CommitEdit(edit, panel->IdOf(p2), 0), p2);
    EXPECT_EQ(p2->name, "renamed");
    EXPECT_EQ(tree_texts(), doc_names());
    // A new object under a folder, and at the top level.
    TUIProxy fresh = TUIProxy::CreateNew(UIKind::Line, *a1);
    fresh.name = "new line";
    TUIObject* made = panel->CommitEdit(fresh, 0, panel->IdOf(a1));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parent, a1);
    TUIProxy top = TUIProxy::CreateNew(UIKind::Folder, *doc);
    top.name = "top";
    ASSERT_NE(panel->CommitEdit(top, 0, panel->IdOf(doc.get())), nullptr);
    EXPECT_EQ(doc->children.back()->name, "top");
    EXPECT_EQ(tree_texts(), doc_names());
    // The new folder is empty, so hidden; an object drawn into it shows it,
    // on its box and for the map.
    auto* top_folder = static_cast<TUIFolder*>(doc->children.back().get());
    EXPECT_FALSE(panel->tree().GetCheck(panel->NodeOf(top_folder)));
    TUIProxy inside = TUIProxy::CreateNew(UIKind::Polygon, *top_folder);
    TUIObject* drawn = panel->CommitEdit(inside, 0, panel->IdOf(top_folder));
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(panel->tree().GetCheck(panel->NodeOf(drawn)));
    EXPECT_TRUE(panel->tree().GetCheck(panel->NodeOf(top_folder)));
    EXPECT_TRUE(top_folder->visible);
    EXPECT_EQ(tree_texts(), doc_names());
    // The edited object goes while the dialog is open (its group reloads):
    // nothing is written, nothing crashes.
    TUIProxy stale = TUIProxy::CreateFrom(*g5);
    auto g5_id = panel->IdOf(g5);
    auto gsub_id = panel->IdOf(gsub);
    g->children.clear();
    panel->GroupReloaded(g);
    stale.name = "lost";
    EXPECT_EQ(panel->CommitEdit(stale, g5_id, 0), nullptr);
    TUIProxy orphan = TUIProxy::CreateNew(UIKind::Point, *doc);
    EXPECT_EQ(panel->CommitEdit(orphan, 0, gsub_id), nullptr);
    EXPECT_EQ(tree_texts(), doc_names());
}

TEST_F(layers_panel, a_tree_of_100000_objects_is_filled_without_pumping) {
    auto big = std::make_unique<TUIDocument>("Город");
    constexpr int kFolders = 1000, kPerFolder = 99;
    for (int f = 0; f < kFolders; ++f) {
        auto* folder = add<TUIFolder>(big.get(), big.get(), "folder " + std::to_string(f));
        folder->open = f % 50 == 0;  // some of them expanded
        for (int i = 0; i < kPerFolder; ++i)
            add<TUIPoint>(folder, big.get(), "point " + std::to_string(i));
    }
    LayersPanel bigpanel(*big, host);
    ASSERT_TRUE(bigpanel.Create(site, RECT{0, 0, 300, 560}, 6));
    // A message waiting in the queue stays there while the tree is filled.
    constexpr UINT kMarker = WM_USER + 77;
    PostMessageW(site, kMarker, 0, 0);
    bigpanel.Rebuild();
    MSG m;
    EXPECT_TRUE(PeekMessageW(&m, site, kMarker, kMarker, PM_REMOVE));
    EXPECT_EQ(bigpanel.tree().GetCount(), std::size_t(kFolders * (kPerFolder + 1)));
    // The last object has its node and its id.
    TUIObject* last =
        big->children.back()->kind == UIKind::Folder
            ? static_cast<TUIFolder*>(big->children.back().get())->children.back().get()
            : nullptr;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(bigpanel.ObjectOf(bigpanel.NodeOf(last)), last);
    pump();
    // Dragging a whole folder of 99 points into another stays correct.
    bigpanel.Click(big->children[1].get(), false, false);
    ASSERT_TRUE(bigpanel.BeginDrag());
    ASSERT_TRUE(bigpanel.Drop(big->children[0].get()));
    EXPECT_EQ(big->children.size(), std::size_t(kFolders - 1));
    EXPECT_EQ(static_cast<TUIFolder*>(big->children[0].get())->children.size(),
              std::size_t(kPerFolder + 1));
    EXPECT_EQ(bigpanel.tree().GetCount(), std::size_t(kFolders * (kPerFolder + 1)));
    bigpanel.tree().DestroyWindow();
}

}  // namespace

namespace {

// Dropping in front of top-level objects keeps the split between brand and
// user layers where the objects are: no brand layer turns into a user layer.
// Each node shows its tree picture: the kind's default, the index it keeps
// (a note, a notes folder), or a picture of its own from the resource
// folder (read once for every node that names it; a damaged one, or a name
// with a folder in it, leaves the default), and a change of the object
// reaches its node.
TEST_F(layers_panel, nodes_show_their_tree_pictures) {
    norv_test::temp_dir dir;
    doc->parser().set_base_folder(dir.path());
    std::filesystem::create_directories(dir / "files");
    // The user's picture: blue on a white ground (no transparency: the
    // top-left colour becomes clear).
    imaging::picture mine;
    mine.width = mine.height = 32;
    mine.pixels.assign(32 * 32, 0xFFFFFFFFu);
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x) mine.pixels[static_cast<std::size_t>(y) * 32 + x] = 0xFF0000FFu;
    auto png = imaging::encode_png(mine);
    std::ofstream(dir / "files/mine.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    std::ofstream(dir / "files/bad.png", std::ios::binary) << "not a picture at all";
    std::ofstream(dir / "mine_outside.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    auto* poly = add<TUIPolygon>(b, doc.get(), "poly");
    auto* note = add<TUIPoint>(b, doc.get(), "note");
    note->tree_image_index = kNoteImageIndex;
    auto* notes = add<TUIFolder>(doc.get(), doc.get(), "Заметки");
    notes->special = true;
    notes->tree_image_index = -1;
    p2->tree_image_index = -1;
    p2->tree_picture_file = "mine.png";
    p3->tree_image_index = -1;
    p3->tree_picture_file = "mine.png";
    l1->tree_image_index = -1;
    l1->tree_picture_file = "bad.png";
    p4->tree_image_index = -1;
    p4->tree_picture_file = "../mine_outside.png";
    g5->tree_image_index = -1;
    g5->tree_picture_file = BuiltinIcons()[0].tag;  // taken from the icon collection
    panel->Rebuild();
    pump();
    const int own = kDefaultTreePictureCount;  // the first picture of the user's
    const struct {
        TUIObject* object;
        int image;
    } cases[] = {{a, 0}, {g, 1}, {p1, 2}, {poly, 3 + 1}, {note, kNoteImageIndex}, {notes, kNotesFolderImageIndex},
                 {p2, own}, {p3, own}, {l1, 3}, {p4, 2}, {g5, own + 1}};
    for (const auto& c : cases) {
        int image = -1, selected = -1;
        ASSERT_TRUE(panel->tree().GetItemImage(panel->NodeOf(c.object), &image, &selected)) << c.object->name;
        EXPECT_EQ(image, c.image) << c.object->name;
        EXPECT_EQ(selected, c.image) << c.object->name;
    }
    EXPECT_EQ(ImageList_GetImageCount(panel->tree_images()), own + 2);
    // The picture as the list keeps it: 16 x 16, blue in the middle, the
    // white ground clear.
    HICON icon = ImageList_GetIcon(panel->tree_images(), own, 0);
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    ASSERT_TRUE(icon_pixels(icon, &w, &h, &px));
    DestroyIcon(icon);
    ASSERT_EQ(w, 16);
    EXPECT_EQ(px[0] >> 24, 0u);
    EXPECT_EQ(px[8 * 16 + 8], 0xFF0000FFu);
    // Drawn in the tree: a folder's yellow, the user's blue where the
    // nodes' pictures are.
    InvalidateRect(panel->tree().GetSafeHwnd(), nullptr, FALSE);
    pump();
    frame_buffer_view fb = window_frame_buffer(site);
    ASSERT_NE(fb.pixels, nullptr);
    auto count = [&](TUIObject* o, uint32_t rgb) {
        RECT r{};
        EXPECT_TRUE(panel->tree().GetItemImageRect(panel->NodeOf(o), &r));
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += (fb.pixels[y * fb.stride + x] & 0xFFFFFF) == rgb;
        return n;
    };
    EXPECT_GT(count(a, PanelPicture(0).pixels[6 * 16 + 6] & 0xFFFFFF), 80);
    EXPECT_EQ(count(p2, 0x0000FF), 64);
    EXPECT_EQ(count(a, 0x0000FF), 0);
    // A changed object: its node's picture follows.
    p1->tree_image_index = kNoteImageIndex;
    panel->ObjectChanged(p1);
    int image = -1;
    ASSERT_TRUE(panel->tree().GetItemImage(panel->NodeOf(p1), &image, nullptr));
    EXPECT_EQ(image, kNoteImageIndex);
}

// The context menu: a right click selects the node and opens the menu
// (answered by the keys), which runs the chosen action for the node; items
// the rules refuse are greyed and run nothing (two nodes: no edit; while
// the properties dialog is shown: no add).
TEST_F(layers_panel, the_context_menu_runs_its_actions_by_the_enabled_rules) {
    auto keys = [](std::initializer_list<UINT> vks) {
        for (UINT vk : vks) {
            win32_input::key(vk, true);
            win32_input::key(vk, false);
        }
    };
    auto right_click = [&](TUIObject* o, std::initializer_list<UINT> vks) {
        POINT p = label_of(o);
        win32_input::mouse_move(site, p.x, p.y);
        win32_input::mouse_button(site, win32_input::button::right, true, p.x, p.y);
        win32_input::mouse_button(site, win32_input::button::right, false, p.x, p.y);
        keys(vks);
        keys({VK_ESCAPE});  // ends a menu that chose nothing
        pump();
        win32_clock::advance(1000);
    };
    // End: the last item, "Редактировать".
    right_click(p2, {VK_END, VK_RETURN});
    EXPECT_EQ(selected(), strings{"p2"});
    ASSERT_EQ(host.edited.size(), 1u);
    EXPECT_EQ(host.edited[0], p2);
    // Home: "Добавить каталог", into the point's folder.
    right_click(p1, {VK_HOME, VK_RETURN});
    ASSERT_EQ(host.adds.size(), 1u);
    EXPECT_EQ(host.adds[0].first, UIKind::Folder);
    EXPECT_EQ(host.adds[0].second, a);
    // The third item: "Добавить точечный объект".
    right_click(p1, {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
    ASSERT_EQ(host.adds.size(), 2u);
    EXPECT_EQ(host.adds[1].first, UIKind::Point);
    // Two nodes with the menu key: edit is greyed, delete asks for both.
    click(p1);
    click(p3, VK_CONTROL);
    ASSERT_EQ(selected(), (strings{"p1", "p3"}));
    keys({VK_APPS, VK_END, VK_RETURN, VK_ESCAPE});
    pump();
    EXPECT_EQ(host.edited.size(), 1u);
    host.answer = false;
    keys({VK_APPS, VK_END, VK_UP, VK_RETURN, VK_ESCAPE});
    pump();
    EXPECT_EQ(host.asked, strings{std::string(kDeleteManyQuestion) + "|" + kDeleteManyCaption});
    // While the properties dialog is shown only "Снять выделение" is left.
    panel->SetDialogShown(true);
    right_click(p1, {VK_HOME, VK_RETURN});
    EXPECT_EQ(host.adds.size(), 2u);
    ASSERT_EQ(selected(), strings{"p1"});
    // Home, then down to the seventh item, "Снять выделение".
    right_click(p1, {VK_HOME, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(host.adds.size(), 2u);
}

TEST(layers_panel_split, drops_at_the_root_keep_brand_and_user_layers_apart) {
    TUIDocument doc("Город");
    auto* b1 = add<TUIPoint>(&doc, &doc, "b1");
    auto* b2 = add<TUIPoint>(&doc, &doc, "b2");
    auto* u1 = add<TUIPoint>(&doc, &doc, "u1");
    auto* u2 = add<TUIPoint>(&doc, &doc, "u2");
    doc.split_index = 2;
    Host host;
    LayersPanel panel(doc, host);
    panel.Rebuild();
    // A user layer dropped in front of a brand layer is among the brand layers.
    panel.Click(u2, false, false);
    ASSERT_TRUE(panel.BeginDrag());
    ASSERT_TRUE(panel.Drop(b2));
    EXPECT_EQ(doc.split_index, 3);
    EXPECT_FALSE(doc.IsUserObject(b2));
    EXPECT_FALSE(doc.IsUserObject(u2));
    EXPECT_TRUE(doc.IsUserObject(u1));
    // A brand layer dropped in front of a user layer is a user layer.
    panel.Click(b1, false, false);
    ASSERT_TRUE(panel.BeginDrag());
    ASSERT_TRUE(panel.Drop(u1));
    EXPECT_EQ(doc.split_index, 2);
    EXPECT_FALSE(doc.IsUserObject(u2));
    EXPECT_FALSE(doc.IsUserObject(b2));
    EXPECT_TRUE(doc.IsUserObject(b1));
    EXPECT_TRUE(doc.IsUserObject(u1));
    std::string names;
    names_of(&doc, 0, names);
    EXPECT_EQ(names, "u2\nb2\nb1\nu1\n");
}

}  // namespace
