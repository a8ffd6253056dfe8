// Container entries, the three readers and payload windows.
#include <unistd.h>

#include "mapdb_fixture.h"
#include "tools/citywriter/mapdb_container_writer.h"

using namespace mapdb_test;
using citywriter::container_writer;

namespace {
// Builds small containers in memory, mostly with container_writer, and reads them back through
// VLDBFileReader, payload windows and VLDatabase. The reader gathers entries from the stream's
// current position until the end marker or a header it can't complete, and open then gives a
// window on one entry's payload. Windows move the position of the stream they share with the
// reader. The expected values pin down the layout as well as the behaviour at its edges.
bytes b(std::string_view s) {
    return bytes(s.begin(), s.end());
}
}  // namespace

TEST(Container, EndMarkerFirstMeansNoEntries) {
    VLMemoryInputStream in(bytes(20, 0));
    VLDBFileReader r(in);
    EXPECT_EQ(r.count(), 0u);
    // The position stays at the marker and does not move past its 20 bytes.
    EXPECT_EQ(r.next_header_position(), 0u);
}

TEST(Container, TwoEntriesThenTheEndMarker) {
    bytes c = container_writer().add_file("x", 0, b("abc")).add_file("y", 0, b("de")).finish();
    VLMemoryInputStream in(c);
    VLDBFileReader r(in);
    EXPECT_EQ(r.count(), 2u);
    EXPECT_EQ(r.next_header_position(), c.size() - 20);
}

TEST(Container, TailTexts) {
    struct row {
        const char* what;
        bytes text;  // u16 n and n bytes
        std::string name;
    };
    // A name has at most n - 1 bytes and ends at the first zero. The last stored byte is dropped
    // even when it is not zero, so "abc" with n = 3 reads as "ab".
    const row rows[] = {
        {"n = 9", {9, 0, '_', 'P', 'R', 'O', 'J', 'E', 'C', 'T', 0}, "_PROJECT"},
        {"zero inside", {6, 0, 'a', 'b', 0, 'c', 'd', 'e'}, "ab"},
        {"last byte not zero", {3, 0, 'a', 'b', 'c'}, "ab"},
    };
    for (const row& r : rows) {
        bytes tail = r.text;
        citywriter::put_u16le(tail, 0);  // kind
        bytes e = citywriter::entry_header(1, 1, static_cast<uint16_t>(tail.size()));
        citywriter::put_bytes(e, tail);
        // The payload is a single byte, so reading P back proves that its start follows from the
        // tail length and not from the shortened name.
        e.push_back('P');
        bytes c = container_writer().add_raw(e).finish();
        VLMemoryInputStream in(c);
        VLDBFileReader reader(in);
        ASSERT_EQ(reader.count(), 1u) << r.what;
        EXPECT_EQ(reader.entry(0).name, r.name) << r.what;
        auto w = reader.open(r.name.c_str());
        char p = 0;
        EXPECT_EQ(w->read(&p, 1), 1u);
        EXPECT_EQ(p, 'P') << r.what;
    }
}

TEST(Container, NamesSortAsUnsignedBytes) {
    bytes c = container_writer()
                  .add_file("B", 0, b("1"))
                  .add_file("a", 0, b("2"))
                  .add_file("ab", 0, b("3"))
                  .add_file("A", 0, b("4"))
                  .add_file("\xC0", 0, b("5"))
                  .finish();
    VLMemoryInputStream in(c);
    VLDBFileReader r(in);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < r.count(); ++i) names.push_back(r.entry(i).name);
    // Compared as signed bytes, 0xC0 would be negative and come first. The indexes that find
    // returns refer to this sorted order, not to the order of writing.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "a", "ab", "\xC0"}));
    EXPECT_EQ(r.find("ab"), 3);
    EXPECT_EQ(r.find("Ab"), -1);
    EXPECT_TRUE(r.contains("\xC0"));
}

TEST(Container, PayloadWindowStopsAtItsEnd) {
    // An entry of 10 payload bytes at position 100 of the stream.
    bytes data(100, 0);
    bytes c = container_writer().add_file("n", 0, b("0123456789")).finish();
    data.insert(data.end(), c.begin(), c.end());
    VLMemoryInputStream in(data);
    // The reader starts where the stream stands, so a container may lie behind other data.
    in.seek(100, 0);
    VLDBFileReader r(in);
    auto w = r.open("n");
    uint32_t start = w->start();
    // From 8, only 2 of the 10 bytes are left, so a read of 4 comes back short instead of failing.
    w->seek(8, 0);
    char buf[4];
    EXPECT_EQ(w->read(buf, 4), 2u);
    w->seek(3, 0);
    EXPECT_EQ(w->tell(), 3u);
    // Relative to 3 this asks for 53. The move is cut to the payload's end, and the shared stream
    // itself stands there.
    w->seek(50, 1);
    EXPECT_EQ(in.tell(), start + 10);
}

TEST(Container, StoredSizeZeroOpensAnEmptyWindow) {
    // The tail of 6 bytes is the u16 length, "z" with its zero, and the u16 kind.
    bytes e = citywriter::entry_header(0, 0, 6);
    citywriter::put_entry_text(e, "z");
    citywriter::put_u16le(e, 0);
    bytes c = container_writer().add_raw(e).add_file("after", 0, b("xyz")).finish();
    VLMemoryInputStream in(c);
    VLDBFileReader r(in);
    ASSERT_EQ(r.count(), 2u);
    auto w = r.open("z");
    ASSERT_NE(w, nullptr);
    // Size zero must count as a real end; a window without one would run on into the next entry.
    EXPECT_TRUE(w->has_end());
    EXPECT_EQ(w->length(), 0u);
    // Nothing of the entry that follows is read through it, by reading or seeking.
    uint8_t head[4];
    EXPECT_EQ(w->read(head, 4), 0u);
    w->seek(10, 0);
    EXPECT_EQ(w->read(head, 4), 0u);
    w->seek(10, 1);
    EXPECT_EQ(w->tell(), 0u);
    auto after = r.open("after");
    EXPECT_EQ(after->read(head, 3), 3u);
    EXPECT_EQ(head[0], 'x');
}

TEST(Container, ATruncatedTailEndsTheContainer) {
    bytes c = container_writer().add_file("ok", 0, b("1")).finish();
    // Without the marker, the reader runs on into the broken entry added below.
    c.erase(c.end() - 20, c.end());
    bytes e = citywriter::entry_header(1, 1, 40);
    // The header promises a tail of 40 bytes but only these two follow. The reader stops quietly
    // and keeps the entry it already has.
    e.push_back(30);  // a name of 30 bytes that are not there
    e.push_back(0);
    c.insert(c.end(), e.begin(), e.end());
    VLMemoryInputStream in(c);
    VLDBFileReader r(in);
    EXPECT_EQ(r.count(), 1u);
}

TEST(Container, FileStreamOverAHandleLeavesItOpen) {
    bytes c = container_writer().add_file("n", 0, b("abc")).finish();
    char path[] = "/tmp/norv-mapdb-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, c.data(), c.size()), ssize_t(c.size()));
    {
        VLDatabase db;
        db.open(fd, 0);
        EXPECT_NE(db.open_file("n"), nullptr);
        db.close();
    }
    // The database has been closed and destroyed by now, so a working seek shows that the
    // descriptor still belongs to the caller.
    EXPECT_EQ(lseek(fd, 0, SEEK_SET), 0);
    char first;
    EXPECT_EQ(read(fd, &first, 1), 1);
    close(fd);
    unlink(path);
}

TEST(Container, MissingPathIsReported) {
    // The constructor only takes the path. It stands outside error_of, so an exception here would
    // fail the test; the error has to come from open.
    VLDatabase db(u"/nonexistent/map.db");
    EXPECT_EQ(error_of([&] { db.open(0); }), "Can not open file: /nonexistent/map.db");
}

TEST(ContainerWriter, GoldenBytesOfATopLevelEntry) {
    bytes c = container_writer().add_file("ab", 1, b("Z")).finish();
    const bytes want = {
        0x50, 0x4B, 0x03, 0x04,        // signature
        0x00, 0x00,                    // method
        0x01, 0x00, 0x00, 0x00,        // stored size
        0x01, 0x00, 0x00, 0x00,        // unpacked size
        0x07, 0x00,                    // tail length: name length + 5
        0x00, 0x00, 0x00, 0x00,        // reserved
        0x03, 0x00, 'a',  'b',  0x00,  // name
        0x01, 0x00,                    // kind
        'Z',                           // payload
    };
    // The last 20 bytes are the end marker, as long as an entry's fixed header: 4 + 2 + 4 + 4 + 2
    // + 4.
    bytes entry(c.begin(), c.end() - 20);
    EXPECT_EQ(entry, want);
    EXPECT_EQ(bytes(c.end() - 20, c.end()), bytes(20, 0));
}
