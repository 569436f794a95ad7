// A command line tarnwick-zip cannot run: the text says what is wrong, and the usage follows it
// on standard error with exit status 2.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace tarnwick::tool {

class UsageError : public std::exception {
public:
    explicit UsageError(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

} // namespace tarnwick::tool
