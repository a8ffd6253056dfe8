// Printing through a real CUPS server: the test starts its own cupsd under
// a private configuration, port and spool folder, with a printer whose
// backend writes each job into a file; it prints the print flow's pages
// there and reads the file back.  A printer removed during a job and a
// server without printers are reported, not printed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/print/print_system.h"
#include "print/print_job.h"
#include "print/print_service.h"
#include "print/print_spooler.h"
#include "print/printer_settings.h"
#include "tests/print_pdf/text_scan.h"

namespace fs = std::filesystem;

namespace {

// The command's error output is merged into the result, so callers can search or print failure
// messages as well. The exit status is dropped: success has to be read from the text, and an empty
// string may also mean that popen failed.
std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
    return out;
}

// Binding to port 0 lets the kernel pick an unused loopback port, and getsockname reads back which
// one it was. The socket is closed again before returning, so that cupsd can bind the same number.
int free_port() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    close(s);
    return port;
}

// Polls every 50 ms until `done` holds or the limit has passed. The last call after the loop gives
// a condition that became true during the final sleep its chance, and means `done` runs at least
// once even with a limit of zero. A slow `done` can stretch the wait beyond the limit.
template <class F>
bool wait_for(F done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

const char* kCupsd = "/usr/sbin/cupsd";
const char* kDaemonDir = "/usr/lib/cups/daemon";

class Context : public NorvPrint::PrintCityContext {
public:
    // A call to this one ends the test with an exception; the cards below carry a null second
    // field.
    NorvUtil::ResourceRasterFactory& GetResourceRasterFactory() override { throw 1; }
    void SwitchViewMode(int) override {}
    std::u16string GetCityFullName() override { return u"Городок (май 2024)"; }
    bool GetPrintableCards(std::vector<NorvPrint::PrintableCard>* out) override {
        // The card's number is cut to its last digit to stay one character: card 7 and card 117
        // both read "Карточка 7", card 120 reads "Карточка 0". Each digit so appears on 12 cards.
        for (int i = 1; i <= 120; ++i)
            out->push_back({u"<html><body style=\"margin:0\"><b>Карточка " +
                                std::u16string(1, char16_t(u'0' + i % 10)) +
                                u"</b><br>Улица, дом</body></html>",
                            nullptr});
        return true;
    }
    std::u16string GetCurrentSearchDescription() override { return u"<caption>Поиск</caption>"; }
};

}  // namespace

// Each test gets a server and folder of its own. GoogleTest runs TearDown even when SetUp skips or
// fails halfway, so the members' initial values must mean "nothing to undo".
class Cups : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kCupsd, X_OK) != 0 || !fs::exists(kDaemonDir) ||
            run("command -v lpadmin").empty())
            GTEST_SKIP() << "cupsd is not installed";
        // mkdtemp replaces the X's in place, hence a writable array and not a string literal.
        // root_ is set only after it succeeds, so TearDown removes nothing that was not created
        // here.
        char tmpl[] = "/tmp/norv-cups-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        root_ = tmpl;
        // The scheduler's children run as its user ("lp" under root): the
        // folders they use are open to them.
        chmod(root_.c_str(), 0755);
        for (const char* d : {"spool", "cache", "state", "log", "tmp", "bin", "bin/backend", "out"})
            fs::create_directories(root_ + "/" + d);
        chmod((root_ + "/out").c_str(), 01777);
        chmod((root_ + "/tmp").c_str(), 01777);
        // ServerBin points to this bin folder: the scheduler's helper programs come from the
        // installed CUPS through the link, while the backend folder holds just the script written
        // below.
        fs::create_symlink(kDaemonDir, root_ + "/bin/daemon");
        // CUPS calls a backend without arguments to list its devices, and with a sixth argument
        // when the job is in a file; otherwise the job comes on standard input. Writing to
        // "job.pdf.part" and renaming it at the end means that job.pdf, once it exists, is
        // complete, which the wait in the print test relies on.
        std::ofstream(root_ + "/bin/backend/norvfile")
            << "#!/bin/sh\n"
               "# writes the job into the file of its device URI (norvfile:/path)\n"
               "if [ $# -eq 0 ]; then echo 'file norvfile \"Unknown\" \"Norv test file\"'; exit 0; fi\n"
               "out=\"${DEVICE_URI#norvfile:}\"\n"
               "if [ $# -ge 6 ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi\n"
               "mv \"$out.part\" \"$out\"\n";
        chmod((root_ + "/bin/backend/norvfile").c_str(), 0755);
        port_ = free_port();
        // The policy admits every operation without a password, so lpadmin can add and remove
        // printers unattended; only the loopback address listens.
        std::ofstream(root_ + "/cupsd.conf")
            << "Listen 127.0.0.1:" << port_
            << "\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
               "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
               "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n"
               "  </Limit>\n</Policy>\n";
        std::ofstream(root_ + "/cups-files.conf")
            << "ServerRoot " << root_ << "\nRequestRoot " << root_ << "/spool\nCacheDir " << root_
            << "/cache\nStateDir " << root_ << "/state\nTempDir " << root_
            << "/tmp\nErrorLog " << root_ << "/log/error_log\nAccessLog " << root_
            << "/log/access_log\nPageLog " << root_ << "/log/page_log\nServerBin " << root_
            << "/bin\nDataDir /usr/share/cups\nSandboxing Relaxed\nSystemGroup root\n";
        pid_ = fork();
        if (pid_ == 0) {
            // A process group of its own keeps signals typed at the terminal, such as Ctrl-C, from
            // reaching the server directly.
            setpgid(0, 0);
            std::string c = root_ + "/cupsd.conf", s = root_ + "/cups-files.conf";
            // With -f cupsd stays in the foreground, so pid_ remains the scheduler's own process
            // and TearDown can stop and reap it.
            execl(kCupsd, kCupsd, "-f", "-c", c.c_str(), "-s", s.c_str(), (char*)nullptr);
            // Reached only when execl fails. _exit leaves without running the exit handlers or
            // flushing the buffers copied from the test process.
            _exit(127);
        }
        ASSERT_GT(pid_, 0);
        server_ = "127.0.0.1:" + std::to_string(port_);
        // The variable is inherited by the lpstat and lpadmin commands that run() starts.
        setenv("CUPS_SERVER", server_.c_str(), 1);
        cupsSetServer(server_.c_str());  // this process asks it too
        // Looking for the port in the answer of lpstat -H makes sure that the commands talk to
        // this server and not to one the system already runs.
        ASSERT_TRUE(wait_for([&] {
            return run("lpstat -H").find(std::to_string(port_)) != std::string::npos &&
                   run("lpstat -r").find("is running") != std::string::npos;
        })) << run("cat " + root_ + "/log/error_log");
        out_ = root_ + "/out/job.pdf";
        std::string added = run("lpadmin -p norvtest -v norvfile:" + out_ + " -E");
        ASSERT_TRUE(wait_for([&] { return run("lpstat -v").find("norvtest") != std::string::npos; }))
            << added;
    }

    void TearDown() override {
        // Later tests in this process must not ask a server that is gone.
        unsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
        // pid_ is still -1 when SetUp stopped before the fork, and kill(-1) would signal every
        // process the user may signal. Waiting for the exit comes before the folder is removed,
        // because the server writes there while it runs.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!root_.empty()) fs::remove_all(root_);
    }

    std::string root_, server_, out_;
    int port_ = 0;
    pid_t pid_ = -1;
};

TEST_F(Cups, PrintsThePagesOfTheFlowIntoThePrintersFile) {
    std::vector<platform_print::printer> all = platform_print::list_printers();
    // The two are the CUPS queue and the file printer, which comes last.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "norvtest");
    EXPECT_TRUE(all[1].to_file);
    EXPECT_FALSE(all[0].papers.empty());
    EXPECT_EQ(platform_print::default_printer().name, "norvtest");

    NorvPrint::PrinterSettings settings;
    ASSERT_TRUE(settings.EnsurePrinter());
    EXPECT_EQ(settings.GetPrinter().name, "norvtest");
    Context city;
    // The callback holds `settings` by reference, so `settings` and `city` are declared first and
    // outlive the service.
    NorvPrint::PrintService service(&city, [&](HDC dc) { return settings.GetPrintableRect(dc); });
    service.Prepare();
    HDC ic = settings.CreatePrinterIC();
    ASSERT_TRUE(ic);
    NorvPrint::NorvPrintDrawer& drawer = service.GetDrawer();
    // The layout on the printer's information context yields the page count, which the job needs
    // as the end of its range.
    drawer.Layout(ic);
    platform_print::delete_dc(ic);
    const int pages = drawer.GetPageCount();
    ASSERT_GE(pages, 2);

    NorvPrint::SpoolerTarget target(settings.GetDeviceMode());
    NorvPrint::PrintJob job;
    drawer.BeginPrinting();
    ASSERT_TRUE(job.StartPrintJob(&target, &drawer, u"Веллоран", 1, pages, 1, false))
        << job.GetError();
    drawer.EndPrinting();
    EXPECT_GT(target.LastJobId(), 0);
    ASSERT_TRUE(wait_for([&] { return fs::exists(out_); }))
        << run("cat " + root_ + "/log/error_log");
    // The same pages into a PDF file of our own: the printer's file holds
    // that document.
    std::string mine = root_ + "/mine.pdf";
    // Only the printer and the file name change in this copy; paper and the other settings stay as
    // in the first job, so both documents should carry the same text.
    platform_print::device_mode file_mode = settings.GetDeviceMode();
    file_mode.printer = platform_print::kFilePrinter;
    file_mode.file = mine;
    NorvPrint::SpoolerTarget file_target(file_mode);
    NorvPrint::PrintJob again;
    ASSERT_TRUE(again.StartPrintJob(&file_target, &drawer, u"Веллоран", 1, pages, 1, false));
    std::string info = run("pdfinfo " + out_);
    if (info.find("pdfinfo") == std::string::npos && info.find("Pages:") == std::string::npos)
        GTEST_SKIP() << "poppler-utils are not installed";
    EXPECT_EQ(print_test::number_after(info, "Pages:"), pages) << info;
    // A4 in points: 210 / 25.4 * 72 = 595.276 and 297 / 25.4 * 72 = 841.89.
    EXPECT_NE(info.find("595.276 x 841.89 pts (A4)"), std::string::npos);
    std::string printed = run("pdftotext " + out_ + " -");
    EXPECT_EQ(printed, run("pdftotext " + mine + " -"));
    EXPECT_NE(printed.find("стр. 2"), std::string::npos);
    EXPECT_NE(printed.find("Карточка 7"), std::string::npos);
}

TEST_F(Cups, APrinterThatGoesDuringAJobAndAServerWithoutPrinters) {
    platform_print::device_mode mode;
    mode.printer = "norvtest";
    mode.paper = "iso_a4_210x297mm";
    std::string error;
    // The document starts while the printer still exists; its removal comes after a finished page,
    // so the failure has to surface in finish().
    auto doc = platform_print::document::start(mode, u"Веллоран", &error);
    ASSERT_TRUE(doc) << error;
    ASSERT_TRUE(doc->start_page());
    Rectangle(doc->dc(), 100, 100, 500, 500);
    ASSERT_TRUE(doc->end_page());
    run("lpadmin -x norvtest");
    // lpadmin's own result is not checked, so the test goes on only once the spooler reports no
    // printers.
    ASSERT_TRUE(wait_for([] { return !platform_print::spooler_has_printers(); }));
    // Cleared so that the name found below can only come from finish().
    error.clear();
    EXPECT_FALSE(doc->finish(&error));
    EXPECT_NE(error.find("norvtest"), std::string::npos) << error;
    // No printer at all: only the file printer is left; without it nothing.
    NorvPrint::PrinterSettings settings;
    // The file printer alone counts as an available printer, until the next line withdraws it.
    EXPECT_TRUE(settings.IsPrinterAvailable());
    settings.SetFilePrinterOffered(false);
    EXPECT_FALSE(settings.IsPrinterAvailable());
    EXPECT_FALSE(settings.EnsurePrinter());
    EXPECT_EQ(settings.CreatePrinterIC(), nullptr);
    EXPECT_THROW(settings.GetPhysicalMargins(nullptr), std::runtime_error);
    // A job for the gone printer says so and prints nothing.
    NorvPrint::SpoolerTarget target(mode);
    std::string why;
    EXPECT_EQ(target.StartDoc(u"Веллоран", &why), nullptr);
    EXPECT_EQ(why, "the printer \"norvtest\" is not available");
}
