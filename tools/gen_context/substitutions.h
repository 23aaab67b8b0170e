// Build settings that the inputs name as "@NAME@" placeholders.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "common/result.h"

namespace morv::gen {

class Substitutions {
public:
    void set(std::string name, std::string value);

    // Replaces every "@NAME@" (NAME: capital letters, digits and "_") by its value.
    // A placeholder without a value fails; any other "@" stays as it is.
    Result<std::string> apply(std::string_view text) const;

private:
    std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace morv::gen
