// Runs the rest of a scope under another process locale and puts the old one back.
#pragma once

#include <clocale>
#include <string>

class LocaleScope {
public:
    explicit LocaleScope(const char* name) : old_(std::setlocale(LC_ALL, nullptr)) {
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleScope() { std::setlocale(LC_ALL, old_.c_str()); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;
    // False when the locale is not installed (nothing changed then).
    bool Ok() const { return ok_; }

private:
    std::string old_;
    bool ok_ = false;
};
