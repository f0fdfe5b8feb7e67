#include "suite/connectors/webdav/collection_url.h"

#include <gtest/gtest.h>

namespace {

using webdav::dav_failure;

TEST(CollectionUrl, AcceptsHttpsAnywhereAndHttpOnlyToThisComputer) {
    const struct {
        const char* text;
        const char* base;  // nullptr: refused
        const char* host;
    } cases[] = {
        {"https://dms.example.com/dav/store", "https://dms.example.com/dav/store", "dms.example.com"},
        {"HTTPS://Dms.Example.com:8443/dav/", "https://Dms.Example.com:8443/dav", "Dms.Example.com"},
        {"https://dms.example.com", "https://dms.example.com", "dms.example.com"},
        {"http://127.0.0.1:8080/store", "http://127.0.0.1:8080/store", "127.0.0.1"},
        {"http://127.4.5.6/store", "http://127.4.5.6/store", "127.4.5.6"},
        {"http://localhost/store", "http://localhost/store", "localhost"},
        {"http://LOCALHOST:81/store", "http://LOCALHOST:81/store", "LOCALHOST"},
        {"http://[::1]:8080/store", "http://[::1]:8080/store", "::1"},
        {"https://h/a b/Ü", "https://h/a%20b/%C3%9C", "h"},
        {"https://h/already%20encoded", "https://h/already%20encoded", "h"},
        // Plain http to anything that only resolves to this computer, or
        // merely looks like it, is still refused: decided from the text.
        {"http://dms.example.com/store", nullptr, nullptr},
        {"http://192.168.1.10/store", nullptr, nullptr},
        {"http://128.0.0.1/store", nullptr, nullptr},
        {"http://localhost.example.com/store", nullptr, nullptr},
        {"http://[::2]/store", nullptr, nullptr},
        {"ftp://dms.example.com/store", nullptr, nullptr},
        {"/srv/dms", nullptr, nullptr},
        {"https:///store", nullptr, nullptr},
        {"https://h/store?x=1", nullptr, nullptr},
        {"https://h/store#top", nullptr, nullptr},
        {"https://anna:s3cret@h/store", nullptr, nullptr},
        {"http://[::1/store", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = webdav::parse_collection_url(c.text);
        if (!c.base) {
            ASSERT_FALSE(url.ok());
            EXPECT_EQ(url.error().kind, dav_failure::invalid_argument);
            continue;
        }
        ASSERT_TRUE(url.ok()) << url.error().text;
        EXPECT_EQ(url.value().text(), c.base);
        EXPECT_EQ(url.value().host, c.host);
    }
}

TEST(CollectionUrl, ARefusedUrlNeverShowsItsPassword) {
    const auto url = webdav::parse_collection_url("http://anna:s3cret@dms.example.com/store");
    ASSERT_FALSE(url.ok());
    EXPECT_EQ(url.error().text.find("s3cret"), std::string::npos) << url.error().text;
    EXPECT_NE(url.error().text.find("credentials file"), std::string::npos) << url.error().text;
}

// Whether a request may carry the login of a listed collection.
TEST(CollectionUrl, AUrlLiesWithinACollectionByWholeSegmentsOnTheSameServer) {
    const struct {
        const char* url;
        const char* collection;
        bool within;
    } cases[] = {
        {"http://127.0.0.1:8080/dav/", "http://127.0.0.1:8080/dav", true},
        {"http://127.0.0.1:8080/dav/DB/1000/1/Letter.pdf", "http://127.0.0.1:8080/dav", true},
        {"http://127.0.0.1:8080/dav/DB/", "http://127.0.0.1:8080/", true},
        {"http://127.0.0.1:8080/dav2/", "http://127.0.0.1:8080/dav", false},
        {"http://127.0.0.1:8080/da/", "http://127.0.0.1:8080/dav", false},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/dav", false},
        {"http://127.0.0.1:8081/dav/", "http://127.0.0.1:8080/dav", false},
        {"http://127.0.0.1/dav/", "http://127.0.0.1:8080/dav", false},
        {"http://127.0.0.2:8080/dav/", "http://127.0.0.1:8080/dav", false},
        {"http://localhost:8080/dav/", "http://127.0.0.1:8080/dav", false},
        {"https://127.0.0.1:8080/dav/", "http://127.0.0.1:8080/dav", false},
        {"https://DMS.example.com/dav/x", "https://dms.example.com:443/dav", true},
        {"http://[::1]:8080/dav/x", "http://[::1]:8080/dav", true},
        {"http://[::1]:8081/dav/x", "http://[::1]:8080/dav", false},
        {"https://h/%64av/x", "https://h/dav", true},
        {"https://h/dav/a%2fb", "https://h/dav/a%2Fb", true},
        {"https://h/dav%2Fx/", "https://h/dav", false},
        {"https://h/dav/../other/", "https://h/dav", false},
        {"https://h/dav/%2e%2e/other/", "https://h/dav", false},
        {"https://h/dav/./x", "https://h/dav", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " in " + c.collection);
        const auto url = webdav::parse_collection_url(c.url);
        const auto collection = webdav::parse_collection_url(c.collection);
        ASSERT_TRUE(url.ok() && collection.ok());
        EXPECT_EQ(webdav::lies_within(url.value(), collection.value()), c.within);
    }
}

TEST(CollectionUrl, SegmentsAreEncodedAsUtf8AndDecodedBack) {
    const struct {
        const char* segment;
        const char* encoded;
    } cases[] = {
        {"Report", "Report"},
        {"Report v2.pdf", "Report%20v2.pdf"},
        {"a/b?c#d&e%f", "a%2Fb%3Fc%23d%26e%25f"},
        {"Grüße.docx", "Gr%C3%BC%C3%9Fe.docx"},
        {"-._~", "-._~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segment);
        EXPECT_EQ(webdav::encode_segment(c.segment), c.encoded);
        EXPECT_EQ(webdav::decode_path(c.encoded), c.segment);
    }
    EXPECT_EQ(webdav::decode_path("/broken%2"), "/broken%2");
    EXPECT_EQ(webdav::decode_path("/bad%zz"), "/bad%zz");
}

}  // namespace
