#pragma once

#include <cstddef>
#include <string>

namespace gateway_test {

// The path of `name` in the test page folder "www-data" beside the running
// test program, where the gateway looks for its static files.
std::string www_data_path(const std::string& name);

// A file of `size` zero bytes (taking no disk space) in the test page
// folder for the life of the object, under a name of this process.
class large_www_file {
public:
    explicit large_www_file(std::size_t size);
    ~large_www_file();
    large_www_file(const large_www_file&) = delete;
    large_www_file& operator=(const large_www_file&) = delete;

    // The URI that GETs it ("/large-<pid>.bin").
    std::string uri() const { return "/" + name_; }

private:
    std::string name_;
};

}  // namespace gateway_test
