// The city collection: made from the program folder and KnownBases, its
// order, FindBase by every kind of key, iterators over a snapshot, events,
// and the references themselves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/com/dispatch_sink.h"
#include "platform/registry/hive_store.h"
#include "platform/shell/private_random.h"
#include "shell/collection/program_dates.h"
#include "tests/shell/collection/collection_fixture.h"
#include "util/registry.h"
#include "util/text.h"

namespace {

using namespace collection_test;
using NorvCore::IBaseCollectionPtr;
using NorvCore::IBaseReferencePtr;
using NorvShell::BaseCollection;

// Checks the city collection from outside: the tests lay out files and registry values, ask for
// the collection and compare the names it lists, the references it finds and what KnownBases then
// holds. The collection is built when first asked for and shared while someone holds it, so files
// and values have to be in place before collection() is called; a later file enters it through
// FindBase. The last tests cover threads that make and drop it, the list of recently used cities
// and damaged registry values.
IBaseCollectionPtr collection() {
    IBaseCollectionPtr c;
    EXPECT_EQ(NorvShell::GetBaseCollection(&c), S_OK);
    return c;
}

IBaseReferencePtr find(NorvCore::IBaseCollection* c, const std::u16string& key,
                       HRESULT* hr = nullptr) {
    IBaseReferencePtr ref;
    _bstr_t k(key);
    HRESULT r = c->FindBase(k.raw(), &ref);
    if (hr) *hr = r;
    return ref;
}

using Collection = CollectionWorld;

// Cities that fit the program's dates come first, and within them names compare without case,
// newer issues before older. So 39500 (февраль 2008) stands before 39300 (август 2007) although
// the two names differ in case, and 38000 (январь 2004) goes last because it lies below the limit
// of 38687 seen in the compatibility test.
TEST_F(Collection, ProgramFolderInOrderAndRecorded) {
    city("prog/kazan.vldat", named(u"Казань"));
    city("prog/perm-old.vldat", named(u"Пермь", 39300));
    city("prog/PERM-NEW.VLDAT", named(u"пермь", 39500));
    // Sorts first by name, but its issue date is too old: listed last.
    city("prog/adygea.vldat", named(u"Адыгея", 38000));
    {
        // Four entries must be neither listed nor recorded: wrong content, a wrong extension, a
        // folder with the right extension, and a city file whose name goes on after .vldat.
        std::ofstream(program_ + "/junk.vldat") << "not a city file";
        std::ofstream(program_ + "/notes.txt") << "ignored";
    }
    std::filesystem::create_directories(program_ + "/folder.vldat");
    city("prog/readme.vldat.bak", named(u"Бак"));

    IBaseCollectionPtr c = collection();
    EXPECT_EQ(full_names(c),
              (std::vector<std::u16string>{u"Казань (ноябрь 2007)", u"пермь (февраль 2008)",
                                           u"Пермь (август 2007)", u"Адыгея (январь 2004)"}));
    EXPECT_EQ(known_paths(),
              (std::vector<std::u16string>{
                  wide(program_ + "/PERM-NEW.VLDAT"), wide(program_ + "/adygea.vldat"),
                  wide(program_ + "/kazan.vldat"), wide(program_ + "/perm-old.vldat")}));
    for (auto& [name, path] : known())
        EXPECT_EQ(name.rfind(u"reg_", 0), 0u) << unicore::to_utf8(name);
}

// Making the collection also cleans the key. Of several values that lead to one file the first
// stays, so reg_1 outlives reg_2, and reg_5 outlives reg_6 and reg_7, whose paths differ from it
// only as text.
TEST_F(Collection, KnownBasesLoseDeadAndDuplicateValues) {
    std::string a = city("elsewhere/a.vldat", named(u"Астрахань"));
    std::string b = city("elsewhere/b.vldat", named(u"Брянск"));
    std::string junk = dir_ / "elsewhere/junk.vldat";
    std::ofstream(junk) << "junk";
    std::filesystem::create_directories(dir_ / "elsewhere/sub");
    symlink(b.c_str(), (dir_ / "elsewhere/link.vldat").c_str());
    {
        NorvCommon::RegistryWrite key(HKEY_CURRENT_USER, NorvShell::known_bases_key());
        key.write_string(u"reg_1", wide(a));
        key.write_string(u"reg_2", wide(a));                              // the same again
        key.write_string(u"reg_3", wide(dir_ / "elsewhere/gone.vldat"));  // dead
        key.write_string(u"reg_4", wide(junk));                           // no city file
        key.write_string(u"reg_5", wide(b));
        key.write_string(u"reg_6", wide(dir_ / "elsewhere/sub/../b.vldat"));  // b by another path
        key.write_string(u"reg_7", wide(dir_ / "elsewhere/link.vldat"));      // b through a link
        key.write_dword(u"reg_8", 5);                                         // not a path: kept
    }
    IBaseCollectionPtr c = collection();
    EXPECT_EQ(full_names(c),
              (std::vector<std::u16string>{u"Астрахань (ноябрь 2007)", u"Брянск (ноябрь 2007)"}));
    std::vector<std::u16string> names;
    for (auto& [n, p] : known()) names.push_back(n);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"reg_1", u"reg_5"}));
    NorvCommon::RegistryRead key(HKEY_CURRENT_USER, NorvShell::known_bases_key());
    EXPECT_EQ(key.read_dword(u"reg_8"), 5u);
}

// Many dead values go in one change of the hive (each change rewrites it),
// and the list is read from one parse of it.
TEST_F(Collection, ManyDeadKnownBasesGoInOneChange) {
    std::string a = city("elsewhere/a.vldat", named(u"Астрахань"));
    {
        NorvCommon::RegistryWrite key(HKEY_CURRENT_USER, NorvShell::known_bases_key());
        key.write_string(u"reg_0", wide(a));
        for (int i = 1; i <= 200; ++i) {
            std::string n = "reg_" + std::to_string(i);
            key.write_string(std::u16string(n.begin(), n.end()),
                             wide(dir_ / ("gone/" + std::to_string(i) + ".vldat")));
        }
    }
    std::uint64_t writes = platform::registry::hive_write_count();
    std::uint64_t parses = platform::registry::hive_parse_count();
    IBaseCollectionPtr c = collection();
    EXPECT_EQ(full_names(c), (std::vector<std::u16string>{u"Астрахань (ноябрь 2007)"}));
    EXPECT_EQ(known().size(), 1u);
    EXPECT_EQ(platform::registry::hive_write_count() - writes, 1u);
    // The reading by known() lies within the measured span, so the three parses have to cover it
    // as well as the making of the collection. One parse for each dead value would give more than
    // 200.
    EXPECT_LE(platform::registry::hive_parse_count() - parses, 3u);
}

TEST_F(Collection, CompatibilityAgainstTheProgramDates) {
    struct row {
        const char* what;
        std::uint32_t bd, mpd;
        std::optional<std::uint32_t> bvd;
        bool compatible;
    };
    // The rows fix the limits: issue date from 38687, needed program date up to 39570, format date
    // from 39084, the limits themselves included. Each failing row breaks just one of them. In the
    // last row 39000 is late enough as an issue date, yet it also stands in for the format date
    // and is below 39084.
    const row rows[] = {
        {"all dates at their limits", 38687, 39570, 39084, true},
        {"issued a day too early", 38686, 39500, 39400, false},
        {"needs a later program", 39400, 39571, 39400, false},
        {"format a day too old", 39400, 39500, 39083, false},
        {"no format date: the issue date stands in", 39400, 39500, std::nullopt, true},
        {"no format date and an old issue date", 39000, 39500, std::nullopt, false},
    };
    int n = 0;
    for (const row& r : rows) {
        norv_test::small_city c;
        c.bd = r.bd;
        c.mpd = r.mpd;
        c.bvd = r.bvd;
        std::string path = city("c/" + std::to_string(n++) + ".vldat", c);
        _com_ptr_t<NorvShell::BaseReference> ref = NorvShell::CreateBaseReference(wide(path));
        EXPECT_EQ(NorvShell::IsBaseCompatible(ref), r.compatible) << r.what;
    }
    // No reference at all is answered with false, while a reference without loaded data throws.
    EXPECT_FALSE(NorvShell::IsBaseCompatible(nullptr));
    // A reference that never loaded has no dates to test.
    _com_ptr_t<NorvShell::BaseReference> unloaded(
        NorvShell::BaseReference::create<NorvShell::BaseReference>(wide(dir_ / "none.vldat")),
        false);
    EXPECT_THROW(NorvShell::IsBaseCompatible(unloaded), _com_error);
}

TEST_F(Collection, FilesThatAreNoCityFiles) {
    norv_test::small_city unflagged;
    unflagged.arch = 1;  // the valid-file flag is missing
    std::string path = city("x/unflagged.vldat", unflagged);
    std::ofstream(dir_ / "x/short.vldat") << "\x07QTX";
    struct row {
        std::string path;
        const char* error;
    };
    // A folder is reported like a missing file, not as a file of the wrong format.
    const row rows[] = {
        {path, "requested base file have invalid format"},
        {dir_ / "x/short.vldat", "requested base file have invalid format"},
        {dir_ / "x/missing.vldat", "requested base file dose not exists"},
        {dir_ / "x", "requested base file dose not exists"},
    };
    for (const row& r : rows) {
        try {
            NorvShell::CreateBaseReference(wide(r.path));
            // Reached only when nothing was thrown; without it a path wrongly accepted would pass
            // unnoticed.
            ADD_FAILURE() << r.path;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), r.error) << r.path;
        }
    }
}

// The comparisons with by_name are about identity: each kind of key has to lead to the one
// reference object the collection holds, not to an equal copy. Names match without regard to case,
// and paths once they are made complete, so prog/../prog/kazan.vldat counts as prog/kazan.vldat.
TEST_F(Collection, FindBaseByEveryKindOfKey) {
    std::string kazan = city("prog/kazan.vldat", named(u"Казань"));
    std::string outside = city("out/omsk.vldat", named(u"Омск"));
    IBaseCollectionPtr c = collection();
    IBaseReferencePtr by_name = find(c, u"КАЗАНЬ");
    ASSERT_TRUE(by_name);
    EXPECT_EQ(find(c, u"казань (Ноябрь 2007)"), by_name);
    EXPECT_EQ(find(c, wide(kazan)), by_name);
    EXPECT_EQ(find(c, wide(dir_ / "prog/../prog/kazan.vldat")), by_name);
    // A relative key is resolved against the current working directory, so kazan.vldat can be
    // found as a path only after this change into prog.
    ASSERT_EQ(chdir((dir_ / "prog").c_str()), 0);
    EXPECT_EQ(find(c, u"kazan.vldat"), by_name);
    EXPECT_EQ(find(c, u"./kazan.vldat"), by_name);
    EXPECT_EQ(text_of(by_name, &NorvCore::IBaseReference::get_FullPath), wide(kazan));

    // A relative path of a new file: added with its complete path and recorded.
    ASSERT_EQ(chdir((dir_ / "out").c_str()), 0);
    HRESULT hr = E_FAIL;
    IBaseReferencePtr omsk = find(c, u"../out/omsk.vldat", &hr);
    EXPECT_EQ(hr, S_OK);
    ASSERT_TRUE(omsk);
    EXPECT_EQ(text_of(omsk, &NorvCore::IBaseReference::get_FullPath), wide(outside));
    EXPECT_EQ(known_paths().size(), 2u);
    auto before = known();
    EXPECT_EQ(find(c, wide(outside)), omsk);  // the same object, nothing written
    EXPECT_EQ(known(), before);
    EXPECT_EQ(full_names(c),
              (std::vector<std::u16string>{u"Казань (ноябрь 2007)", u"Омск (ноябрь 2007)"}));

    struct row {
        std::u16string key;
        HRESULT result;
    };
    std::ofstream(dir_ / "out/junk.vldat") << "junk";
    // A miss is no error: an unknown name, an unusable file, a folder and a malformed path all
    // give S_FALSE. Only the empty key is refused as an argument.
    const row misses[] = {
        {u"Самара", S_FALSE},          {wide(dir_ / "out/junk.vldat"), S_FALSE},
        {wide(dir_ / "out"), S_FALSE}, {u"a:b|c", S_FALSE},  // no path this system takes
        {u"", E_INVALIDARG},
    };
    for (const row& r : misses) {
        HRESULT got = E_UNEXPECTED;
        EXPECT_FALSE(find(c, r.key, &got)) << unicore::to_utf8(r.key);
        EXPECT_EQ(got, r.result) << unicore::to_utf8(r.key);
    }
    // With both arguments null the missing result pointer is what gets reported; a null key alone
    // gives E_INVALIDARG.
    EXPECT_EQ(c->FindBase(nullptr, nullptr), E_POINTER);
    IBaseReferencePtr none;
    EXPECT_EQ(c->FindBase(nullptr, &none), E_INVALIDARG);
    EXPECT_EQ(known().size(), 2u);  // the invalid file was not recorded
}

TEST_F(Collection, NamesAreFoundWithoutTheFile) {
    std::string path = city("prog/kazan.vldat", named(u"Казань"));
    IBaseCollectionPtr c = collection();
    // The name was read when the collection was made, so a search by name must answer from memory
    // without the file.
    ASSERT_EQ(unlink(path.c_str()), 0);
    IBaseReferencePtr ref = find(c, u"Казань (ноябрь 2007)");
    ASSERT_TRUE(ref);
    EXPECT_EQ(text_of(ref, &NorvCore::IBaseReference::get_Name), u"Казань");
}

TEST_F(Collection, SameNameNewerFirst) {
    city("prog/a.vldat", named(u"Тверь", 39300));
    city("prog/b.vldat", named(u"Тверь", 39450));
    IBaseCollectionPtr c = collection();
    // Both files match, since the key has no date. The newer issue wins, 39450 from b.vldat and
    // not 39300 from a.vldat.
    IBaseReferencePtr ref = find(c, u"тверь");
    ASSERT_TRUE(ref);
    DATE issued = 0;
    ref->get_IssueDate(&issued);
    EXPECT_EQ(issued, 39450.0);
}

TEST_F(Collection, IteratorsWalkTheirOwnSnapshot) {
    city("prog/a.vldat", named(u"Алматы"));
    std::string later = city("out/b.vldat", named(u"Бишкек"));
    IBaseCollectionPtr c = collection();
    NorvCore::IBaseIteratorPtr before;
    ASSERT_EQ(c->GetBaseIterator(&before), S_OK);
    // Adds a second city after the iterator was made. That iterator still gives one name, while
    // full_names below makes a new one and gets two.
    ASSERT_TRUE(find(c, wide(later)));
    std::vector<std::u16string> seen;
    for (;;) {
        IBaseReferencePtr r;
        HRESULT hr = before->GetNext(&r);
        if (hr != S_OK) {
            EXPECT_EQ(hr, S_FALSE);
            EXPECT_FALSE(r);
            break;
        }
        seen.push_back(text_of(r, &NorvCore::IBaseReference::get_Name));
    }
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"Алматы"}));
    EXPECT_EQ(full_names(c).size(), 2u);
    // The walk is already at its end, so this shows that the null pointer is reported even when
    // there is nothing left to give.
    EXPECT_EQ(before->GetNext(nullptr), E_POINTER);
    EXPECT_EQ(c->GetBaseIterator(nullptr), E_POINTER);
}

TEST_F(Collection, OneCollectionWhileHeldThenAFreshOne) {
    city("prog/a.vldat", named(u"Алматы"));
    IBaseCollectionPtr first = collection();
    EXPECT_EQ(collection(), first);
    EXPECT_TRUE(BaseCollection::alive());
    city("prog/b.vldat", named(u"Бишкек"));
    EXPECT_EQ(full_names(first).size(), 1u);  // made once, when first asked for
    // This was the last reference, so the collection must go with it; sharing it may not keep it
    // alive. The next request builds a new one, which reads the folder again and finds b.vldat.
    first = nullptr;
    EXPECT_FALSE(BaseCollection::alive());
    EXPECT_EQ(full_names(collection()).size(), 2u);
    // Asked for an interface it does not have: nothing stays alive.
    void* none = nullptr;
    EXPECT_EQ(BaseCollection::create_instance(nullptr, NorvCore::IBaseReference::iid, &none),
              E_NOINTERFACE);
    EXPECT_FALSE(BaseCollection::alive());
}

TEST_F(Collection, AddingAFileRaisesTheEvent) {
    std::string later = city("out/b.vldat", named(u"Бишкек"));
    IBaseCollectionPtr c = collection();
    _com_ptr_t<IConnectionPointContainer> container(c.GetInterfacePtr());
    ASSERT_TRUE(container);
    _com_ptr_t<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(NorvCore::DIID__IBaseCollectionEvents, &point), S_OK);
    _com_ptr_t<IConnectionPoint> other;
    EXPECT_EQ(container->FindConnectionPoint(IDispatch::iid, &other), CONNECT_E_NOCONNECTION);
    std::atomic<int> changes{0};
    _com_ptr_t<IDispatch> sink(
        dispatch_sink::create<IDispatch>(
            NorvCore::DIID__IBaseCollectionEvents,
            [&](DISPID id, const std::vector<VARIANT*>& args, VARIANT*) -> HRESULT {
                if (id == NorvCore::DISPID_OnCollectionChanged && args.empty()) ++changes;
                return S_OK;
            }),
        false);
    uint32_t cookie = 0;
    ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
    find(c, wide(later));
    find(c, wide(later));  // known now: no event
    find(c, u"nowhere");
    // Read straight after the calls with no waiting, so the event must be raised before FindBase
    // returns. Of the three searches only the first adds something.
    EXPECT_EQ(changes.load(), 1);
    // The sink's handler holds a C++ reference to the counter, so the collection has to let go of
    // the sink before that variable goes out of scope.
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

TEST_F(Collection, ReferenceBeforeAndAfterLoading) {
    std::string path = city("a.vldat", named(u"Курск"));
    // The false makes the smart pointer take over the count that create gives to its caller;
    // counting once more would keep the object from ever being freed.
    _com_ptr_t<NorvShell::BaseReference> ref(
        NorvShell::BaseReference::create<NorvShell::BaseReference>(wide(path)), false);
    BSTR text = nullptr;
    DATE date = 0;
    EXPECT_EQ(ref->get_Name(&text), E_FAIL);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(ref->get_FullName(&text), E_FAIL);
    EXPECT_EQ(ref->get_FullPath(&text), E_FAIL);
    EXPECT_EQ(ref->get_IssueDate(&date), E_FAIL);
    EXPECT_EQ(ref->get_MinProgramDate(&date), E_FAIL);
    EXPECT_EQ(ref->get_BaseVersionDate(&date), E_FAIL);
    EXPECT_EQ(ref->get_Name(nullptr), E_POINTER);
    // Set to the opposite of the expected answer, so the check below shows that IsMatch writes it
    // even with nothing loaded.
    VARIANT_BOOL match = VARIANT_TRUE;
    _bstr_t key(u"Курск");
    EXPECT_EQ(ref->IsMatch(key.raw(), &match), S_FALSE);
    EXPECT_EQ(match, VARIANT_FALSE);
    EXPECT_EQ(ref->IsMatch(nullptr, &match), E_INVALIDARG);
    EXPECT_EQ(ref->IsMatch(key.raw(), nullptr), E_POINTER);

    ASSERT_EQ(ref->Load(), S_OK);
    EXPECT_EQ(ref->IsMatch(key.raw(), &match), S_OK);
    EXPECT_EQ(match, VARIANT_TRUE);
    EXPECT_EQ(text_of(ref, &NorvCore::IBaseReference::get_FullName), u"Курск (ноябрь 2007)");
    ASSERT_EQ(ref->get_MinProgramDate(&date), S_OK);
    EXPECT_EQ(date, 39500.0);
    ASSERT_EQ(ref->get_BaseVersionDate(&date), S_OK);
    EXPECT_EQ(date, 39400.0);

    // The file goes bad: a new Load fails and leaves the reference unloaded.
    std::ofstream(path) << "damaged";
    // The temporary stream has closed the file by now, so Load reads the damaged text. The failure
    // must also drop the old values, or get_Name would go on giving Курск.
    EXPECT_EQ(ref->Load(), E_FAIL);
    EXPECT_EQ(ref->get_Name(&text), E_FAIL);
}

// AddToKnownBases draws value names as reg_ and a number, and gives up after sixteen that are
// taken. Seeding the generator with 2024 twice makes it offer the very numbers used in the loop.
// For that the loop must draw from the same range as the code under test, and nothing else may
// draw in between.
TEST_F(Collection, NoFreeValueNameRecordsNothing) {
    std::string path = city("out/a.vldat", named(u"Вологда"));
    _com_ptr_t<NorvShell::BaseReference> ref = NorvShell::CreateBaseReference(wide(path));
    // The sixteen names the generator will offer are all taken.
    platform::random_reseed(2024);
    {
        NorvCommon::RegistryWrite key(HKEY_CURRENT_USER, NorvShell::known_bases_key());
        for (int i = 0; i < 16; ++i)
            key.write_string(u"reg_" + unicore::decimal_text(platform::random_uniform(1, 32768)),
                             u"/taken/" + unicore::decimal_text(i));
    }
    platform::random_reseed(2024);
    NorvShell::AddToKnownBases(ref);
    EXPECT_EQ(known().size(), 16u);
    platform::random_reseed_from_system();
    // With a fresh seed each draw meets one of the 16 taken names about once in 2048 tries (16 of
    // 32768), so a free one within sixteen draws is practically certain.
    NorvShell::AddToKnownBases(ref);
    EXPECT_EQ(known().size(), 17u);
    NorvShell::AddToKnownBases(ref);  // already there
    EXPECT_EQ(known().size(), 17u);
}

// Four threads ask for the same eight new files at once, so looking for a path and adding it must
// act as one step; otherwise two threads could both miss a file and add it twice. The totals of
// 12, four old cities and eight new, would then be exceeded.
TEST_F(Collection, ThreadsFindIterateAndAddAtOnce) {
    for (int i = 0; i < 4; ++i)
        city("prog/p" + std::to_string(i) + ".vldat", named(u"Город" + unicore::decimal_text(i)));
    std::vector<std::string> news;
    for (int i = 0; i < 8; ++i)
        news.push_back(city("new/n" + std::to_string(i) + ".vldat",
                            named(u"Новый" + unicore::decimal_text(i))));
    IBaseCollectionPtr c = collection();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // Every thread asks for every new file: one reference each.
                for (const std::string& n : news)
                    if (!find(c, wide(n))) ++failures;
                // Other threads may be adding meanwhile, so only the lower bound is certain: the
                // four cities of the program folder.
                if (full_names(c).size() < 4) ++failures;
                if (!find(c, u"Город" + unicore::decimal_text(t))) ++failures;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(full_names(c).size(), 12u);
    EXPECT_EQ(known().size(), 12u);
}

}  // namespace

namespace {

using namespace collection_test;

// Aimed at the moment when one thread drops the last reference while another asks for the
// collection. The second must get a live object, either the old one still held or a new one, and
// not one that is being destroyed.
TEST_F(CollectionWorld, PendingReferencesAcrossThreads) {
    city("prog/a.vldat", named(u"Алматы"));
    // Threads make the collection, walk it and let it go, over and over:
    // the object each gets is alive until its own last release.
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                NorvCore::IBaseCollectionPtr c;
                if (NorvShell::GetBaseCollection(&c) != S_OK || !c) {
                    ++failures;
                    continue;
                }
                // One name each time: after the first making the file is both in the program
                // folder and in KnownBases, and must not be listed twice.
                if (full_names(c).size() != 1) ++failures;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_FALSE(NorvShell::BaseCollection::alive());
}

}  // namespace

namespace {

using namespace collection_test;

// A time counts only if the whole text is a number. Empty text, a trailing space, a number too
// large and a value that is no string drop the name, while -5 is valid and sorts as the oldest.
TEST_F(CollectionWorld, RecentlyUsedOldestFirstNonNumbersSkipped) {
    {
        NorvCommon::RegistryWrite key(HKEY_CURRENT_USER, NorvShell::recently_used_key());
        key.write_string(u"Казань", u"1700000300");
        key.write_string(u"Омск", u"not a time");
        key.write_string(u"Пермь", u"1700000100");
        key.write_string(u"Тула", u"");
        key.write_string(u"Уфа", u"99999999999999999999");  // beyond 64 bits
        key.write_string(u"Сочи", u"-5");
        key.write_string(u"Тверь", u"12 ");
        key.write_dword(u"Чита", 5);
        key.write_string(u"Липецк", u"1700000100");  // equal times keep their order
    }
    NorvShell::RecentUsedBases recent;
    // Пермь and Липецк share a time and stay in the order they were written, though Липецк comes
    // first by alphabet.
    EXPECT_EQ(recent.names(),
              (std::vector<std::u16string>{u"Сочи", u"Пермь", u"Липецк", u"Казань"}));
    std::vector<std::u16string> walked;
    // True from the callback stops the walk and becomes its result, so Сочи, the oldest, is not
    // reached. A walk that runs to the end gives false.
    EXPECT_TRUE(recent.ForEachNewestFirst([&](const std::u16string& n) {
        walked.push_back(n);
        return n == u"Пермь";
    }));
    EXPECT_EQ(walked, (std::vector<std::u16string>{u"Казань", u"Липецк", u"Пермь"}));
    EXPECT_FALSE(recent.ForEachNewestFirst([](const std::u16string&) { return false; }));

    // A window of Пермь closes: it becomes the newest, with its time written.
    std::string path = city("a.vldat", named(u"Пермь"));
    _com_ptr_t<NorvShell::BaseReference> ref = NorvShell::CreateBaseReference(wide(path));
    std::int64_t before = std::time(nullptr);
    recent.RegisterUse(ref);
    EXPECT_EQ(recent.names().back(), u"Пермь");
    // The name already had an entry, so it moves from second place to last and the count stays at
    // four.
    EXPECT_EQ(recent.names().size(), 4u);
    std::int64_t written = 0;
    NorvCommon::RegistryRead key(HKEY_CURRENT_USER, NorvShell::recently_used_key());
    ASSERT_TRUE(NorvShell::parse_use_time(key.read_string(u"Пермь"), written));
    EXPECT_GE(written, before);
    EXPECT_LE(written, before + 60);
    // Read again, the registry agrees.
    recent.Reload();
    EXPECT_EQ(recent.names().back(), u"Пермь");

    struct row {
        std::u16string text;
        bool ok;
        std::int64_t value;
    };
    // The text must have at least one ASCII digit and nothing before the digits but a minus. Both
    // ends of the 64-bit range are accepted, and one past the upper end is refused rather than
    // wrapped.
    const row rows[] = {{u"0", true, 0},
                        {u"-9223372036854775808", true, INT64_MIN},
                        {u"9223372036854775807", true, INT64_MAX},
                        {u"9223372036854775808", false, 0},
                        {u"-", false, 0},
                        {u"+5", false, 0},
                        {u"١٢", false, 0}};
    for (const row& r : rows) {
        std::int64_t v = 0;
        EXPECT_EQ(NorvShell::parse_use_time(r.text, v), r.ok) << unicore::to_utf8(r.text);
        if (r.ok) {
            EXPECT_EQ(v, r.value);
        }
    }
}

}  // namespace

namespace {
// Damaged KnownBases values: a pipe (opening it must not wait for a writer),
// devices, an empty text, a lone surrogate, a path longer than any, each
// dropped without the making of the collection waiting or failing.
TEST_F(CollectionWorld, SpecialFilesAndBrokenPathsInKnownBasesAreDropped) {
    std::string fifo = dir_ / "pipe.vldat";
    mkfifo(fifo.c_str(), 0600);
    {
        NorvCommon::RegistryWrite key(HKEY_CURRENT_USER, NorvShell::known_bases_key());
        key.write_string(u"reg_1", wide(fifo));
        key.write_string(u"reg_2", u"/dev/zero");
        key.write_string(u"reg_3", u"");
        // On Linux this looks like an ordinary file, but reading it from the start fails, so a
        // check of the file type alone does not catch it.
        key.write_string(u"reg_4", u"/proc/self/mem");
        key.write_string(u"reg_5", std::u16string(u"\xD800/x.vldat"));
        key.write_string(u"reg_6", std::u16string(70000, u'a'));
        key.write_string(u"reg_7", u"/dev/stdin");
    }
    NorvCore::IBaseCollectionPtr c;
    // Bad values do not fail the making: it succeeds with an empty list, and the values are gone
    // from the registry too.
    ASSERT_EQ(NorvShell::GetBaseCollection(&c), S_OK);
    EXPECT_TRUE(full_names(c).empty());
    EXPECT_TRUE(known().empty());
}
}  // namespace
