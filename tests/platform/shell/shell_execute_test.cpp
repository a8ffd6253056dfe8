/*
 * Checks which addresses ShellExecuteW passes to xdg-open and which it refuses, judged by its
 * return code and by the argument list that a fake opener reports. The first two tests create that
 * opener before any call and then read its starts one at a time with next(). The last test covers
 * the search for the program itself and has to change the PATH and working directory of the whole
 * process, so it saves both first and puts them back at the end.
 */
#include "platform/shell/shell_execute.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tests/support/fake_xdg_open.h"

namespace {

// ShellExecuteW reports its status in the shape of a handle: a number above 32 is success, a
// smaller one is an error code.
intptr_t code(HINSTANCE h) {
    return reinterpret_cast<intptr_t>(h);
}

}  // namespace

TEST(ShellExecute, OpensWebAndMailAddressesAsTheOneArgumentOfXdgOpen) {
    norv_test::fake_xdg_open opener;
    // The second address is full of shell syntax. It must arrive unchanged as one argument, which
    // would fail if a shell ever parsed the command. Its capital HTTPS shows that the case of the
    // scheme does not matter and is kept.
    const struct {
        const char16_t* url;
        const char* argument;
    } cases[] = {
        {u"http://www.example.com/", "http://www.example.com/"},
        {u"HTTPS://example.com/a?b=1&c=$(rm${IFS}-rf${IFS}~);`x`|y>z",
         "HTTPS://example.com/a?b=1&c=$(rm${IFS}-rf${IFS}~);`x`|y>z"},
        {u"mailto:info@example.com", "mailto:info@example.com"},
        {u"mailto:info@example.com?subject=Hello&body=attach",
         "mailto:info@example.com?subject=Hello&body=attach"},
        {u"http://пример.рф/страница", "http://пример.рф/страница"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_GT(code(ShellExecuteW(nullptr, u"open", c.url, nullptr, nullptr, 10)), 32);
        auto start = opener.next();
        // An assertion rather than an expectation, because the next line dereferences the result.
        ASSERT_TRUE(start);
        EXPECT_EQ(*start, std::vector<std::string>{c.argument});
    }
    // No verb is "open" too.
    EXPECT_GT(code(ShellExecuteW(nullptr, nullptr, u"http://a.example/", nullptr, nullptr, 10)),
              32);
    ASSERT_TRUE(opener.next());
}

TEST(ShellExecute, RefusesEverythingButWebAndMailAddresses) {
    norv_test::fake_xdg_open opener;
    const char16_t* refused[] = {
        u"file:///etc/passwd",
        u"/etc/passwd",
        u"javascript:alert(1)",
        u"ftp://example.com/",
        u"--help",
        u"http://a b",
        u"http://a\nb",
        u"mailto:a\tb",
        u"",
        u"httpx://a",
        u"http:/a",
        u"\x7F"
        u"http://a",
        // A mail program would attach a file of the user's to the mail.
        u"mailto:a@b.example?attach=/home/u/.ssh/id_rsa",
        u"MAILTO:a@b.example?subject=x&Attachment=file:///etc/passwd",
        u"mailto:a@b.example?att%61ch=/etc/passwd",
    };
    for (const char16_t* url : refused) {
        EXPECT_EQ(code(ShellExecuteW(nullptr, u"open", url, nullptr, nullptr, 10)),
                  platform::SE_ERR_ACCESSDENIED);
        EXPECT_FALSE(platform::is_openable_url(url));
    }
    EXPECT_EQ(code(ShellExecuteW(nullptr, u"open", nullptr, nullptr, nullptr, 10)),
              platform::SE_ERR_ACCESSDENIED);
    std::u16string unpaired = u"http://a/";
    // Half of a surrogate pair has no valid UTF-8 form, so this address cannot become a program
    // argument.
    unpaired += char16_t(0xD800);
    EXPECT_EQ(code(ShellExecuteW(nullptr, u"open", unpaired.c_str(), nullptr, nullptr, 10)),
              platform::SE_ERR_ACCESSDENIED);
    std::u16string huge = u"http://a/" + std::u16string(40000, u'x');
    EXPECT_EQ(code(ShellExecuteW(nullptr, u"open", huge.c_str(), nullptr, nullptr, 10)),
              platform::SE_ERR_ACCESSDENIED);
    // The address is acceptable here; the verb alone causes the refusal, and it has its own error
    // code.
    EXPECT_EQ(code(ShellExecuteW(nullptr, u"edit", u"http://a/", nullptr, nullptr, 10)),
              platform::SE_ERR_NOASSOC);
    // None of them started anything: the next start is the next good one.
    EXPECT_GT(code(ShellExecuteW(nullptr, u"open", u"http://good.example/", nullptr, nullptr, 10)),
              32);
    auto start = opener.next();
    ASSERT_TRUE(start);
    EXPECT_EQ(*start, std::vector<std::string>{"http://good.example/"});
}

TEST(ShellExecute, XdgOpenIsFoundOnAbsoluteFoldersOfThePathOnly) {
    norv_test::temp_dir dir;
    // Copied into a string because the later setenv calls may invalidate the pointer from getenv,
    // which is also null when PATH is unset.
    std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::string cwd(4096, '\0');
    ASSERT_TRUE(getcwd(cwd.data(), cwd.size()));
    // Cuts the buffer at the terminator that getcwd wrote; otherwise the string would keep its
    // trailing zeros.
    cwd.resize(std::strlen(cwd.c_str()));
    {
        std::ofstream(dir / "xdg-open") << "#!/bin/sh\n";
        chmod((dir / "xdg-open").c_str(), 0700);
        // With the working directory here, the "." entry of PATH would lead to the executable just
        // made, so a search that honoured relative folders would find it.
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        setenv("PATH", ".:relative", 1);
        std::string found = platform::find_xdg_open();
        // Either answer is right, depending on whether the machine has xdg-open installed.
        EXPECT_TRUE(found.empty() || found == "/usr/bin/xdg-open") << found;
        setenv("PATH", dir.path().c_str(), 1);
        EXPECT_EQ(platform::find_xdg_open(), dir / "xdg-open");
        ASSERT_EQ(chdir(cwd.c_str()), 0);
    }
    setenv("PATH", saved.c_str(), 1);
}
