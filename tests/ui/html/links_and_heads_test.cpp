// The policy of outside links and the head of the program's documents.
#include <gtest/gtest.h>

#include "ui/html/external_link.h"
#include "ui/html/html_param_context.h"

namespace {

TEST(ExternalLink, OnlyWebAndMailAddressesPass) {
    struct row {
        const char16_t* url;
        bool allowed;
    } rows[] = {
        {u"http://velloran.example/", true},
        {u"HTTPS://velloran.example/plugins?x=1", true},
        {u"mailto:dev@velloran.example", true},
        {u"http://", false},
        {u"http:///etc/passwd", false},
        {u"file:///etc/passwd", false},
        {u"javascript:alert(1)", false},
        {u"/usr/bin/xterm", false},
        {u"gbp:3", false},
        {u"open_velmap_site", false},
        {u"mailto:", false},
        {u"http://host/a b", false},
        {u"http://host/\n", false},
        {u"", false},
    };
    // The opener is a capturing lambda that writes into this vector, so the count at the end shows
    // which links really reached it, apart from the value OpenExternalLink returns.
    std::vector<std::u16string> opened;
    NorvUtil::SetExternalLinkOpener([&](const std::u16string& u) { opened.push_back(u); });
    for (const auto& r : rows) {
        EXPECT_EQ(NorvUtil::IsAllowedExternalLink(r.url), r.allowed);
        EXPECT_EQ(NorvUtil::OpenExternalLink(r.url), r.allowed);
    }
    // Three rows are marked allowed (http, HTTPS in capitals, mailto). A fourth entry would mean
    // that a refused link was still handed to the opener.
    EXPECT_EQ(opened.size(), 3u);
    // The scheme and 3000 letters make 3007 characters without a forbidden one, so it is the
    // length alone that gets this link refused.
    EXPECT_FALSE(NorvUtil::IsAllowedExternalLink(u"http://" + std::u16string(3000, u'a')));
    // The opener outlives this scope and holds a reference to the local vector, so it has to be
    // cleared before the test returns.
    NorvUtil::SetExternalLinkOpener(nullptr);
    EXPECT_FALSE(NorvUtil::OpenExternalLink(u"http://velloran.example/"));  // no opener
}

TEST(HTMLParamContext, HeadAndFoot) {
    NorvUtil::HTMLParamContext c;
    EXPECT_EQ(c.GetHead(),
              u"<html><head><style>html {background-color: transparent; overflow:hidden;"
              u"font-family:Tahoma;font-size:11px;}body {margin-top:0px; margin-bottom:0px; "
              u"margin-left:0px; margin-right:0px;}</style></head><body>");
    EXPECT_EQ(c.GetFoot(), u"</body></html>");
}

}  // namespace
