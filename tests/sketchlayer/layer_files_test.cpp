/*
 * Runs LayerFiles and GroupRefresher on private temporary folders, so files, timers and downloads
 * are real or faked per test. The LayerFiles tests go round one cycle: write a file, load it in
 * the background, compare the tree as text, shut down, then look at what is on disk, often
 * reopening the same folder. The GroupRefresher tests call Attached and OnTimer by hand and read
 * the requested timers from a recording host. Download results arrive as closures in a queue,
 * which the test thread takes out and runs itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>

#include "sketch_test_util.h"
#include "sketchlayer/group_refresh.h"
#include "sketchlayer/layer_files.h"
#include "sketchlayer/tree_text.h"
#include "test_http_server.h"

using namespace sketch;
using sketch_test::kml;
using sketch_test::read_file;
using sketch_test::write_file;

namespace {

const std::string kUserKml = kml(
    "<Document><name>Город</name><Folder><name>Мои</name><Placemark><name>p</name>"
    "<Point><coordinates>37.5,55.5</coordinates></Point></Placemark></Folder></Document>");

// The view's side: an application-data folder and the wait for the load.
struct View {
    // Members are destroyed in reverse order, so files goes before the document it was given by
    // reference, and both go before the folder is removed.
    PrivateTempFolder app;
    std::unique_ptr<TUIDocument> doc = std::make_unique<TUIDocument>("Светлоярск");
    std::unique_ptr<LayerFiles> files;
    std::mutex m;
    std::condition_variable cv;
    bool loaded = false;

    View() { reopen(); }
    // The old LayerFiles must go first, because it was built on the document replaced in the next
    // step. The folder stays, so whatever the last Shutdown wrote is what the next load finds.
    void reopen() {
        files.reset();
        doc = std::make_unique<TUIDocument>("Светлоярск");
        files = std::make_unique<LayerFiles>(*doc, app.path(), "svetloyarsk", "Светлоярск");
        EXPECT_TRUE(files->CreateFolders());
        loaded = false;
    }
    // The flag is set under the mutex and tested by the wait's predicate, so a load that finishes
    // before the wait begins is not missed. A timeout ends only this helper, not the calling test.
    void load() {
        files->StartLoad([this] {
            std::lock_guard<std::mutex> lock(m);
            loaded = true;
            cv.notify_all();
        });
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return loaded; }));
    }
    std::string user(const std::string& name) const { return app.path() + "/Norv/MyLayers/" + name; }
    // Starts at the document's children, each at level 0, so the document's own name does not show
    // in the compared text.
    std::string tree() const {
        std::string out;
        for (auto& c : doc->children) describe_tree(c.get(), 0, out);
        return out;
    }
};

}  // namespace

TEST(SketchLayerFiles, TheUserFileIsLoadedInTheBackgroundAndSavedWithItsBackup) {
    View v;
    write_file(v.user("svetloyarsk.kml"), kUserKml);
    v.load();
    EXPECT_TRUE(v.files->user_read_ok());
    EXPECT_EQ(v.tree(), "folder\t0\tМои\t\npoint\t1\tp\t37.5000000,55.5000000\n");
    v.files->Shutdown(nullptr);
    // The backup holds the bytes the user file had before saving, here the UTF-8 input.
    EXPECT_EQ(read_file(v.user("svetloyarsk.kml.bak")), kUserKml);
    std::string saved = read_file(v.user("svetloyarsk.kml"));
    // FF FE is the byte order mark of little-endian UTF-16: the UTF-8 input has been written back
    // in the other encoding.
    EXPECT_EQ(saved.substr(0, 2), "\xFF\xFE");
    v.reopen();
    v.load();
    EXPECT_EQ(v.tree(), "folder\t0\tМои\t\npoint\t1\tp\t37.5000000,55.5000000\n");
    v.files->Shutdown(nullptr);
    EXPECT_EQ(read_file(v.user("svetloyarsk.kml")), saved);  // own file, byte for byte
}

TEST(SketchLayerFiles, AMissingDataFolderIsMadeWithTheFoldersAboveIt) {
    // A fresh account: its data folder (and the folder above it) do not
    // exist yet.
    PrivateTempFolder home;
    const std::string app = home.path() + "/.local/share";
    TUIDocument doc("Светлоярск");
    LayerFiles files(doc, app, "svetloyarsk", "Светлоярск");
    ASSERT_TRUE(files.CreateFolders());
    EXPECT_TRUE(is_directory(app + "/Norv/MyLayers/files/default"));
    EXPECT_TRUE(is_directory(app + "/Norv/MyLayers/velmap/files"));
    // A data folder that cannot be made (a file stands in its way) fails.
    write_file(home.path() + "/blocked", "x");
    LayerFiles blocked(doc, home.path() + "/blocked/share", "svetloyarsk", "Светлоярск");
    EXPECT_FALSE(blocked.CreateFolders());
}

TEST(SketchLayerFiles, AFileThatFailsToParseIsNotOverwrittenUnlessTheUserSaysSo) {
    View v;
    // None of the elements around the name is closed, so the text is not well-formed XML.
    const std::string damaged = "<kml><Document><Folder><name>x</name>";
    write_file(v.user("svetloyarsk.kml"), damaged);
    v.load();
    EXPECT_FALSE(v.files->user_read_ok());
    int asked = 0;
    // Answering false leaves the damaged file as it is, and the question is put exactly once.
    v.files->Shutdown([&] { ++asked; return false; });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(read_file(v.user("svetloyarsk.kml")), damaged);
    v.reopen();
    v.load();
    // Answering true lets the save go ahead: the damaged bytes move to the backup and a new file
    // takes their place.
    v.files->Shutdown([] { return true; });
    EXPECT_EQ(read_file(v.user("svetloyarsk.kml.bak")), damaged);
    EXPECT_NE(read_file(v.user("svetloyarsk.kml")), damaged);
}

TEST(SketchLayerFiles, OlderNamesAndFilesFoundByMapNameAreReplaced) {
    View v;
    // This file bears the map's name instead of the short name passed to LayerFiles. Its content
    // must end up under the short name, and the old file must be gone after Shutdown.
    write_file(v.user("Светлоярск.kml"), kUserKml);
    v.load();
    v.files->Shutdown(nullptr);
    EXPECT_FALSE(file_exists(v.user("Светлоярск.kml")));
    EXPECT_TRUE(file_exists(v.user("svetloyarsk.kml")));

    // A second View has a folder of its own, so nothing saved by the first can satisfy the checks
    // below.
    View w;
    // The plug-in's own files are UTF-16: the scan finds the name in either form.
    {
        TUIDocument d("Светлоярск");
        auto f = std::make_unique<TUIFolder>(&d, &d);
        f->name = "found";
        d.AddChild(std::move(f));
        // The file name says nothing about the map; only the document name inside ties it to this
        // one.
        ASSERT_TRUE(d.SaveUserLayers(w.user("other.kml")));
    }
    w.load();
    EXPECT_EQ(w.tree(), "folder\t0\tfound\t\n");
    w.files->Shutdown(nullptr);
    EXPECT_FALSE(file_exists(w.user("other.kml")));
}

TEST(SketchLayerFiles, NotesLinesThatDoNotParseAddNoPoint) {
    EXPECT_FALSE(ParseNoteLine("nospace"));
    EXPECT_FALSE(ParseNoteLine("x a:b:c:d:1:2:g:h:i:"));       // no text
    EXPECT_FALSE(ParseNoteLine("x a:b:c:d:1:y:g:h:i:j:text"));  // Y not a number
    // After the space, the fifth and sixth fields are X and Y, and everything behind the tenth
    // colon is text. A colon inside the text therefore does not cut it short.
    auto n = ParseNoteLine("x a:b:c:d:100:-200:g:h:i:j:text: with colon");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->x, 100);
    EXPECT_EQ(n->y, -200);
    EXPECT_EQ(n->text, "text: with colon");

    View v;
    ensure_directory(v.app.path() + "/Norv/MapNotes");
    // The first note's text is in Windows-1251 and must come out as UTF-8. The broken line between
    // the two notes gives no child and uses up no number, so the third line becomes the second
    // note.
    write_file(v.app.path() + "/Norv/MapNotes/Светлоярск.mns",
               "1 a:b:c:d:100:200:g:h:i:j:\xcf\xf0\xe8\xe2\xe5\xf2\r\nbroken line\r\n2 a:b:c:d:300:400:g:h:i:j:two\r\n");
    v.load();
    EXPECT_TRUE(v.files->no_user_file());
    // The callback stands in for the map's projection: dividing by 100 turns the second note's X
    // of 300 into the longitude 3.0 checked below.
    TUIFolder* notes = v.files->ImportMapNotes([](long x, long y) { return GeoPoint{x / 100.0, y / 100.0}; },
                                               "defnote.png");
    ASSERT_EQ(notes->GetCount(), 2u);
    EXPECT_EQ(notes->GetChild(0)->name, "Заметка 1");
    EXPECT_EQ(notes->GetChild(0)->description, "Привет");
    EXPECT_EQ(notes->GetChild(1)->name, "Заметка 2");
    EXPECT_EQ(static_cast<TUIPoint*>(notes->GetChild(1))->points[0].lon, 3.0);
    v.files->Shutdown(nullptr);
    // The notes folder keeps its mark through the file.
    v.reopen();
    v.load();
    ASSERT_EQ(v.doc->GetCount(), 1u);
    EXPECT_TRUE(v.doc->GetChild(0)->special);
    EXPECT_EQ(v.doc->GetChild(0)->tree_image_index, kNotesFolderImageIndex);
    EXPECT_EQ(static_cast<TUIFolder*>(v.doc->GetChild(0))->GetChild(0)->tree_image_index, kNoteImageIndex);
}

TEST(SketchLayerFiles, BackupAndRestoreThroughAScratchDocument) {
    View v;
    write_file(v.user("svetloyarsk.kml"), kUserKml);
    v.load();
    const std::string backup = v.app.path() + "/backup.kmz";
    ASSERT_TRUE(v.files->SaveBackupCopy(backup));
    EXPECT_FALSE(v.files->SaveBackupCopy(v.app.path() + "/missing/backup.kmz"));
    // The data begins with the signature of a ZIP archive but holds no archive behind it.
    write_file(v.app.path() + "/bad.kmz", "PK\3\4 not really");
    EXPECT_FALSE(v.files->RestoreBackup(v.app.path() + "/bad.kmz"));
    EXPECT_EQ(v.doc->GetCount(), 1u);  // a backup that cannot be read changes nothing
    ASSERT_TRUE(v.files->RestoreBackup(backup));
    // One folder, not two: the restored content replaces the loaded layers and is not added to
    // them.
    EXPECT_EQ(v.tree(), "folder\t0\tМои\t\npoint\t1\tp\t37.5000000,55.5000000\n");
}

namespace {

// Records timer requests and starts nothing. The state of a timer is its newest request, so the
// search runs from the end; a timer that was never requested counts as off.
struct FakeTimers : GroupTimerHost {
    std::vector<std::tuple<TUIGroup*, int, std::int64_t, bool>> calls;
    void set_timer(TUIGroup* g, int which, std::int64_t ms, bool on) override { calls.emplace_back(g, which, ms, on); }
    bool enabled(TUIGroup* g, int which) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (std::get<0>(*it) == g && std::get<1>(*it) == which) return std::get<3>(*it);
        return false;
    }
};

}  // namespace

TEST(SketchGroups, TimersAndAReloadFromALocalFile) {
    PrivateTempFolder tmp;
    write_file(tmp.path() + "/src.kml", kml("<Document><Placemark><name>a</name><Point><coordinates>1,2</coordinates></Point></Placemark>"
                                            "<Folder><name>f</name><refresh><Link><href>x</href></Link></refresh></Folder></Document>"));
    TUIDocument doc("x");
    auto g = std::make_unique<TUIGroup>(&doc, &doc);
    TUIGroup* group = g.get();
    group->source = tmp.path() + "/src.kml";
    group->update_type = 0;
    group->period_ms = 1000;
    doc.AddChild(std::move(g));
    FakeTimers timers;
    // No downloader is needed, since the source is a local path.
    GroupRefresher r(doc, nullptr, timers);
    int reloaded = 0;
    r.on_reloaded = [&](TUIGroup*) { ++reloaded; };
    r.Attached(group);
    EXPECT_TRUE(timers.calls.empty());  // no timers before the panel was shown
    r.StartAllTimers();
    EXPECT_TRUE(timers.enabled(group, 1));
    // The group asks for 1000 ms, and the request recorded last carries 5000.
    EXPECT_EQ(std::get<2>(timers.calls.back()), 5000);  // never below 5 s
    r.Attached(group);
    EXPECT_TRUE(timers.enabled(group, 2));
    // Firing timer 2 reloads from the file, which turns timer 2 off and leaves the periodic timer
    // 1 on.
    r.OnTimer(group, 2);
    EXPECT_EQ(reloaded, 1);
    EXPECT_FALSE(timers.enabled(group, 2));
    EXPECT_TRUE(timers.enabled(group, 1));  // re-armed by the reload's attach
    std::string out;
    describe_tree(group, 0, out);
    EXPECT_EQ(out, "group\t0\t\t\npoint\t1\ta\t1.0000000,2.0000000\nfolder\t1\tf\t\n");
    r.StopAllTimers();
    EXPECT_FALSE(timers.enabled(group, 1));
    r.RestoreAllTimers();
    EXPECT_TRUE(timers.enabled(group, 1));
    // A source that cannot be read keeps the children.
    group->source = tmp.path() + "/gone.kml";
    r.OnTimer(group, 1);
    EXPECT_EQ(group->GetCount(), 2u);
    // A failed read must also clear both busy marks, the group's and the document's.
    EXPECT_FALSE(group->busy);
    EXPECT_FALSE(doc.reload_busy);
}

TEST(SketchGroups, AWebSourceIsFetchedOnTheWorkerAndTwoTimersMakeOneRefresh) {
    // With a proxy in the environment the request might not go straight to the local server.
    for (const char* n : {"http_proxy", "HTTP_PROXY"}) unsetenv(n);
    PrivateTempFolder tmp;
    std::mutex gate_m;
    std::condition_variable gate_cv;
    bool open_gate = false;
    sketch_test::TestHttpServer server([&](const sketch_test::HttpRequest&, int fd, const std::atomic<bool>&) {
        // The answer is held back until the gate opens, so the first download is certainly
        // unfinished when the second timer fires. The time limit keeps a failed test from hanging
        // here.
        std::unique_lock<std::mutex> lock(gate_m);
        gate_cv.wait_for(lock, std::chrono::seconds(30), [&] { return open_gate; });
        sketch_test::TestHttpServer::respond(fd, 200, kml("<Document><Placemark><name>w</name><Point><coordinates>3,4</coordinates></Point></Placemark></Document>"));
    });
    TKMLFileManager fm(make_file_password_store(tmp.path() + "/pw"), false);
    fm.record().proxy_type = 0;
    // Declared before the downloader, so the queue and its lock outlive it and a late post still
    // finds them.
    std::mutex qm;
    std::condition_variable qcv;
    std::deque<std::function<void()>> q;
    Downloader dl(fm, [&](std::function<void()> f) {
        std::lock_guard<std::mutex> lock(qm);
        q.push_back(std::move(f));
        qcv.notify_all();
    });
    TUIDocument doc("x");
    auto g = std::make_unique<TUIGroup>(&doc, &doc);
    TUIGroup* group = g.get();
    group->source = server.url("/g.kml");
    doc.AddChild(std::move(g));
    FakeTimers timers;
    GroupRefresher r(doc, &dl, timers);
    r.StartAllTimers();
    r.OnTimer(group, 1);
    r.OnTimer(group, 2);  // while the first download runs: skipped
    {
        std::lock_guard<std::mutex> lock(gate_m);
        open_gate = true;
    }
    gate_cv.notify_all();
    std::unique_lock<std::mutex> lock(qm);
    ASSERT_TRUE(qcv.wait_for(lock, std::chrono::seconds(60), [&] { return !q.empty(); }));
    auto f = std::move(q.front());
    q.pop_front();
    // Unlocked before the closure runs: if it posted another one, taking the same mutex again on
    // this thread would deadlock.
    lock.unlock();
    f();
    // Two timer events, one request: the second event was dropped, not queued.
    EXPECT_EQ(server.requests(), 1);
    ASSERT_EQ(group->GetCount(), 1u);
    EXPECT_EQ(group->GetChild(0)->name, "w");
}

TEST(SketchGroups, AResultArrivingAfterTheRefresherHasGoneIsDropped) {
    for (const char* n : {"http_proxy", "HTTP_PROXY"}) unsetenv(n);
    PrivateTempFolder tmp;
    sketch_test::TestHttpServer server([&](const sketch_test::HttpRequest&, int fd, const std::atomic<bool>&) {
        sketch_test::TestHttpServer::respond(fd, 200, kml("<Document><Placemark><name>w</name><Point><coordinates>3,4</coordinates></Point></Placemark></Document>"));
    });
    TKMLFileManager fm(make_file_password_store(tmp.path() + "/pw"), false);
    fm.record().proxy_type = 0;
    std::mutex qm;
    std::condition_variable qcv;
    std::deque<std::function<void()>> q;
    Downloader dl(fm, [&](std::function<void()> f) {
        std::lock_guard<std::mutex> lock(qm);
        q.push_back(std::move(f));
        qcv.notify_all();
    });
    TUIDocument doc("x");
    auto g = std::make_unique<TUIGroup>(&doc, &doc);
    TUIGroup* group = g.get();
    group->source = server.url("/g.kml");
    doc.AddChild(std::move(g));
    FakeTimers timers;
    {
        GroupRefresher r(doc, &dl, timers);
        r.StartAllTimers();
        r.OnTimer(group, 1);
    }
    std::unique_lock<std::mutex> lock(qm);
    // Cancelled or not, the worker posts the result; running it must leave
    // the group alone.
    ASSERT_TRUE(qcv.wait_for(lock, std::chrono::seconds(60), [&] { return !q.empty(); }));
    auto f = std::move(q.front());
    q.pop_front();
    lock.unlock();
    f();
    EXPECT_EQ(group->GetCount(), 0u);
}
