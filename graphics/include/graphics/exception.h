#pragma once

#include <exception>
#include <string>

namespace classlib {

// The failure both libraries throw: every error the program reports is one of these.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : m_message(std::move(message)) {}

    const std::string& Message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

}  // namespace classlib
